#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// An answer's column of blocks: it stacks the blocks that have something to show, answers for the
// whole answer whether one is wide and how wide the widest is, and keeps only the blocks near the
// view in the scene.
class TestBlockColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void stacksTheShownBlocks();
    void answersForTheWholeAnswer();
    void drawsOnlyWhatIsNearTheView();
    void keepsTheFocusedBlock();
    void followsBlocksThatGoAndGrow();

private:
    [[nodiscard]] QQuickItem* block(int index) const;

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_view = nullptr;
    QQuickItem* m_column = nullptr;
};

namespace {

// Forty blocks 40 high, 10 apart, in a view 200 high; the sixth has nothing to show.
const char* const kFixture = R"(
import QtQuick
import Tolvin.MessageContent

Flickable {
    id: view

    property int count: 40
    property bool seventhWide: false
    property int tallIndex: -1

    width: 300
    height: 200
    clip: true
    contentHeight: column.height

    BlockColumn {
        id: column

        objectName: "column"
        width: view.width
        spacing: 10

        Repeater {
            model: view.count

            delegate: Rectangle {
                required property int index
                readonly property bool shown: index !== 5
                readonly property bool wide: index === 7 && view.seventhWide

                objectName: "block" + index
                implicitWidth: index === 3 ? 120 : 80
                width: 80
                height: index === view.tallIndex ? 400 : 40
                color: "grey"
            }
        }
    }
}
)";

} // namespace

void TestBlockColumn::initTestCase()
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestBlockColumn::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(300, 200);
    QQmlComponent component(&m_engine);
    component.setData(kFixture, QUrl(QStringLiteral("qrc:/tests/blockcolumn.qml")));
    m_view = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(m_view, qPrintable(component.errorString()));
    m_view->setParent(m_window.get());
    m_view->setParentItem(m_window->contentItem());
    m_column = m_view->findChild<QQuickItem*>(QStringLiteral("column"));
    QVERIFY(m_column);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestBlockColumn::cleanup()
{
    m_window.reset();
    m_view = nullptr;
    m_column = nullptr;
}

QQuickItem* TestBlockColumn::block(int index) const
{
    // Made by a repeater, the blocks are the column's items rather than its QObject children.
    const QString name = QStringLiteral("block%1").arg(index);
    const QList<QQuickItem*> blocks = m_column->childItems();
    const auto found = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&name](const QQuickItem* item) { return item->objectName() == name; });
    return found == blocks.cend() ? nullptr : *found;
}

void TestBlockColumn::stacksTheShownBlocks()
{
    // 39 shown blocks: 39 × 40 + 38 × 10.
    QTRY_COMPARE(m_column->implicitHeight(), 1940.0);
    QCOMPARE(m_column->height(), 1940.0);
    QCOMPARE(block(0)->y(), 0.0);
    QCOMPARE(block(4)->y(), 200.0);
    // The one with nothing to show takes no room and is never drawn.
    QCOMPARE(block(6)->y(), 250.0);
    QVERIFY(!block(5)->isVisible());
    QCOMPARE(block(39)->y(), 1900.0);
}

void TestBlockColumn::answersForTheWholeAnswer()
{
    QTRY_COMPARE(m_column->property("naturalWidth").toReal(), 120.0);
    QCOMPARE(m_column->property("wide").toBool(), false);
    m_view->setProperty("seventhWide", true);
    QTRY_COMPARE(m_column->property("wide").toBool(), true);
    m_view->setProperty("seventhWide", false);
    QTRY_COMPARE(m_column->property("wide").toBool(), false);
}

void TestBlockColumn::drawsOnlyWhatIsNearTheView()
{
    // The view shows 0–200; blocks within half a view's height of it are drawn.
    QTRY_VERIFY(!block(20)->isVisible());
    QVERIFY(block(0)->isVisible());
    QVERIFY(block(7)->isVisible());
    QVERIFY(!block(8)->isVisible());
    // Blocks out of sight keep their place.
    QCOMPARE(block(20)->y(), 950.0);

    m_view->setProperty("contentY", 900);
    QTRY_VERIFY(block(20)->isVisible());
    QVERIFY(!block(0)->isVisible());
    QVERIFY(!block(5)->isVisible());
    QCOMPARE(m_column->height(), 1940.0);
}

void TestBlockColumn::keepsTheFocusedBlock()
{
    block(1)->forceActiveFocus();
    QVERIFY(block(1)->hasActiveFocus());
    m_view->setProperty("contentY", 1700);
    QTRY_VERIFY(block(39)->isVisible());
    QVERIFY(!block(0)->isVisible());
    QVERIFY(block(1)->isVisible());
}

void TestBlockColumn::followsBlocksThatGoAndGrow()
{
    QTRY_COMPARE(m_column->implicitHeight(), 1940.0);
    // A block that grows pushes the ones below it down.
    m_view->setProperty("tallIndex", 2);
    QTRY_COMPARE(m_column->implicitHeight(), 2300.0);
    QCOMPARE(block(3)->y(), 510.0);
    // Fewer blocks: the column shrinks, and blocks the scroll brings near are drawn.
    m_view->setProperty("count", 10);
    QTRY_COMPARE(m_column->implicitHeight(), 9 * 40 + 360 + 8 * 10.0);
    QVERIFY(!block(10));
    m_view->setProperty("contentY", 600);
    QTRY_VERIFY(block(9)->isVisible());
}

QTEST_MAIN(TestBlockColumn)
#include "tst_blockcolumn.moc"
