/*
 * Checks the query strings that RestQuery builds, first as plain text and then against a running
 * table service. Two of the tests are table-driven: a _data slot fills rows, and Qt Test runs the
 * slot of the same name once for each row. The last test starts a server, stores three similar
 * names and reads them back through four kinds of filter, so that quoting, escaping and
 * percent-encoding are tried together.
 */
#include "devserverprocess.h"
#include "restquery.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

using tolvin::RestQuery;

// The query builder on its own, and user text sent through it to the real table service.
class TestRestQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void targets_data();
    void targets();
    void writes();
    void userTextIsMatchedLiterally_data();
    void userTextIsMatchedLiterally();
};

void TestRestQuery::targets_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // The blanks around the names go, but the ones inside the quotes stay and become %20. The
    // commas and quotes become %2C and %22.
    QTest::newRow("select without blanks, quotes kept")
        << RestQuery::from(QStringLiteral("t")).select(QStringLiteral(" id, name ,\"a b\"")).target()
        << "t?select=id%2Cname%2C%22a%20b%22";
    // In a query string a bare plus is often read as a blank, so it has to go out as %2B for the
    // number to arrive unchanged.
    QTest::newRow("plus stays a plus")
        << RestQuery::from(QStringLiteral("t")).eq(QStringLiteral("phone"), QStringLiteral("+34 600")).target()
        << "t?phone=eq.%2B34%20600";
    QTest::newRow("top-level values are not quoted")
        << RestQuery::from(QStringLiteral("t")).eq(QStringLiteral("title"), QStringLiteral("a,b (c)")).target()
        << "t?title=eq.a%2Cb%20%28c%29";
    // Two layers apply in order. The value x\y is first quoted for the list, which doubles the
    // backslash, and the result is then percent-encoded, giving %22x%5C%5Cy%22.
    QTest::newRow("list values are quoted and escaped")
        << RestQuery::from(QStringLiteral("t"))
               .in(QStringLiteral("id"), {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("x\\y")})
               .target()
        << "t?id=in.%28%22a%2Cb%22%2C%22say%20%5C%22hi%5C%22%22%2C%22x%5C%5Cy%22%29";
    // orFilter adds just the outer parentheses. Its text is taken as finished filter syntax, so a
    // caller has to quote the values in it with quoted().
    QTest::newRow("or-filter as it stands") << RestQuery::from(QStringLiteral("t"))
                                                   .orFilter(QStringLiteral("status.eq.running,and(seen_at.is.null)"))
                                                   .target()
                                            << "t?or=%28status.eq.running%2Cand%28seen_at.is.null%29%29";
    QTest::newRow("order and limit")
        << RestQuery::from(QStringLiteral("t")).order(QStringLiteral("created_at"), false).limit(20).target()
        << "t?order=created_at.desc&limit=20";
    QTest::newRow("null test") << RestQuery::from(QStringLiteral("t")).isNull(QStringLiteral("archived_at")).target()
                               << "t?archived_at=is.null";
}

void TestRestQuery::targets()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void TestRestQuery::writes()
{
    RestQuery upsert = RestQuery::from(QStringLiteral("agent_settings"));
    upsert.upsert(QJsonObject{{QStringLiteral("school_id"), QStringLiteral("x")}}, QStringLiteral("school_id"))
        .returning(QStringLiteral("school_id"));
    QCOMPARE(upsert.method(), RestQuery::Method::Post);
    QCOMPARE(upsert.preferences(),
             QStringList({QStringLiteral("resolution=merge-duplicates"), QStringLiteral("return=representation")}));
    QCOMPARE(upsert.target(), QStringLiteral("agent_settings?on_conflict=school_id&select=school_id"));
    QCOMPARE(upsert.body(), QByteArray(R"({"school_id":"x"})"));

    RestQuery count = RestQuery::from(QStringLiteral("teacher"));
    count.select(QStringLiteral("*")).countOnly();
    QCOMPARE(count.method(), RestQuery::Method::Head);
    QCOMPARE(count.preferences(), QStringList{QStringLiteral("count=exact")});
    // Each of the three special characters gains a backslash. The backslash itself is one of them,
    // as it would otherwise escape the character after it.
    QCOMPARE(RestQuery::escapeLike(QStringLiteral("50%_a\\b")), QStringLiteral("50\\%\\_a\\\\b"));
}

void TestRestQuery::userTextIsMatchedLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("commas and parentheses") << QStringLiteral("Cuota (a,b)");
    QTest::newRow("quotes") << QStringLiteral("el \"mejor\" golpe");
    QTest::newRow("percent and underscore") << QStringLiteral("50%_off");
    QTest::newRow("backslash and plus") << QStringLiteral("a\\b+c");
    QTest::newRow("everything") << QStringLiteral(",()\"%_\\+&=#?");
}

void TestRestQuery::userTextIsMatchedLiterally()
{
    QFETCH(QString, text);
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const QString school = server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString();
    const QUrl base(server.backendUrl().toString() + QStringLiteral("/rest/v1/"));
    const QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", server.anonKey()},
                                                           {"Authorization", "Bearer " + server.serviceKey()},
                                                           {"Content-Type", "application/json"}};
    TestHttp http;
    // The text itself, and a near miss that a wildcard would also catch.
    QString nearMiss = text;
    // The last character is swapped, so 50%_off also gives 50%_ofZ; the text must not be empty for
    // this. The third row puts an x in front: an exact filter must leave it out, while a contains
    // filter must find it.
    nearMiss[nearMiss.size() - 1] = QLatin1Char('Z');
    QJsonArray rows;
    for (const QString& name : {text, nearMiss, QStringLiteral("x") + text})
        rows.append(QJsonObject{{QStringLiteral("school_id"), school}, {QStringLiteral("name"), name}});
    QCOMPARE(
        http.send("POST", QUrl(base.toString() + QStringLiteral("collections")), headers, QJsonDocument(rows).toJson())
            .status,
        201);

    // Sorts the names, because the queries ask for no order. A reply without a JSON array gives an
    // empty list, which none of the checks below accepts. StrictMode keeps QUrl from correcting
    // the encoded target.
    auto names = [&](const RestQuery& query) {
        QStringList found;
        const TestReply reply = http.send("GET", QUrl(base.toString() + query.target(), QUrl::StrictMode), headers);
        for (const QJsonValue& row : reply.json().array())
            found.append(row.toObject().value(QStringLiteral("name")).toString());
        found.sort();
        return found;
    };
    QCOMPARE(names(RestQuery::from(QStringLiteral("collections"))
                       .select(QStringLiteral("name"))
                       .eq(QStringLiteral("name"), text)),
             QStringList{text});
    QCOMPARE(names(RestQuery::from(QStringLiteral("collections"))
                       .select(QStringLiteral("name"))
                       .in(QStringLiteral("name"), {text})),
             QStringList{text});
    QStringList containing{text, QStringLiteral("x") + text};
    containing.sort();
    // The outer percent signs stay wildcards, the ones in the text do not: 50%_off becomes
    // %50\%\_off%.
    QCOMPARE(
        names(RestQuery::from(QStringLiteral("collections"))
                  .select(QStringLiteral("name"))
                  .ilike(QStringLiteral("name"), QLatin1Char('%') + RestQuery::escapeLike(text) + QLatin1Char('%'))),
        containing);
    // Without the quotes, the comma in a text like Cuota (a,b) would end the value early. No
    // stored row is called nada, so the second branch adds nothing.
    QCOMPARE(
        names(RestQuery::from(QStringLiteral("collections"))
                  .select(QStringLiteral("name"))
                  .orFilter(QStringLiteral("name.eq.") + RestQuery::quoted(text) + QStringLiteral(",name.eq.nada"))),
        QStringList{text});
}

QTEST_GUILESS_MAIN(TestRestQuery)
#include "tst_restquery.moc"
