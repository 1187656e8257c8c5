#include "x11windows.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// The real program under the X server of the test run, each case with a home of its own.
class TestShellProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstLaunchShowsThePlacedWindow();
    void closeHidesAndSecondLaunchSummons();
    void secondLaunchTakesTheFocusFromTheWindowInFront();
    void stateWrittenAtExitIsRestored();
    void maximizedIsRestored();
    void menuButtonOpensTheApplicationMenu();
    void startsAfterACrashedInstance();
    void startupFailureIsOneLineAndNonZero();
    void altSpaceHidesAndSummons();
    void altSpaceTakenElsewhereWarnsOnce();
    void quitAcceleratorEndsWithStateWritten();
    void trayQuitEndsWithStateWritten();

private:
    // The process belongs to the fixture, which ends it after the case if it still runs; `extra`
    // adds to its environment.
    QProcess* start(const QList<std::pair<QString, QString>>& extra = {});
    // Only a window manager maximizes and refuses focus: openbox, without bindings of its own, for
    // one case; it ends with the returned guard.
    [[nodiscard]] std::shared_ptr<QProcess> startWindowManager();
    // Waits until the process has exactly one main window, shown or hidden as asked.
    bool waitForWindow(const QProcess& process, bool viewable, X11Windows::Window* found = nullptr);
    [[nodiscard]] QString stateFilePath() const;
    void stop(QProcess& process);
    // Presses keys the way a keyboard would (XTEST), e.g. "alt+space".
    static bool press(const QString& keys);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<X11Windows> m_x11;
    std::vector<std::unique_ptr<QProcess>> m_running;
};

static const QString kTitle = QStringLiteral("Tolvin Agents");
static constexpr int kWaitMs = 20000;

void TestShellProcess::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "these cases run the program on an X server (scripts/test starts Xvfb)");
    QVERIFY(QFile::exists(QStringLiteral(TOLVIN_AGENTS_EXE)));
}

void TestShellProcess::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_x11 = std::make_unique<X11Windows>();
    QVERIFY(m_x11->connected());
}

void TestShellProcess::cleanup()
{
    for (const std::unique_ptr<QProcess>& process : m_running) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }
    m_running.clear();
}

QProcess* TestShellProcess::start(const QList<std::pair<QString, QString>>& extra)
{
    auto* process = m_running.emplace_back(std::make_unique<QProcess>()).get();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const auto& [name, value] : extra)
        env.insert(name, value);
    process->setProcessEnvironment(env);
    process->setProgram(QStringLiteral(TOLVIN_AGENTS_EXE));
    process->start();
    process->waitForStarted(kWaitMs);
    return process;
}

bool TestShellProcess::waitForWindow(const QProcess& process, bool viewable, X11Windows::Window* found)
{
    return m_x11->waitForWindow(process.processId(), kTitle, viewable, found, kWaitMs);
}

QString TestShellProcess::stateFilePath() const
{
    return m_home->filePath(QStringLiteral("config/com.tolvin.agents/.window-state.json"));
}

void TestShellProcess::stop(QProcess& process)
{
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestShellProcess::firstLaunchShowsThePlacedWindow()
{
    auto app = start();
    QVERIFY(waitForWindow(*app, true));

    // 85 % of the screen, capped at 1680 x 1050, centred.
    const QRect screen = m_x11->screenGeometry();
    const QSize size(qMin(qRound(screen.width() * 0.85), 1680), qMin(qRound(screen.height() * 0.85), 1050));
    const QRect expected(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->windows(app->processId(), kTitle).value(0).geometry, expected, kWaitMs);
}

void TestShellProcess::closeHidesAndSecondLaunchSummons()
{
    auto first = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*first, true, &window));

    m_x11->requestClose(window.id);
    QVERIFY(waitForWindow(*first, false));
    QCOMPARE(first->state(), QProcess::Running);

    auto second = start();
    QVERIFY(second->waitForFinished(kWaitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(m_x11->windows(second->processId(), kTitle).isEmpty());

    // The running instance came forward with the window it had.
    X11Windows::Window summoned;
    QVERIFY(waitForWindow(*first, true, &summoned));
    QCOMPARE(summoned.id, window.id);
    QCOMPARE(first->state(), QProcess::Running);
}

// The window closed and the user at work in another program's window: launching the program again
// from a launcher brings its window back with the focus, which the window manager grants only for a
// time no older than the user's last click.
void TestShellProcess::secondLaunchTakesTheFocusFromTheWindowInFront()
{
    const std::shared_ptr<QProcess> manager = startWindowManager();
    QVERIFY(manager);
    auto first = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*first, true, &window));
    // Closed to the tray, then the user works elsewhere.
    m_x11->requestClose(window.id);
    QVERIFY(waitForWindow(*first, false));
    const uint32_t other = m_x11->showFocusedWindow();
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(other),
                     QStringLiteral("150"), QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("1")},
                    kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), other, kWaitMs);

    const uint32_t now = m_x11->serverTime();
    QVERIFY(now != 0);
    auto second =
        start({{QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1_TIME") + QString::number(now)}});
    QVERIFY(second->waitForFinished(kWaitMs));
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);
}

void TestShellProcess::stateWrittenAtExitIsRestored()
{
    const QRect moved(123, 77, 900, 600);
    {
        auto app = start();
        X11Windows::Window window;
        QVERIFY(waitForWindow(*app, true, &window));
        m_x11->setGeometry(window.id, moved);
        // The program keeps the file up to date shortly after each change, and again at exit.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(stateFilePath());
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const QJsonObject main =
                    QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("main")).toObject();
                return main.value(QStringLiteral("x")).toInt() == moved.x()
                       && main.value(QStringLiteral("width")).toInt() == moved.width();
            }(),
            kWaitMs);
        stop(*app);
    }

    QFile file(stateFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject main = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("main")).toObject();
    QCOMPARE(main.value(QStringLiteral("y")).toInt(), moved.y());
    QCOMPARE(main.value(QStringLiteral("height")).toInt(), moved.height());
    QCOMPARE(main.value(QStringLiteral("visible")).toBool(), true);
    QCOMPARE(main.value(QStringLiteral("maximized")).toBool(), false);
    QCOMPARE(main.value(QStringLiteral("decorations")).toBool(), true);
    QCOMPARE(main.value(QStringLiteral("fullscreen")).toBool(), false);

    auto again = start();
    QVERIFY(waitForWindow(*again, true));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->windows(again->processId(), kTitle).value(0).geometry, moved, kWaitMs);
}

std::shared_ptr<QProcess> TestShellProcess::startWindowManager()
{
    std::shared_ptr<QProcess> manager(new QProcess, [](QProcess* process) {
        process->terminate();
        process->waitForFinished(kWaitMs);
        delete process;
    });
    if (!::startWindowManager(*manager, m_home->path(), *m_x11, kWaitMs))
        return nullptr;
    return manager;
}

void TestShellProcess::maximizedIsRestored()
{
    const std::shared_ptr<QProcess> manager = startWindowManager();
    QVERIFY(manager);
    {
        auto app = start();
        X11Windows::Window window;
        QVERIFY(waitForWindow(*app, true, &window));
        m_x11->maximize(window.id);
        QTRY_VERIFY_WITH_TIMEOUT(m_x11->maximized(window.id), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(stateFilePath());
                return file.open(QIODevice::ReadOnly)
                       && QJsonDocument::fromJson(file.readAll())
                              .object()
                              .value(QStringLiteral("main"))
                              .toObject()
                              .value(QStringLiteral("maximized"))
                              .toBool();
            }(),
            kWaitMs);
        stop(*app);
    }
    auto again = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*again, true, &window));
    QTRY_VERIFY_WITH_TIMEOUT(m_x11->maximized(window.id), kWaitMs);
}

// This display has no global menu bar: the window's own button opens the application menu, whose
// first submenu's first item shows the About panel.
void TestShellProcess::menuButtonOpensTheApplicationMenu()
{
    auto app = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*app, true, &window));
    const QPoint button = window.geometry.topLeft() + QPoint(21, 19);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                     QStringLiteral("click"), QStringLiteral("1")},
                    kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_x11->viewableWindows(app->processId()) > 1, kWaitMs);
    QVERIFY(press(QStringLiteral("Down")));
    QVERIFY(press(QStringLiteral("Return")));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_x11->windows(app->processId(), QStringLiteral("Acerca de Tolvin Agents")).isEmpty(),
                             kWaitMs);
}

void TestShellProcess::startsAfterACrashedInstance()
{
    auto crashed = start();
    QVERIFY(waitForWindow(*crashed, true));
    crashed->kill();
    QVERIFY(crashed->waitForFinished(kWaitMs));
    QVERIFY(QFile::exists(m_home->filePath(QStringLiteral("run/com.tolvin.agents.sock"))));

    auto next = start();
    QVERIFY(waitForWindow(*next, true));
    QCOMPARE(next->state(), QProcess::Running);
}

void TestShellProcess::startupFailureIsOneLineAndNonZero()
{
    // Something that is not a lock file stands where the instance lock goes.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("run/com.tolvin.agents.lock/inside")));

    auto app = start();
    QVERIFY(app->waitForFinished(kWaitMs));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QVERIFY(app->exitCode() != 0);
    const QList<QByteArray> lines = app->readAllStandardError().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("[startup] "), lines.first().constData());
    QVERIFY(m_x11->windows(app->processId(), kTitle).isEmpty());
}

bool TestShellProcess::press(const QString& keys)
{
    return xdotool({QStringLiteral("key"), keys}, kWaitMs);
}

// Alt+Space summons a window that is not in front, hides it when it is, and shows it again, each
// press once. Another program's window in front makes it come forward rather than hide.
void TestShellProcess::altSpaceHidesAndSummons()
{
    auto app = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*app, true, &window));
    // Nothing has the focus yet: the first press brings the window forward.
    QVERIFY(press(QStringLiteral("alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);
    QVERIFY(press(QStringLiteral("alt+space")));
    QVERIFY(waitForWindow(*app, false));
    QVERIFY(press(QStringLiteral("alt+space")));
    QVERIFY(waitForWindow(*app, true));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);

    // Behind another window: forward, not hidden.
    const uint32_t other = m_x11->showFocusedWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), other, kWaitMs);
    QVERIFY(press(QStringLiteral("alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);
    QVERIFY(waitForWindow(*app, true));

    QCOMPARE(app->state(), QProcess::Running);
    stop(*app);
    QVERIFY(!app->readAllStandardError().contains("[hotkey]"));
}

// Another program holds Alt+Space: the program starts all the same and says so once.
void TestShellProcess::altSpaceTakenElsewhereWarnsOnce()
{
    QVERIFY(m_x11->grabAltSpace());
    auto app = start();
    QVERIFY(waitForWindow(*app, true));
    stop(*app);
    QStringList warnings;
    for (const QByteArray& line : app->readAllStandardError().split('\n')) {
        if (line.startsWith("[hotkey]"))
            warnings.append(QString::fromUtf8(line));
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(
        warnings.first().startsWith(QStringLiteral("[hotkey] ⌥Espacio no disponible (¿lo usa otra app?): BadAccess")),
        qPrintable(warnings.first()));
}

// The menu's quit accelerator ends the program with status 0 and writes the window state, as the
// tray's "Salir" does; bare Xvfb has no tray host, which the program says in one line.
void TestShellProcess::quitAcceleratorEndsWithStateWritten()
{
    auto app = start();
    X11Windows::Window window;
    QVERIFY(waitForWindow(*app, true, &window));
    QVERIFY(press(QStringLiteral("alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(m_x11->focusedWindow(), window.id, kWaitMs);
    QFile::remove(stateFilePath());
    QVERIFY(press(QStringLiteral("ctrl+q")));
    QVERIFY(app->waitForFinished(kWaitMs));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(QFile::exists(stateFilePath()));
    QCOMPARE(app->readAllStandardError().count("[tray] "), 1);
}

// With a tray host on the display, the icon's menu quits: status 0, the window state written, and
// no word about a missing tray.
void TestShellProcess::trayQuitEndsWithStateWritten()
{
    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("left"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                QStringLiteral("120"), QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY(tray.waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_x11->selectionOwned("_NET_SYSTEM_TRAY_S0"), kWaitMs);
    auto app = start();
    QVERIFY(waitForWindow(*app, true));
    QFile::remove(stateFilePath());
    // The icon sits at the tray's left end once docked; a click there opens its menu.
    bool menuShown = false;
    for (int attempt = 0; attempt < 10 && !menuShown; ++attempt) {
        QProcess click;
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("12"), QStringLiteral("14"),
                                                QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(click.waitForFinished(kWaitMs));
        menuShown = QTest::qWaitFor([&] { return m_x11->viewableWindows(app->processId()) > 1; }, 2000);
    }
    QVERIFY(menuShown);
    // From no choice, Up picks the last item: "Salir de Tolvin Agents".
    QVERIFY(press(QStringLiteral("Up")));
    QVERIFY(press(QStringLiteral("Return")));
    QVERIFY(app->waitForFinished(kWaitMs));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY(QFile::exists(stateFilePath()));
    QVERIFY(!app->readAllStandardError().contains("[tray]"));
    tray.kill();
    tray.waitForFinished(kWaitMs);
}

QTEST_GUILESS_MAIN(TestShellProcess)
#include "tst_shellprocess.moc"
