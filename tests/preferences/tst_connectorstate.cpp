/*
 * Follows integration rows from the server's text to a connector's state. fieldRows turns the text
 * into ordered name and value pairs, and connectorState weighs them for one catalogue entry. Order
 * is kept because the first usable status field decides. The tests check the reading, the key
 * normalization and then the whole rule, where a missing list and an empty one are separate
 * inputs.
 */
#include "connectorcatalogue.h"
#include "connectorstate.h"
#include "fieldrows.h"

#include <QTest>

using namespace tolvin;
using connectors::State;

// Lets State be used as a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tolvin::connectors::State)

// The rule that decides a connector's state from the school's integration rows, read from the
// server's text with their fields in written order.
class TestConnectorState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fieldsKeepTheirOrder();
    void notAnArray();
    void normalizedKeys_data();
    void normalizedKeys();
    void states_data();
    void states();
};

namespace {

ConnectorEntry entryOf(const QString& id)
{
    for (const ConnectorEntry& entry : ConnectorCatalogue::entries()) {
        if (entry.id == id)
            return entry;
    }
    // An unknown id gives an entry with an empty id, which states() catches before it tests the
    // rule.
    return {};
}

} // namespace

void TestConnectorState::fieldsKeepTheirOrder()
{
    // The text holds the awkward cases: a repeated name, an escaped quote in a name, a colon
    // inside a nested string, an element that is not an object and a blank before a colon.
    const auto rows = fieldRows(R"([{"zeta":1,"alpha":"a","m\"id":null,"zeta":2,"nested":{"b":[1,{"c":":"}]}},7,
                                    {"x" : "y"}])");
    QVERIFY(rows);
    QCOMPARE(rows->size(), 3);
    QStringList names;
    for (const auto& [name, value] : rows->first())
        names.append(name);
    QCOMPARE(names, (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("m\"id"),
                                 QStringLiteral("nested")}));
    // A repeated name keeps its first place and its last value, as the parser reads it.
    QCOMPARE(rows->first().first().second.toInt(), 2);
    // The bare 7 still takes its place as a row without fields, so positions match the array's.
    QVERIFY(rows->at(1).isEmpty());
    QCOMPARE(rows->at(2).first().first, QStringLiteral("x"));
}

void TestConnectorState::notAnArray()
{
    QCOMPARE(fieldRows(R"({"a":1})"), std::nullopt);
    // An array left open gives no result at all, not the rows read so far. Only "[]" is a valid
    // empty list.
    QCOMPARE(fieldRows("[{\"a\":1}"), std::nullopt);
    QCOMPARE(fieldRows(""), std::nullopt);
    QCOMPARE(fieldRows("[]")->size(), 0);
}

void TestConnectorState::normalizedKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("hyphen and capitals") << QStringLiteral("Google-Calendar") << QStringLiteral("googlecalendar");
    QTest::newRow("underscore and digits") << QStringLiteral("twitter_v2") << QStringLiteral("twitterv2");
    // Letters outside a to z are dropped, not replaced by their base letter: "Señal Ñ" loses both
    // ñ and the blank and becomes "seal".
    QTest::newRow("accents go") << QStringLiteral("Señal Ñ") << QStringLiteral("seal");
    QTest::newRow("nothing left") << QStringLiteral("—") << QString();
}

void TestConnectorState::normalizedKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(connectors::normalizeKey(text), key);
}

void TestConnectorState::states_data()
{
    QTest::addColumn<QString>("connector");
    QTest::addColumn<QByteArray>("rows"); // empty: not available
    QTest::addColumn<State>("state");

    const QByteArray meta = R"([{"provider":"meta","status":"active","ig_username":"encinas","fb_page_id":""}])";
    // One "meta" row serves two connectors, and each needs its own evidence: the user name proves
    // Instagram, while the empty page id leaves Facebook disconnected.
    QTest::newRow("meta row: Instagram proven") << "instagram" << meta << State::Connected;
    QTest::newRow("meta row: Facebook without its page") << "facebook" << meta << State::Disconnected;
    const QByteArray expired = R"([{"provider":"meta","status":"token_expired","ig_username":"encinas"}])";
    // The expired token outweighs the user name, which would otherwise prove Instagram.
    QTest::newRow("expired token: Instagram") << "instagram" << expired << State::Disconnected;
    QTest::newRow("expired token: Facebook") << "facebook" << expired << State::Disconnected;
    // "twitter_v2" normalizes to "twitterv2", which contains an alias of x. The alias "x" itself
    // is too short for that, or "xbox" would match too.
    QTest::newRow("alias contained") << "x" << QByteArray(R"([{"provider":"twitter_v2"}])") << State::Connected;
    QTest::newRow("short alias must be exact") << "x" << QByteArray(R"([{"provider":"xbox"}])") << State::Disconnected;
    QTest::newRow("long values are not names")
        << "x" << QByteArray(R"([{"note":"twitter twitter twitter twitter twitter twitter"}])") << State::Disconnected;
    QTest::newRow("no rows at all") << "golfmanager" << QByteArray("[]") << State::Unknown;
    QTest::newRow("not available") << "instagram" << QByteArray() << State::Unknown;
    const QByteArray instagramOnly = R"([{"provider":"instagram","status":"ok","ig_username":"x"}])";
    // With the same rows, a connector that is not mentioned can be Disconnected or Unknown,
    // depending on the connector.
    QTest::newRow("a missing row says disconnected") << "golfmanager" << instagramOnly << State::Disconnected;
    QTest::newRow("a missing row says nothing") << "google_calendar" << instagramOnly << State::Unknown;
    QTest::newRow("soon whatever the rows") << "gmail" << QByteArray(R"([{"provider":"gmail"}])") << State::Soon;
    QTest::newRow("stripe named") << "stripe"
                                  << QByteArray(R"([{"stripe_account_id":"acct_1","stripe_charges_enabled":true,)"
                                                R"("provider":"stripe"}])")
                                  << State::Connected;
    QTest::newRow("stripe without its account")
        << "stripe" << QByteArray(R"([{"stripe_account_id":" ","provider":"stripe"}])") << State::Disconnected;
    QTest::newRow("evidence of another kind counts")
        << "stripe" << QByteArray(R"([{"stripe_account_id":12,"provider":"stripe"}])") << State::Connected;
    // status_detail is written before status, so its "ok" decides and the later "error" is not
    // considered.
    QTest::newRow("the first status field decides")
        << "google_calendar" << QByteArray(R"([{"provider":"Google-Calendar","status_detail":"ok","status":"error"}])")
        << State::Connected;
    QTest::newRow("a status that is not text is passed over")
        << "google_calendar" << QByteArray(R"([{"status":3,"provider":"gcal","sync_status":"failed"}])")
        << State::Unknown;
}

void TestConnectorState::states()
{
    QFETCH(QString, connector);
    QFETCH(QByteArray, rows);
    QFETCH(State, state);
    const ConnectorEntry entry = entryOf(connector);
    QCOMPARE(entry.id, connector);
    const std::optional<QList<FieldRow>> read = rows.isEmpty() ? std::nullopt : fieldRows(rows);
    // Without this check, a mistyped row would read as not available and a case expecting Unknown
    // would pass for the wrong reason.
    QVERIFY(rows.isEmpty() || read);
    QCOMPARE(connectors::connectorState(entry, read), state);
}

QTEST_GUILESS_MAIN(TestConnectorState)
#include "tst_connectorstate.moc"
