/*
 * Checks that the main window hides when asked to close, comes back when summoned, and has a state
 * that survives a trip through a JSON file. The window cases act on a real MainWindow, and two of
 * them wait until it is exposed before judging it. The file cases use WindowStateFile alone, with
 * a path in a temporary folder, so no window has to exist for them. Qt Test runs the private slots
 * in order and feeds the rows of a _data slot to the slot of the same name.
 */
#include "mainwindow.h"
#include "windowstate.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvin::shell;

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeRequestHides();
    void summonShowsUnminimisesAndTells();
    void stateFileRoundTrip();
    void unusableStateFile_data();
    void unusableStateFile();
    void stateKeepsNormalGeometryWhileMaximized();
};

void TestMainWindow::closeRequestHides()
{
    MainWindow window{MainWindowConfig{}};
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // close() returns false when the window refuses the close event, so the object stays usable
    // and is merely hidden.
    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.objectName(), QStringLiteral("main"));
}

void TestMainWindow::summonShowsUnminimisesAndTells()
{
    MainWindow window{MainWindowConfig{}};
    QSignalSpy summoned(&window, &MainWindow::summoned);
    // Hiding a minimised window leaves its minimised flag set, so the summons has two things to
    // undo: the hiding and the flag.
    window.showMinimized();
    window.hide();

    window.summonMainWindow();
    QVERIFY(window.isVisible());
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
    QCOMPARE(summoned.count(), 1);
}

void TestMainWindow::stateFileRoundTrip()
{
    QTemporaryDir dir;
    // The folder cfg does not exist yet, so a successful save also proves that the missing parent
    // is created.
    WindowStateFile file(dir.filePath(QStringLiteral("cfg/.window-state.json")));
    QVERIFY(!file.exists());
    QCOMPARE(file.load(QStringLiteral("main")), std::nullopt);

    // These four flags are the exact opposite of those saved in unusableStateFile, so between them
    // both values of each flag make the trip. The negative x has to survive as well.
    const WindowState state{QRect(-40, 30, 900, 640), true, false, false, true};
    QVERIFY(file.save(QStringLiteral("main"), state));
    QVERIFY(file.exists());
    QCOMPARE(file.load(QStringLiteral("main")), std::optional<WindowState>(state));
    QCOMPARE(file.load(QStringLiteral("other")), std::nullopt);
}

void TestMainWindow::unusableStateFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"main\": {\"x\": 1,");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("no size") << QByteArray(R"({"main": {"x": 10, "y": 10}})");
    QTest::newRow("zero width") << QByteArray(R"({"main": {"x": 10, "y": 10, "width": 0, "height": 500}})");
    // A number written as text is refused, not converted, although "10" would parse.
    QTest::newRow("position as text") << QByteArray(R"({"main": {"x": "10", "y": 10, "width": 800, "height": 500}})");
}

void TestMainWindow::unusableStateFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".window-state.json"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write(content);
    // Closing flushes the bytes to disk; load opens the path separately and could otherwise see an
    // empty file.
    raw.close();

    WindowStateFile file(path);
    QCOMPARE(file.load(QStringLiteral("main")), std::nullopt);
    // The next save replaces what could not be read.
    const WindowState state{QRect(1, 2, 800, 600), false, true, true, false};
    QVERIFY(file.save(QStringLiteral("main"), state));
    QCOMPARE(file.load(QStringLiteral("main")), std::optional<WindowState>(state));
}

void TestMainWindow::stateKeepsNormalGeometryWhileMaximized()
{
    MainWindow window{MainWindowConfig{}};
    window.setGeometry(QRect(50, 60, 900, 600));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMaximized();
    // The window system may grant maximising later, so the flag is polled for.
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMaximized));

    const WindowState state = window.currentState();
    QVERIFY(state.maximized);
    // The geometry is the one from before maximising, which is the size to go back to, not the
    // size of the screen.
    QCOMPARE(state.geometry, QRect(50, 60, 900, 600));
    QVERIFY(state.visible);
    QVERIFY(state.decorations);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
