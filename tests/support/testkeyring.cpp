/*
 * Runs the keyring daemon's two start-up steps with a home of its own and waits for its service
 * name on the session bus.
 */
#include "testkeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTest>

bool startTestKeyring(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
          QStringList{QStringLiteral("--start"), QStringLiteral("--components=secrets")}}) {
        QProcess daemon;
        daemon.setProcessEnvironment(env);
        daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed after writing.
        daemon.write("test-keyring-password");
        daemon.closeWriteChannel();
        if (!daemon.waitForFinished(30000))
            return false;
    }
    // The name on the bus decides success; the exit codes above are not looked at.
    return QTest::qWaitFor(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        },
        10000);
}
