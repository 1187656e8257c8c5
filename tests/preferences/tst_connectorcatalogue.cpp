/*
 * Checks the fixed list of connectors as data and then as a list model. Ids must be unique, each
 * entry's group must be declared and in display order, and the model's rows must follow entries()
 * one to one.
 */
#include "connectorcatalogue.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QTest>

using tolvin::ConnectorCatalogue;
using tolvin::ConnectorEntry;

class TestConnectorCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shape();
    void model();
};

void TestConnectorCatalogue::shape()
{
    const QList<ConnectorEntry>& entries = ConnectorCatalogue::entries();
    QVERIFY(!entries.isEmpty());
    QSet<QString> groups;
    QSet<QString> ids;
    for (const ConnectorEntry& e : entries) {
        groups.insert(e.group);
        ids.insert(e.id);
        QVERIFY(e.managePath.startsWith(QLatin1String("/dashboard/")));
        QVERIFY(e.brand.startsWith(QLatin1Char('#')) && e.brand.size() == 7);
    }
    QCOMPARE(ids.size(), entries.size());
    QSet<QString> listedGroups;
    for (const auto& group : ConnectorCatalogue::groups())
        listedGroups.insert(group.first);
    // Equal sets mean no entry names an undeclared group and no declared group is empty. The
    // search loop below relies on the first half: it has no bound of its own.
    QCOMPARE(groups, listedGroups);
    // Groups come in display order: every entry of a group before the next group's.
    int lastGroup = 0;
    for (const ConnectorEntry& e : entries) {
        int group = 0;
        while (ConnectorCatalogue::groups().at(group).first != e.group)
            ++group;
        // Group positions 0, 0, 1, 2 pass; 0, 1, 0 fails at the third entry, which would split a
        // group in two.
        QVERIFY(group >= lastGroup);
        lastGroup = group;
    }
}

void TestConnectorCatalogue::model()
{
    ConnectorCatalogue catalogue;
    // Checks the model's own consistency and reports a breach as a test failure. Declared after
    // the catalogue, it is destroyed first.
    QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<ConnectorEntry>& entries = ConnectorCatalogue::entries();
    QCOMPARE(catalogue.rowCount(), entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        QCOMPARE(catalogue.data(catalogue.index(row), ConnectorCatalogue::LabelRole).toString(), entries.at(row).label);
        QCOMPARE(catalogue.data(catalogue.index(row), ConnectorCatalogue::SoonRole).toBool(), entries.at(row).soon);
    }
}

QTEST_GUILESS_MAIN(TestConnectorCatalogue)
#include "tst_connectorcatalogue.moc"
