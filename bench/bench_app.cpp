// The real program on an X server with a window manager, signed in to the development server from
// a remembered session: how much memory it holds with its workspace on screen, and how much CPU it
// spends while it sits there with nothing changing. Run it through scripts/bench, which provides the
// X server and the session bus.

#include "awaittask.h"
#include "devserverprocess.h"
#include "nativecommands.h"
#include "testkeyring.h"
#include "x11windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kSettleMs = 8000;
constexpr int kIdleMs = 20000;
const QString kTitle = QStringLiteral("Tolvin Agents");

// Proportional set size, in MiB.
double pssMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size: read to its end rather than asking where the end is.
    const QList<QByteArray> lines = rollup.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// User and system CPU time of the process and its threads, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Waits without a test's rules: a benchmark may let the program settle for a fixed time.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        out << "needs an X server and a session bus: run it through scripts/bench" << Qt::endl;
        return 1;
    }
    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("keyring"));
    if (!startTestKeyring(work.filePath(QStringLiteral("keyring")))) {
        out << "no keyring daemon" << Qt::endl;
        return 1;
    }
    DevServerProcess server;
    QString error;
    // The program is built for the development server's fixed ports.
    if (!server.start(QStringLiteral("demo"),
                      {QStringLiteral("--backend-port"), QStringLiteral("54321"), QStringLiteral("--web-port"),
                       QStringLiteral("54322"), QStringLiteral("--cdn-port"), QStringLiteral("54323")},
                      &error)) {
        out << "the development server did not start: " << error << Qt::endl;
        return 1;
    }

    X11Windows x11;
    QProcess windowManager;
    if (!startWindowManager(windowManager, work.path(), x11, kWaitMs)) {
        out << "openbox did not start" << Qt::endl;
        return 1;
    }

    // A remembered session, past the welcome.
    const QString home = work.filePath(QStringLiteral("home"));
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(home).mkpath(QStringLiteral("data/com.tolvin.agents"));
    QFile storage(home + QStringLiteral("/data/com.tolvin.agents/local-storage.json"));
    storage.open(QIODevice::WriteOnly);
    const QString email = server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    storage.write(QJsonDocument(QJsonObject{{QStringLiteral("tlv-onboarding-done"), QStringLiteral("1")},
                                            {QStringLiteral("tlv-last-email"), email}})
                      .toJson());
    storage.close();
    tolvin::shell::NativeCommands commands(home);
    awaitTask(commands.credentialSave(email, DevServerProcess::kDemoPassword));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TOLVIN_AGENTS_EXE), {});
    if (!program.waitForStarted(kWaitMs) || !x11.waitForWindow(program.processId(), kTitle, true, nullptr, kWaitMs)) {
        out << "the program did not show its window" << Qt::endl;
        return 1;
    }
    const qint64 pid = program.processId();
    settle(kSettleMs);

    const double pss = pssMiB(pid);
    const double before = cpuSeconds(pid);
    settle(kIdleMs);
    const double idle = (cpuSeconds(pid) - before) / (kIdleMs / 1000.0);

    out << "renderer: "
        << (env.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty() ? QStringLiteral("as the program picks it")
                                                                    : env.value(QStringLiteral("QT_QUICK_BACKEND")))
        << Qt::endl;
    out << "PSS with the workspace on screen: " << QString::number(pss, 'f', 1) << " MiB" << Qt::endl;
    out << "idle CPU over " << kIdleMs / 1000 << " s: " << QString::number(idle * 100, 'f', 2) << " % of one core"
        << Qt::endl;

    program.terminate();
    program.waitForFinished(kWaitMs);
    windowManager.terminate();
    windowManager.waitForFinished(kWaitMs);
    server.stop();
    return 0;
}
