#include "linuxdesktopservices.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tolvin;
using namespace tolvin::shell;

// Stands in for the desktop's notification server and file manager on a bus of the test's own.
class DesktopStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of a call in the order of the D-Bus method, so index 0 is the application, 3
    // the summary, 4 the body and 6 the hints.
    QList<QVariantList> notifications;

public Q_SLOTS:
    // The parameter types make up the D-Bus signature under which the slot is exported; with
    // another type or order, the application's call would no longer find the method.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        notifications.append({app, replaces, icon, summary, body, actions, hints, timeout});
        // Counted after the append, so the first notification gets id 1; the notification protocol
        // does not allow 0 as an id.
        return uint(notifications.size());
    }
};

class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    // The second argument, the startup id, belongs to the signature and is ignored here.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

class BadgeListener : public QObject
{
    Q_OBJECT

public:
    QList<QVariantList> updates;

public Q_SLOTS:
    void update(const QString& uri, const QVariantMap& properties)
    {
        updates.append(
            {uri, properties.value(QStringLiteral("count")), properties.value(QStringLiteral("count-visible"))});
    }
};

// QDesktopServices calls the slot by its name, so "open" has to match the string given to
// setUrlHandler().
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class TestDesktopServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void notificationsWithoutAServerOnlyWarn();
    void notifications_data();
    void notifications();
    void badge_data();
    void badge();
    void addresses_data();
    void addresses();
    void launchAtLogin();
    void launchAtLoginFailureAnswersFalse();
    void revealAsksTheFileManager();
    void menuSubscriptions();
    void versionText();

private:
    // The bridge points to the given services and to members of this object, so the services have
    // to be declared before the bridge in a case and thus go after it.
    std::unique_ptr<NativeDesktopBridge> bridge(LinuxDesktopServices& services);

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<NativeCommands> m_commands;
    QNetworkAccessManager m_network;
    // QDBusConnection has no default constructor, hence the placeholder name; the real connection
    // is assigned in initTestCase().
    QDBusConnection m_peer{QStringLiteral("unused")};
    // A member and not a local, because it stays registered on the bus beyond the case that
    // registers it.
    DesktopStandIn m_notifications;
    FileManagerStandIn m_fileManager;
};

void TestDesktopServices::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    m_storage = std::make_unique<LocalStorage>(m_dir.filePath(QStringLiteral("local-storage.json")));
    m_commands = std::make_unique<NativeCommands>(m_dir.path());
    // The stand-ins live on a connection of their own, so that calls really cross the bus.
    m_peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-ins"));
    QVERIFY(m_peer.isConnected());
}

std::unique_ptr<NativeDesktopBridge> TestDesktopServices::bridge(LinuxDesktopServices& services)
{
    NativeDesktopBridge::Parts parts;
    parts.commands = m_commands.get();
    parts.desktop = &services;
    parts.network = &m_network;
    return std::make_unique<NativeDesktopBridge>(*m_storage, parts);
}

// With no owner for the notification service the call fails, and that must end in the announced
// warning and not in an exception. If the warning did not come, the case would fail.
void TestDesktopServices::notificationsWithoutAServerOnlyWarn()
{
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^\\[notifications\\] no pude notificar el fin del turno: .+")));
    QCoro::waitFor(native->notifyTurnFinished(QStringLiteral("Cobros"), true));

    // From here on a notification server is there.
    QVERIFY(m_peer.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                                  QDBusConnection::ExportAllSlots));
    // The name is taken after the object is in place, so whoever sees the service also finds the
    // object.
    QVERIFY(m_peer.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestDesktopServices::notifications_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("body");
    QTest::newRow("ended well") << true << QStringLiteral("Ha terminado tu tarea — toca para verla");
    QTest::newRow("ended in an error") << false << QStringLiteral("El turno terminó con un error");
}

void TestDesktopServices::notifications()
{
    QFETCH(bool, ok);
    QFETCH(QString, body);
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    m_notifications.notifications.clear();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCoro::waitFor(native->notifyTurnFinished(QStringLiteral("Zazur Avede"), ok));
    // Compared without a retry: the notification has arrived by the time the coroutine ends.
    QCOMPARE(m_notifications.notifications.size(), 1);
    const QVariantList call = m_notifications.notifications.first();
    QCOMPARE(call.at(0).toString(), QStringLiteral("Tolvin Agents"));
    QCOMPARE(call.at(3).toString(), QStringLiteral("Zazur Avede"));
    QCOMPARE(call.at(4).toString(), body);
    QCOMPARE(call.at(6).toMap().value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.tolvin.agents"));
}

// Zero and no count lead to the same signal, count 0 and not visible, while 3 is sent as 3 and
// visible. The -1 stands for nullopt, as badge() turns a negative count into one.
void TestDesktopServices::badge_data()
{
    QTest::addColumn<int>("count"); // -1: no count
    QTest::addColumn<qlonglong>("shown");
    QTest::addColumn<bool>("visible");
    QTest::newRow("three") << 3 << 3LL << true;
    QTest::newRow("zero clears") << 0 << 0LL << false;
    QTest::newRow("no count clears") << -1 << 0LL << false;
}

void TestDesktopServices::badge()
{
    QFETCH(int, count);
    QFETCH(qlonglong, shown);
    QFETCH(bool, visible);
    // Local to the row, so its list starts empty and exactly one update is expected.
    BadgeListener listener;
    QVERIFY(m_peer.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                           QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    QCoro::waitFor(native->setDockBadge(count < 0 ? std::nullopt : std::optional<int>(count)));
    // A signal has no reply, so the coroutine may end before the signal has crossed the bus; hence
    // the retry.
    QTRY_COMPARE(listener.updates.size(), 1);
    QCOMPARE(listener.updates.first().at(0).toString(), QStringLiteral("application://com.tolvin.agents.desktop"));
    QCOMPARE(listener.updates.first().at(1).toLongLong(), shown);
    QCOMPARE(listener.updates.first().at(2).toBool(), visible);
    // Ends the subscription before the listener goes out of scope, so the next row starts with its
    // own listener alone.
    m_peer.disconnect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                      QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap)));
}

// Web, mail and telephone addresses are handed to the desktop; the other four rows must be refused
// with a warning. The last one has no scheme at all.
void TestDesktopServices::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://tolvin.example/es/dashboard" << true;
    QTest::newRow("http") << "http://tolvin.example" << true;
    QTest::newRow("mailto") << "mailto:hola@tolvin.example" << true;
    QTest::newRow("tel") << "tel:+34600000000" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("in-app scheme") << "tolvin-app:routines" << false;
    QTest::newRow("a command line") << "sh -c 'touch /tmp/x'" << false;
}

void TestDesktopServices::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    // The system's handlers, caught where the desktop would receive them.
    UrlCatcher catcher;
    // The refused schemes javascript and tolvin-app get a handler as well: if such an address were
    // passed on after all, the catcher would record it and the comparison below would fail.
    for (const char* scheme : {"http", "https", "mailto", "tel", "javascript", "tolvin-app"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    // A refused address has to produce this warning, or the row fails; for the file address and
    // the command line, which have no handler here, this is what shows the refusal.
    if (!opened)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^\\[desktop\\] openUrl falló, caigo a window.open: .+")));
    QCoro::waitFor(native->openExternal(QUrl(address)));
    // The whole list is compared, so an accepted address must arrive once and unchanged.
    QCOMPARE(catcher.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    // Handlers are registered for the whole process and refer to the local catcher, so they are
    // taken away before it is destroyed.
    for (const char* scheme : {"http", "https", "mailto", "tel", "javascript", "tolvin-app"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Follows the autostart entry from absent to present and back, and reads the state after each
// change. An absent file reads as false and not as "unknown", which would be an empty optional.
void TestDesktopServices::launchAtLogin()
{
    const QString folder = m_dir.filePath(QStringLiteral("config/autostart"));
    // The space in the path is deliberate: in a desktop entry, an Exec argument with a space must
    // be quoted, or it would be split into two words. The quotes are checked below.
    LinuxDesktopServices services(folder, QStringLiteral("/opt/Tolvin Agents/tolvin-agents"));
    auto native = bridge(services);
    QCOMPARE(QCoro::waitFor(native->readLaunchAtLogin()), std::optional<bool>(false));
    QVERIFY(QCoro::waitFor(native->setLaunchAtLogin(true)));
    QCOMPARE(QCoro::waitFor(native->readLaunchAtLogin()), std::optional<bool>(true));

    QFile entry(services.autostartFile());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    QVERIFY(content.contains("Exec=\"/opt/Tolvin Agents/tolvin-agents\"\n"));
    // The validator looks at the entry as a whole, beyond the one line compared above, and its
    // output becomes the failure message.
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {services.autostartFile()});
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());

    QVERIFY(QCoro::waitFor(native->setLaunchAtLogin(false)));
    // Switching off removes the file itself; it is not kept with a disabled mark.
    QVERIFY(!QFile::exists(services.autostartFile()));
    QCOMPARE(QCoro::waitFor(native->readLaunchAtLogin()), std::optional<bool>(false));
    // Turning off what is already off is no failure.
    QVERIFY(QCoro::waitFor(native->setLaunchAtLogin(false)));
}

void TestDesktopServices::launchAtLoginFailureAnswersFalse()
{
    // A file stands where the autostart folder goes.
    QFile blocker(m_dir.filePath(QStringLiteral("blocked")));
    // Opening for writing creates the file. A folder below a regular file cannot be made whatever
    // the user's rights, so the failure does not depend on who runs the test.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LinuxDesktopServices services(blocker.fileName() + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/x"));
    auto native = bridge(services);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[autostart\\] no pude cambiarlo: .+")));
    // The failure comes back as false together with a warning, and no exception reaches the
    // caller.
    QCOMPARE(QCoro::waitFor(native->setLaunchAtLogin(true)), false);
}

// Follows a saved file to the file manager: the path that saveFile() returns goes into
// revealFile() and must arrive as a file URL. The test thus makes no assumption about the folder
// or the final name.
void TestDesktopServices::revealAsksTheFileManager()
{
    QVERIFY(m_peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(m_peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    const QString path = *QCoro::waitFor(native->saveFile(QStringLiteral("informe mensual.pdf"), "%PDF"));
    // Set after the save, so it covers the reveal alone.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCoro::waitFor(native->revealFile(path));
    QCOMPARE(m_fileManager.shown, QList<QStringList>{{QUrl::fromLocalFile(path).toString()}});
}

// onNativeMenu() returns the function that ends the subscription. "settings" is sent after the
// second listener has stopped, so it reaches the first alone; "refresh" comes when both have
// stopped and reaches neither.
void TestDesktopServices::menuSubscriptions()
{
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    QStringList kept;
    QStringList dropped;
    const auto stopKept = native->onNativeMenu([&kept](const QString& id) { kept.append(id); });
    const auto stopDropped = native->onNativeMenu([&dropped](const QString& id) { dropped.append(id); });
    // Unsubscribed at once: no listener outlives it.
    stopDropped();
    Q_EMIT native->menu(QStringLiteral("settings"));
    stopKept();
    // Stopping twice must do no harm.
    stopKept();
    Q_EMIT native->menu(QStringLiteral("refresh"));
    QCOMPARE(kept, QStringList{QStringLiteral("settings")});
    QCOMPARE(dropped, QStringList{});
}

// The version is set after the bridge is built and changed between two calls, so appVersionText()
// has to look it up on each call. Without a version the text is a dash.
void TestDesktopServices::versionText()
{
    LinuxDesktopServices services(m_dir.filePath(QStringLiteral("autostart")),
                                  QStringLiteral("/usr/bin/tolvin-agents"));
    auto native = bridge(services);
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(QCoro::waitFor(native->appVersionText()), QStringLiteral("—"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.6.6"));
    QCOMPARE(QCoro::waitFor(native->appVersionText()), QStringLiteral("0.6.6"));
}

// Opening addresses through QDesktopServices belongs to Qt Gui, so this test runs with a GUI
// application object and needs a platform plugin that can start.
QTEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
