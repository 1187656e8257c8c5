#include "newestfirst.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace tolvin;

// The mirrored rows: every change of the source arrives as the same change at the mirrored place,
// checked by Qt's model tester from before the source has rows.
class TestNewestFirst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesArriveMirrored();
};

static QStringList shown(const NewestFirst& model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row).data(Qt::DisplayRole).toString());
    return texts;
}

void TestNewestFirst::changesArriveMirrored()
{
    QStandardItemModel source;
    NewestFirst model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setSource(&source);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    for (const char* text : {"a", "b", "c"})
        source.appendRow(new QStandardItem(QString::fromLatin1(text)));
    QCOMPARE(shown(model), (QStringList{"c", "b", "a"}));
    // Appended at the source's end, so first here.
    QCOMPARE(inserted.last().at(1).toInt(), 0);
    QCOMPARE(model.sourceRow(0), 2);

    source.insertRow(1, new QStandardItem(QStringLiteral("x")));
    QCOMPARE(shown(model), (QStringList{"c", "b", "x", "a"}));
    QCOMPARE(inserted.last().at(1).toInt(), 2);

    source.item(0)->setText(QStringLiteral("A"));
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 3);
    QCOMPARE(shown(model), (QStringList{"c", "b", "x", "A"}));

    // Several rows at once, at the source's end: the first rows here.
    source.removeRows(2, 2);
    QCOMPARE(removed.last().at(1).toInt(), 0);
    QCOMPARE(removed.last().at(2).toInt(), 1);
    QCOMPARE(shown(model), (QStringList{"x", "A"}));

    QVERIFY(model.setData(model.index(0), QStringLiteral("y"), Qt::EditRole));
    QCOMPARE(source.item(1)->text(), QStringLiteral("y"));

    source.clear();
    QCOMPARE(model.rowCount(), 0);
    model.setSource(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestNewestFirst)
#include "tst_newestfirst.moc"
