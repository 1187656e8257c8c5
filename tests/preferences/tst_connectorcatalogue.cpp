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
    void soonEntries();
    void metaIsShared();
    void model();
};

void TestConnectorCatalogue::shape()
{
    const QList<ConnectorEntry>& entries = ConnectorCatalogue::entries();
    QCOMPARE(entries.size(), 15);
    QSet<QString> groups;
    QSet<QString> ids;
    for (const ConnectorEntry& e : entries) {
        groups.insert(e.group);
        ids.insert(e.id);
        QVERIFY(e.managePath.startsWith(QLatin1String("/dashboard/")));
        QVERIFY(e.brand.startsWith(QLatin1Char('#')) && e.brand.size() == 7);
    }
    QCOMPARE(ids.size(), 15);
    QCOMPARE(groups, QSet<QString>({QStringLiteral("redes"), QStringLiteral("plataforma"), QStringLiteral("deporte")}));
    QCOMPARE(ConnectorCatalogue::groups().size(), 3);
    // Groups come in display order: every entry of a group before the next group's.
    int lastGroup = 0;
    for (const ConnectorEntry& e : entries) {
        int group = 0;
        while (ConnectorCatalogue::groups().at(group).first != e.group)
            ++group;
        QVERIFY(group >= lastGroup);
        lastGroup = group;
    }
}

void TestConnectorCatalogue::soonEntries()
{
    QStringList soon;
    for (const ConnectorEntry& e : ConnectorCatalogue::entries()) {
        if (e.soon)
            soon.append(e.label);
    }
    QCOMPARE(soon,
             QStringList({QStringLiteral("Gmail"), QStringLiteral("WhatsApp"), QStringLiteral("RFEG"),
                          QStringLiteral("Garmin"), QStringLiteral("TrackMan"), QStringLiteral("Ski Solution 360")}));
}

void TestConnectorCatalogue::metaIsShared()
{
    const ConnectorEntry& instagram = ConnectorCatalogue::entries().at(0);
    const ConnectorEntry& facebook = ConnectorCatalogue::entries().at(1);
    QCOMPARE(instagram.managePath, facebook.managePath);
    QVERIFY(instagram.aliases.contains(QStringLiteral("meta")) && facebook.aliases.contains(QStringLiteral("meta")));
    QCOMPARE(instagram.evidence,
             QStringList({QStringLiteral("ig_business_account_id"), QStringLiteral("ig_username")}));
}

void TestConnectorCatalogue::model()
{
    ConnectorCatalogue catalogue;
    QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(catalogue.rowCount(), 15);
    QCOMPARE(catalogue.data(catalogue.index(3), ConnectorCatalogue::LabelRole).toString(), QStringLiteral("Stripe"));
    QCOMPARE(catalogue.data(catalogue.index(14), ConnectorCatalogue::SoonRole).toBool(), true);
    QVERIFY(catalogue.roleNames().values().contains("brand"));
}

QTEST_GUILESS_MAIN(TestConnectorCatalogue)
#include "tst_connectorcatalogue.moc"
