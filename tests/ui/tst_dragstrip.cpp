/*
 * Loads an inline QML window with a DragStrip at its top and drives it with synthetic mouse input,
 * checking that a double click on the strip toggles the maximized state and that a press and move
 * carries the window along. Qt Test runs init() and cleanup() around each test and each data row,
 * so a window left maximized or moved does not reach the next one. The engine is built once in
 * initTestCase() and shared by those windows.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// A window whose top strip is a drag region, with a control standing on it.
static const QByteArray kScene = R"(
import QtQuick
import Tolvin.Ui

Window {
    width: 480
    height: 320
    visible: true

    DragStrip {
        objectName: "strip"
        anchors.left: parent.left
        anchors.right: parent.right

        MouseArea {
            objectName: "control"
            x: 400
            width: 60
            height: parent.height
        }
    }
}
)";

class TestDragStrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickTogglesMaximized_data();
    void doubleClickTogglesMaximized();
    void pressAndMoveMovesTheWindow();

private:
    QQmlEngine* m_engine = nullptr;
    // Owned by the test: create() hands the object to its caller, so cleanup() deletes it, which
    // is harmless when init() got no window and left this null.
    QQuickWindow* m_window = nullptr;
};

void TestDragStrip::initTestCase()
{
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestDragStrip::init()
{
    QQmlComponent component(m_engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/tests/scene.qml")));
    m_window = qobject_cast<QQuickWindow*>(component.create());
    QVERIFY2(m_window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestDragStrip::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestDragStrip::doubleClickTogglesMaximized_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("on the strip") << QPoint(100, 18) << true;
    // The control covers x 400 to 460, so 420 lands on it and the double click must leave the
    // window state alone.
    QTest::newRow("on a control standing on the strip") << QPoint(420, 18) << false;
    QTest::newRow("below the strip") << QPoint(100, 120) << false;
}

void TestDragStrip::doubleClickTogglesMaximized()
{
    QFETCH(QPoint, at);
    QFETCH(bool, toggles);

    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(m_window->windowStates().testFlag(Qt::WindowMaximized), toggles);
    // Only a double click that maximized has something to undo; the second one must restore the
    // window.
    if (!toggles)
        return;
    QTest::mouseDClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(m_window->windowStates().testFlag(Qt::WindowMaximized), false);
}

void TestDragStrip::pressAndMoveMovesTheWindow()
{
    // Events with explicit screen positions: the pointer travels (100, 50) on the screen while the
    // window follows it, so its position inside the window stays put.
    const QPoint before = m_window->position();
    // Left of the control, which starts at x 400, so the strip itself gets the press.
    const QPointF local(50, 10);
    const QPointF global = m_window->mapToGlobal(local);
    auto send = [this, local](QEvent::Type type, QPointF screen, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, local, screen, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &event);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton);
    send(QEvent::MouseMove, global + QPointF(100, 50), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, global + QPointF(100, 50), Qt::NoButton);
    // The offscreen platform has no system move, so the strip moves the window itself.
    QCOMPARE(m_window->position(), before + QPoint(100, 50));
}

QTEST_MAIN(TestDragStrip)
#include "tst_dragstrip.moc"
