#include "awaittask.h"
#include "devserverprocess.h"
#include "nativecommands.h"
#include "testkeyring.h"
#include "x11windows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// The real program on a desktop with a window manager (openbox) and a tray host (trayer), signed in
// to the development server, with the workspace shown and a turn answered, then ended each way a
// person ends it. The program is built for the development server's fixed ports, so the server
// listens on those.
class TestSessionProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void endsCleanlyAfterATurn_data();
    void endsCleanlyAfterATurn();

private:
    // The program built with this test, or another build of it named by TOLVIN_TEST_PROGRAM: the
    // suite runs this case against the sanitizer build and the plain one, whose code differs.
    static QString program();
    QProcess* start();
    bool waitForWindow(const QProcess& process, bool viewable, X11Windows::Window* found = nullptr);
    // Whether the request log holds a request of that method whose path starts so, with that status.
    [[nodiscard]] bool logged(const QByteArray& method, const QString& pathPrefix, int status) const;

    DevServerProcess m_server;
    QTemporaryDir m_serverFolder;
    QProcess m_windowManager;
    QProcess m_trayHost;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<X11Windows> m_x11;
    std::unique_ptr<QProcess> m_app;
    // Where the request log stood when the case began: earlier cases' requests come before.
    qint64 m_logStart = 0;
};

static const QString kTitle = QStringLiteral("Tolvin Agents");
static constexpr int kWaitMs = 30000;

void TestSessionProcess::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "these cases run the program on an X server (scripts/test starts Xvfb)");
    QVERIFY2(QFile::exists(program()), qPrintable(program()));
    QVERIFY(m_serverFolder.isValid());
    QVERIFY(QDir(m_serverFolder.path()).mkpath(QStringLiteral("keyring")));
    QVERIFY(startTestKeyring(m_serverFolder.filePath(QStringLiteral("keyring"))));
    QString error;
    QVERIFY2(m_server.start(QStringLiteral("demo"),
                            {QStringLiteral("--backend-port"), QStringLiteral("54321"), QStringLiteral("--web-port"),
                             QStringLiteral("54322"), QStringLiteral("--cdn-port"), QStringLiteral("54323"),
                             QStringLiteral("--stream-delay-ms"), QStringLiteral("1"), QStringLiteral("--request-log"),
                             m_serverFolder.filePath(QStringLiteral("requests.jsonl"))},
                            &error),
             qPrintable(error));

    m_x11 = std::make_unique<X11Windows>();
    QVERIFY(m_x11->connected());
    QVERIFY(startWindowManager(m_windowManager, m_serverFolder.path(), *m_x11, kWaitMs));
    QVERIFY(m_x11->selectionOwned("WM_S0"));

    m_trayHost.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                      QStringLiteral("--height"), QStringLiteral("24")});
    QVERIFY(m_trayHost.waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_x11->selectionOwned("_NET_SYSTEM_TRAY_S0"), kWaitMs);
}

void TestSessionProcess::cleanupTestCase()
{
    m_trayHost.terminate();
    m_trayHost.waitForFinished(kWaitMs);
    m_windowManager.terminate();
    m_windowManager.waitForFinished(kWaitMs);
    m_server.stop();
}

void TestSessionProcess::init()
{
    m_logStart = QFileInfo(m_serverFolder.filePath(QStringLiteral("requests.jsonl"))).size();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The welcome carousel was seen on this computer before.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("data/com.tolvin.agents")));
    QFile storage(m_home->filePath(QStringLiteral("data/com.tolvin.agents/local-storage.json")));
    QVERIFY(storage.open(QIODevice::WriteOnly));
    const QString email = m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    storage.write(QJsonDocument(QJsonObject{{QStringLiteral("tlv-onboarding-done"), QStringLiteral("1")},
                                            {QStringLiteral("tlv-last-email"), email}})
                      .toJson());
    tolvin::shell::NativeCommands commands(m_home->path());
    awaitTask(commands.credentialSave(email, DevServerProcess::kDemoPassword));
}

void TestSessionProcess::cleanup()
{
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished(kWaitMs);
    }
    m_app.reset();
}

QString TestSessionProcess::program()
{
    return qEnvironmentVariable("TOLVIN_TEST_PROGRAM", QStringLiteral(TOLVIN_AGENTS_EXE));
}

QProcess* TestSessionProcess::start()
{
    m_app = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_app->setProcessEnvironment(env);
    m_app->setProgram(program());
    m_app->start();
    m_app->waitForStarted(kWaitMs);
    return m_app.get();
}

bool TestSessionProcess::waitForWindow(const QProcess& process, bool viewable, X11Windows::Window* found)
{
    return m_x11->waitForWindow(process.processId(), kTitle, viewable, found, kWaitMs);
}

bool TestSessionProcess::logged(const QByteArray& method, const QString& pathPrefix, int status) const
{
    return DevServerProcess::logged(m_serverFolder.filePath(QStringLiteral("requests.jsonl")), m_logStart, method,
                                    pathPrefix, status);
}

void TestSessionProcess::endsCleanlyAfterATurn_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Ctrl+Q") << QStringLiteral("ctrl+q");
    QTest::newRow("the tray's Salir") << QStringLiteral("tray");
    QTest::newRow("SIGTERM") << QStringLiteral("sigterm");
}

// Signed in, with the workspace shown past its first update check and a turn answered, the program
// ends with status 0, the window state written and no word of an object's lifetime gone wrong.
void TestSessionProcess::endsCleanlyAfterATurn()
{
    QFETCH(QString, ending);
    QProcess* app = start();

    // Remembered from an earlier "Recuérdame", the owner is signed in at start; the workspace is up
    // once it has read the school's teammates.
    QTRY_VERIFY_WITH_TIMEOUT(logged("GET", QStringLiteral("/rest/v1/agent_teammates"), 200), kWaitMs);

    // The first update check, a while after the workspace opens; there is no release to find.
    QTRY_VERIFY_WITH_TIMEOUT(
        logged("GET", QStringLiteral("/storage/v1/object/public/desktop-releases/latest.json"), 404), kWaitMs);

    // Only now: the tray icon, before its host docks it, can be a window of the manager's for a moment.
    X11Windows::Window window;
    QVERIFY(waitForWindow(*app, true, &window));
    QVERIFY(window.geometry.width() > 200);

    // The window manager gives the new window the focus, and the open conversation gives it to its
    // composer: what is typed is sent, and the answer streams to its end.
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                     QStringLiteral("hola, cuantos alumnos hay")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(logged("POST", QStringLiteral("/api/mobile/agent/chat"), 200), kWaitMs);

    const QString statePath = m_home->filePath(QStringLiteral("config/com.tolvin.agents/.window-state.json"));
    QFile::remove(statePath);
    if (ending == QLatin1String("tray")) {
        QRect icon;
        QTRY_VERIFY_WITH_TIMEOUT(!(icon = m_x11->embeddedWindow(app->processId())).isEmpty(), kWaitMs);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                         QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_x11->viewableWindows(app->processId()) > 1, kWaitMs);
        // From no choice, Up picks the last item: "Salir de Tolvin Agents".
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));
    } else if (ending == QLatin1String("ctrl+q")) {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    } else {
        ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    }
    QVERIFY(app->waitForFinished(kWaitMs));
    const QByteArray errors = app->readAllStandardError();
    QVERIFY2(app->exitStatus() == QProcess::NormalExit && app->exitCode() == 0, errors.constData());
    QVERIFY(QFile::exists(statePath));
    QVERIFY2(!errors.contains("[tray]"), errors.constData());
    // Lifetime faults, sanitizer reports, and views that could not be made or never settle.
    for (const char* fault : {"shared QObject was deleted directly", "Unexpected nullptr parameter", "AddressSanitizer",
                              "runtime error:", "Component is not ready", "polish() loop"})
        QVERIFY2(!errors.contains(fault), errors.constData());
}

QTEST_GUILESS_MAIN(TestSessionProcess)
#include "tst_sessionprocess.moc"
