#include "growingcount.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// A Markdown table as it streams in: each change of its rows keeps the cells already made and adds
// only the new ones, so a growing table makes no objects for what it already shows; and the
// counting model its repeaters stand on, which changes only at its end.
class TestTableBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growingTableKeepsItsCells();
    void countsChangeOnlyAtTheEnd();
};

namespace {

const char* const kFixture = R"(
import QtQuick
import Tolvin.MessageContent

TableBlock {
    width: 480
    actions: null
    payload: ({header: ["Grupo", "Alumnos"], aligns: ["left", "right"], rows: [["Golf infantil", "14"]]})
}
)";

// The texts of the table's cells, header included.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts)
{
    if (item->inherits("QQuickText"))
        texts.append(item);
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

QList<QQuickItem*> cellTexts(QQuickItem* table)
{
    QList<QQuickItem*> texts;
    collectTexts(table, texts);
    return texts;
}

QStringList words(const QList<QQuickItem*>& texts)
{
    QStringList found;
    for (const QQuickItem* text : texts)
        found.append(text->property("text").toString());
    found.sort();
    return found;
}

} // namespace

void TestTableBlock::growingTableKeepsItsCells()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData(kFixture, QUrl(QStringLiteral("qrc:/tests/tableblock.qml")));
    std::unique_ptr<QQuickItem> table(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(table, qPrintable(component.errorString()));
    table->setParentItem(window.contentItem());

    const QList<QQuickItem*> before = cellTexts(table.get());
    QCOMPARE(words(before), (QStringList{"14", "Alumnos", "Golf infantil", "Grupo"}));
    QList<QPointer<QQuickItem>> kept;
    for (QQuickItem* text : before)
        kept.append(text);

    // The next streamed change: a second row, the first one's figure completed.
    table->setProperty(
        "payload", QVariantMap{{"header", QStringList{"Grupo", "Alumnos"}},
                               {"aligns", QStringList{"left", "right"}},
                               {"rows", QVariantList{QStringList{"Golf infantil", "14"}, QStringList{"Pádel", "9"}}}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QQuickItem>& text : std::as_const(kept))
        QVERIFY(text);
    QCOMPARE(words(cellTexts(table.get())), (QStringList{"14", "9", "Alumnos", "Golf infantil", "Grupo", "Pádel"}));

    // A row that goes (a shorter table) takes its cells with it.
    table->setProperty("payload", QVariantMap{{"header", QStringList{"Grupo"}}, {"rows", QVariantList{}}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(words(cellTexts(table.get())), QStringList{"Grupo"});
}

void TestTableBlock::countsChangeOnlyAtTheEnd()
{
    tolvin::GrowingCount count;
    QAbstractItemModelTester tester(&count, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&count, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&count, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&count, &QAbstractItemModel::modelReset);
    count.setCount(3);
    count.setCount(5);
    count.setCount(5);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 3);
    QCOMPARE(inserted.last().at(2).toInt(), 4);
    count.setCount(2);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 2);
    count.setCount(-1);
    QCOMPARE(count.rowCount(), 0);
    QCOMPARE(count.data(count.index(0), Qt::DisplayRole), QVariant());
    QVERIFY(reset.isEmpty());
}

QTEST_MAIN(TestTableBlock)
#include "tst_tableblock.moc"
