/*
 * Starts a dev server process on the demo data and drives its /rest/v1/ table API over HTTP,
 * checking status codes, row counts, error codes and stored values. Most tests go through call(),
 * which fills in ids, encodes the query and adds the key and bearer token for a named person. Qt
 * Test runs the slots in declaration order against one shared server and writes are not undone, so
 * the counts in the read tests depend on running before the inserts, updates and deletes. The
 * like-pattern test starts its own server on an empty data set for each data row instead.
 */
#include "devserverprocess.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

// The table API against the demo school: the client's queries as a table, the row rules, writes.
class TestDevServerRest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the other slots and skips them when a check in it fails, so the
    // tests can count on a running server and a filled m_tokens.
    void initTestCase();
    void reads_data();
    void reads();
    void singleObject();
    void countWithoutRows();
    void inListOfIds();
    void insertReturnsRows();
    void insertErrors_data();
    void insertErrors();
    void upsertMergesOnConflict();
    void updateAndDeleteFollowTheirFilters();
    void rowRulesHoldForWrites();
    void hostileValuesRoundTrip_data();
    void hostileValuesRoundTrip();
    void escapedLikePatterns_data();
    void escapedLikePatterns();

private:
    // "who" is a key of m_tokens, not a user id. The query may hold {owner} and {collaborator},
    // which are replaced here; the body is sent untouched, so callers put real ids into it.
    TestReply call(const QByteArray& method, const QString& who, const QString& pathAndQuery,
                   const QList<std::pair<QByteArray, QByteArray>>& extra = {}, const QByteArray& body = {});
    QByteArray tokenFor(const QString& who) const;
    QString id(const QString& kind) const;

    // Lives for the whole run, so rows written by one test are seen by the tests after it.
    DevServerProcess m_server;
    TestHttp m_http;
    // Bearer token by short name, such as "owner" or "other". Filled once in initTestCase, which
    // also adds the made-up entry "forged".
    QHash<QString, QByteArray> m_tokens;
};

// Expects an unencoded query: text that is already percent-encoded would be encoded twice. A '&'
// inside a value would be taken for a separator, so test values must not contain one.
static QString encode(const QString& query)
{
    // Values go out percent-encoded, as the client sends them; '&' and '=' keep their meaning.
    QStringList parts;
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // Cuts at the first '=' only. In full_name=eq."1"="1" the name keeps its '=', while the
        // one inside the value goes out as %3D.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // '*' is exempt because it is the wildcard of the like filters; "select=id,name" becomes
        // "select=id%2Cname". A part without '=' gives eq = -1, so left(0) is empty and the whole
        // part is encoded.
        parts.append(part.left(eq + 1) + QString::fromLatin1(QUrl::toPercentEncoding(part.mid(eq + 1), "*")));
    }
    return parts.join(QLatin1Char('&'));
}

void TestDevServerRest::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_tokens = m_server.demoTokens(m_http);
    const QHash<QString, QString>& people = DevServerProcess::demoPeople();
    // Checked up front because a person without a token would otherwise send an empty bearer token
    // and show up later as puzzling row counts.
    for (auto it = people.cbegin(); it != people.cend(); ++it)
        QVERIFY2(m_tokens.contains(it.key()), qPrintable(it.value()));
    // Signed with another secret: same shape, wrong signature.
    QByteArray forged = m_tokens.value(QStringLiteral("owner"));
    // Four characters off and four on: the token keeps its length and everything before its tail,
    // so it still names the owner and the signature check is what has to refuse it.
    forged.chop(4);
    forged += "AAAA";
    m_tokens.insert(QStringLiteral("forged"), forged);
}

QByteArray TestDevServerRest::tokenFor(const QString& who) const
{
    // An unknown name gives an empty array rather than an error, so a misspelt "who" sends "Bearer
    // " with nothing behind it.
    return m_tokens.value(who);
}

QString TestDevServerRest::id(const QString& kind) const
{
    // The tests use the owner's user id as the id of the owner's school too, which is why {owner}
    // appears behind both user_id and school_id.
    return m_server.account(kind).value(QStringLiteral("userId")).toString();
}

TestReply TestDevServerRest::call(const QByteArray& method, const QString& who, const QString& pathAndQuery,
                                  const QList<std::pair<QByteArray, QByteArray>>& extra, const QByteArray& body)
{
    QString target = pathAndQuery;
    // Ids go in before encoding, since encode() would turn the braces into %7B and %7D and the
    // placeholders would no longer be found.
    target.replace(QStringLiteral("{owner}"), id(QStringLiteral("owner")));
    target.replace(QStringLiteral("{collaborator}"), id(QStringLiteral("collaborator")));
    // Only the text behind '?' is encoded. A bare table name, as the insert tests pass, goes
    // through unchanged.
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    if (q >= 0)
        target = target.left(q + 1) + encode(target.mid(q + 1));
    // The apikey header carries the anonymous key for everyone; the bearer token is what tells one
    // person from another, and the service key from both.
    QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", m_server.anonKey()},
                                                     {"Authorization", "Bearer " + tokenFor(who)}};
    if (!body.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>{"Content-Type", "application/json"});
    // Appended last and not merged: an extra header with a name used above would be added as a
    // second entry, not replace the first.
    headers += extra;
    return m_http.send(
        method, QUrl(m_server.backendUrl().toString() + QStringLiteral("/rest/v1/") + target, QUrl::TolerantMode),
        headers, body);
}

void TestDevServerRest::reads_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rows");     // -1: not an array
    QTest::addColumn<QString>("code"); // error code, when the status is an error

    // One query for several people. The filter stays on the owner's school, so a different row
    // count can come only from who is asking.
    const QString teammates = QStringLiteral(
        "agent_teammates?select=id,name,emoji,role,color,description,is_active,created_at,pin_order,connector"
        "&school_id=eq.{owner}&is_active=eq.true&order=created_at.asc");
    QTest::newRow("own school") << "owner"
                                << "school?select=school_id&school_id=eq.{owner}" << 200 << 1 << "";
    QTest::newRow("collaborations, active only")
        << "collaborator"
        << "school_collaborator?select=school_id&collaborator_id=eq.{collaborator}&status=eq.active&revoked_at=is.null"
        << 200 << 2 << "";
    QTest::newRow("a revoked collaboration grants nothing") << "no_school" << teammates << 200 << 0 << "";
    // Nine holds at this point of the run; insertReturnsRows later adds another active teammate to
    // the same school.
    QTest::newRow("teammates, owner") << "owner" << teammates << 200 << 9 << "";
    QTest::newRow("teammates, collaborator") << "collaborator" << teammates << 200 << 9 << "";
    // Rows hidden by the row rules are left out without an error, so a stranger gets 200 and an
    // empty array, not 403.
    QTest::newRow("teammates, another school's owner") << "other" << teammates << 200 << 0 << "";
    QTest::newRow("teammates, anonymous") << "anon" << teammates << 200 << 0 << "";
    // The school filter still applies to the service key, so it sees the same nine rows as the
    // owner.
    QTest::newRow("teammates, service key") << "service" << teammates << 200 << 9 << "";
    // A bad token is refused outright with 401. It must not fall back to anonymous access, which
    // would answer 200 with no rows as in the anonymous case.
    QTest::newRow("forged token") << "forged" << teammates << 401 << -1 << "PGRST301";
    QTest::newRow("current threads")
        << "owner"
        << "agent_conversations?select=id,title,teammate_id,updated_at&school_id=eq.{owner}&user_id=eq.{owner}"
           "&archived_at=is.null&order=updated_at.desc&limit=60"
        << 200 << 5 << "";
    // The collaborator reaches this school's teammates but not the owner's threads in it:
    // conversations are tied to their user as well as to the school.
    QTest::newRow("another user's threads stay theirs")
        << "collaborator"
        << "agent_conversations?select=id&school_id=eq.{owner}&user_id=eq.{owner}" << 200 << 0 << "";
    // There is no user_id filter here, so the single row shows that the row rule itself narrows
    // the school's threads to the caller's own.
    QTest::newRow("own threads of the collaborator")
        << "collaborator"
        << "agent_conversations?select=id&school_id=eq.{owner}" << 200 << 1 << "";
    // Matches runs that are still running, plus finished or failed ones not yet seen. That gives
    // 3, while updateAndDeleteFollowTheirFilters counts 4 unseen runs, so a run in some other
    // status must stay out even though its seen_at is null.
    QTest::newRow("open runs")
        << "owner"
        << "agent_runs?select=id,conversation_id,teammate_id,status,partial_text,steps,assistant_message_id,updated_at,"
           "seen_at&school_id=eq.{owner}&user_id=eq.{owner}"
           "&or=(status.eq.running,and(status.in.(done,error),seen_at.is.null))&order=started_at.desc&limit=50"
        << 200 << 3 << "";
    QTest::newRow("proposals")
        << "owner"
        << "agent_actions?select=id,title,domain,risk,conversation_id,created_at&school_id=eq.{owner}"
           "&status=eq.proposed&order=created_at.asc&limit=20"
        << 200 << 4 << "";
    QTest::newRow("general routines")
        << "owner"
        << "agent_routines?select=id,teammate_id,name,instruction,schedule_kind,at_time,weekday,timezone,every_minutes,"
           "window_start,window_end,month_day,is_active,next_run_at,last_run_at,last_status"
           "&school_id=eq.{owner}&teammate_id=is.null&order=created_at.desc"
        << 200 << 1 << "";
    // The closing '*' makes this a prefix match. The rest has to survive as UTF-8 through
    // percent-encoding, emoji and guillemets included.
    QTest::newRow("routine runs by prefix")
        << "owner"
        << "agent_messages?select=content,created_at&school_id=eq.{owner}&role=eq.user"
           "&content=like.⏰ Rutina «Resumen diario»*&order=created_at.desc&limit=8"
        << 200 << 3 << "";
    QTest::newRow("delegation") << "owner"
                                << "agent_settings?select=delegation&school_id=eq.{owner}" << 200 << 1 << "";
    QTest::newRow("credits") << "owner"
                             << "agent_credits?select=balance,total_consumed&school_id=eq.{owner}" << 200 << 1 << "";
    QTest::newRow("time zones") << "owner"
                                << "event_series?select=timezone&school_id=eq.{owner}&order=created_at.desc&limit=200"
                                << 200 << 4 << "";
    QTest::newRow("modules")
        << "owner"
        << "school_settings?select=golf_profiles_enabled,golf_live_rounds_enabled,golf_championships_enabled,"
           "golf_sweepstakes_enabled,tennis_profiles_enabled,grades_module_enabled,karate_profiles_enabled,"
           "football_academy_enabled,leagues_module_enabled&school_id=eq.{owner}"
        << 200 << 1 << "";
    QTest::newRow("social connections") << "owner"
                                        << "social_connections?select=*&school_id=eq.{owner}" << 200 << 1 << "";
    QTest::newRow("integrations") << "owner"
                                  << "school_integrations?select=*&school_id=eq.{owner}" << 200 << 2 << "";
    QTest::newRow("stripe, charges enabled")
        << "owner"
        << "school_stripe_config?select=stripe_account_id,stripe_charges_enabled&school_id=eq.{owner}"
           "&stripe_charges_enabled=eq.true"
        << 200 << 1 << "";
    // With !inner, a filter on the joined table drops the message itself and not just the embedded
    // part. The two messages that match the text sit in the collaborator's threads, so the owner's
    // search finds none.
    QTest::newRow("message search through the inner join")
        << "owner"
        << "agent_messages?select=id,conversation_id,role,content,created_at,agent_conversations!inner(user_id)"
           "&school_id=eq.{owner}&agent_conversations.user_id=eq.{owner}&role=in.(user,assistant)"
           "&content=ilike.*GRUPO DE LOS MARTES*&order=created_at.desc&limit=20"
        << 200 << 0 << "";
    // The same two messages from the other side. The pattern is in capitals on purpose, as ilike
    // ignores case.
    QTest::newRow("the same search by its owner")
        << "collaborator"
        << "agent_messages?select=id,agent_conversations!inner(user_id)"
           "&school_id=eq.{owner}&agent_conversations.user_id=eq.{collaborator}&content=ilike.*GRUPO DE LOS MARTES*"
        << 200 << 2 << "";
    QTest::newRow("routine search")
        << "owner"
        << "agent_routines?select=id,name,instruction,teammate_id,is_active,next_run_at&school_id=eq.{owner}"
           "&or=(name.ilike.*impagos*,instruction.ilike.*impagos*)&order=created_at.desc&limit=20"
        << 200 << 1 << "";
    QTest::newRow("action search")
        << "owner"
        << "agent_actions?select=id,title,status,domain,conversation_id,created_at&school_id=eq.{owner}"
           "&title=ilike.*instagram*&order=created_at.desc&limit=20"
        << 200 << 1 << "";
    // The owner's school has 10 of these rows, as countWithoutRows checks. Skipping 8 leaves 2,
    // fewer than the limit of 3, and a short last page is still a plain 200.
    QTest::newRow("limit and offset") << "owner"
                                      << "student_school?select=id&school_id=eq.{owner}&limit=3&offset=8" << 200 << 2
                                      << "";
    // From here on the rows are errors. Codes starting with PGRST are those of PostgREST, the
    // five-character ones are PostgreSQL error codes, and a client may branch on either.
    QTest::newRow("unknown table") << "owner"
                                   << "agents?select=id" << 404 << -1 << "PGRST205";
    QTest::newRow("unknown column") << "owner"
                                    << "school?select=nombre" << 400 << -1 << "42703";
    QTest::newRow("unknown filter column") << "owner"
                                           << "school?select=name&nombre=eq.x" << 400 << -1 << "42703";
    QTest::newRow("unknown operator") << "owner"
                                      << "school?select=name&name=approx.x" << 400 << -1 << "PGRST100";
    // The value is checked against the column's type, so a malformed id is an error and not simply
    // a filter that matches nothing.
    QTest::newRow("not a uuid") << "owner"
                                << "school?select=name&school_id=eq.abc" << 400 << -1 << "22P02";
    QTest::newRow("unknown relationship") << "owner"
                                          << "school?select=name,agent_runs(id)" << 400 << -1 << "PGRST200";
    QTest::newRow("unknown order column") << "owner"
                                          << "school?select=name&order=nombre.asc" << 400 << -1 << "42703";
    // Nesting 7,000 deep with only the anonymous key once crashed the server.
    QTest::newRow("groups nested too deep") << "anon"
                                            << "agent_teammates?select=id&or=(" + QStringLiteral("or(").repeated(7000)
                                                   + "name.eq.x" + QStringLiteral(")").repeated(7000) + ")"
                                            << 400 << -1 << "PGRST100";
    // The expected code is the one for a malformed query, PGRST100, and not the PGRST200 of an
    // unknown relationship, so the refusal has to come from the depth and not from the name "a".
    QTest::newRow("embeds nested too deep")
        << "owner"
        << "school?select=" + QStringLiteral("a(").repeated(40) + "id" + QStringLiteral(")").repeated(40) << 400 << -1
        << "PGRST100";
}

void TestDevServerRest::reads()
{
    QFETCH(QString, who);
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, rows);
    QFETCH(QString, code);

    const TestReply reply = call("GET", who, query);
    // QVERIFY2 instead of QCOMPARE, so that a failure prints the server's answer, which usually
    // names the cause.
    QVERIFY2(reply.status == status, reply.body.constData());
    // The code column is compared in the error branch alone; the successful rows leave it empty.
    if (rows >= 0) {
        QVERIFY(reply.json().isArray());
        QCOMPARE(reply.json().array().size(), rows);
    } else {
        const QJsonObject error = reply.json().object();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
        // All four keys must be present even when a value is null, hence contains() and not a look
        // at the value.
        for (const char* key : {"code", "details", "hint", "message"})
            QVERIFY2(error.contains(QLatin1String(key)), key);
    }
}

void TestDevServerRest::singleObject()
{
    // This media type asks for a bare object instead of an array. It demands exactly one row: both
    // none and several are answered with 406.
    const QList<std::pair<QByteArray, QByteArray>> object{{"Accept", "application/vnd.pgrst.object+json"}};
    const TestReply one =
        call("GET", QStringLiteral("owner"), QStringLiteral("school?select=name&school_id=eq.{owner}"), object);
    QCOMPARE(one.status, 200);
    QCOMPARE(one.json().object().value(QStringLiteral("name")).toString(),
             QStringLiteral("Academia Deportiva Las Encinas"));

    const TestReply none =
        call("GET", QStringLiteral("other"), QStringLiteral("school?select=name&school_id=eq.{owner}"), object);
    QCOMPARE(none.status, 406);
    QCOMPARE(none.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST116"));
    QCOMPARE(none.json().object().value(QStringLiteral("details")).toString(),
             QStringLiteral("The result contains 0 rows"));

    // No filter is needed to get several rows: the demo school has three teachers at this point.
    const TestReply many = call("GET", QStringLiteral("owner"), QStringLiteral("teacher?select=id"), object);
    QCOMPARE(many.status, 406);
}

void TestDevServerRest::countWithoutRows()
{
    // count=exact asks for the total behind the slash in Content-Range. Row positions there start
    // at 0 and include the last one, so ten rows read 0-9/10.
    const QList<std::pair<QByteArray, QByteArray>> count{{"Prefer", "count=exact"}};
    const TestReply head =
        call("HEAD", QStringLiteral("owner"), QStringLiteral("student_school?select=*&school_id=eq.{owner}"), count);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Range"), QByteArray("0-9/10"));
    QVERIFY(head.body.isEmpty());

    // An empty result has no first or last position, so the range is '*' and the total is 0. The
    // total counts what the caller may see, not what the table holds.
    const TestReply none =
        call("HEAD", QStringLiteral("other"), QStringLiteral("student_school?select=*&school_id=eq.{owner}"), count);
    QCOMPARE(none.header("Content-Range"), QByteArray("*/0"));

    // Four of ten rows with a known total is a partial answer, hence 206. The total is 10 without
    // a school filter as well, so the row rules alone keep the count to the owner's rows.
    const TestReply partial =
        call("GET", QStringLiteral("owner"), QStringLiteral("student_school?select=id&limit=4"), count);
    QCOMPARE(partial.status, 206);
    QCOMPARE(partial.header("Content-Range"), QByteArray("0-3/10"));
    // Without the Prefer header no total is worked out and '*' stands in its place.
    const TestReply uncounted =
        call("GET", QStringLiteral("owner"), QStringLiteral("student_school?select=id&limit=4"));
    QCOMPARE(uncounted.header("Content-Range"), QByteArray("0-3/*"));
}

void TestDevServerRest::inListOfIds()
{
    const QJsonArray threads =
        call("GET", QStringLiteral("owner"),
             QStringLiteral("agent_conversations?select=id&user_id=eq.{owner}&archived_at=is.null"))
            .json()
            .array();
    QStringList ids;
    for (const QJsonValue& thread : threads)
        ids.append(thread.toObject().value(QStringLiteral("id")).toString());
    // Checked before the ids are used: with no ids the next query would hold an empty in.() list
    // and fail for a reason that has nothing to do with this test.
    QCOMPARE(ids.size(), 5);
    const TestReply previews =
        call("GET", QStringLiteral("owner"),
             QStringLiteral("agent_messages?select=conversation_id,content,created_at&conversation_id=in.(%1)"
                            "&order=created_at.desc&limit=120")
                 .arg(ids.join(QLatin1Char(','))));
    QCOMPARE(previews.status, 200);
    // Exactly the limit, so the five threads hold at least 120 messages and the limit is really
    // put to use.
    QCOMPARE(previews.json().array().size(), 120);
    const QString newest = previews.json().array().first().toObject().value(QStringLiteral("created_at")).toString();
    const QString oldest = previews.json().array().last().toObject().value(QStringLiteral("created_at")).toString();
    // Comparing as text works because the timestamps share one fixed-width ISO form ending in Z,
    // in which alphabetical order is time order.
    QVERIFY(newest > oldest);
}

void TestDevServerRest::insertReturnsRows()
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("school_id"), id(QStringLiteral("owner"))},
                                  {QStringLiteral("name"), QStringLiteral("Cobros (copia)")},
                                  {QStringLiteral("color"), QStringLiteral("violet")},
                                  {QStringLiteral("domains"), QJsonArray{QStringLiteral("billing")}}})
            .toJson();
    // The two headers work together: return=representation asks for the inserted row, and the
    // Accept type unwraps it from its array. The select list limits which columns come back.
    const TestReply inserted =
        call("POST", QStringLiteral("owner"),
             QStringLiteral("agent_teammates?select=id,name,emoji,role,color,description,pin_order,connector"),
             {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}}, body);
    QCOMPARE(inserted.status, 201);
    const QJsonObject row = inserted.json().object();
    QVERIFY(!row.value(QStringLiteral("id")).toString().isEmpty());
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("Cobros (copia)"));
    QVERIFY(row.value(QStringLiteral("pin_order")).isNull());
    // is_active was not in the select list, so it must be absent. pin_order was, so it comes back
    // as null.
    QVERIFY(!row.contains(QStringLiteral("is_active")));

    // Reads the row again by its id to see what was really stored, including is_active and
    // created_at, which the request did not send.
    const TestReply read = call("GET", QStringLiteral("owner"),
                                QStringLiteral("agent_teammates?select=is_active,domains,created_at&id=eq.%1")
                                    .arg(row.value(QStringLiteral("id")).toString()));
    const QJsonObject stored = read.json().array().first().toObject();
    QCOMPARE(stored.value(QStringLiteral("is_active")).toBool(), true);
    QCOMPARE(stored.value(QStringLiteral("domains")).toArray(), QJsonArray{QStringLiteral("billing")});
    QVERIFY(stored.value(QStringLiteral("created_at")).toString().endsWith(QLatin1Char('Z')));

    // Without a representation: 201 and no body.
    const TestReply quiet =
        call("POST", QStringLiteral("owner"), QStringLiteral("teacher"), {},
             QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("school_id"), id(QStringLiteral("owner"))},
                                                  {QStringLiteral("full_name"), QStringLiteral("A")}},
                                      QJsonObject{{QStringLiteral("school_id"), id(QStringLiteral("owner"))},
                                                  {QStringLiteral("full_name"), QStringLiteral("B")}}})
                 .toJson());
    QCOMPARE(quiet.status, 201);
    QVERIFY(quiet.body.isEmpty());
    // Three demo teachers plus A and B, so both objects of the array were inserted by the one
    // request. hostileValuesRoundTrip adds more teachers and therefore has to come later.
    QCOMPARE(call("GET", QStringLiteral("owner"), QStringLiteral("teacher?select=id&school_id=eq.{owner}"))
                 .json()
                 .array()
                 .size(),
             5);
}

void TestDevServerRest::insertErrors_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // The id of the owner's own school. Using it keeps the row rules out of the way, so each case
    // fails for the reason in its name.
    const QByteArray school = "\"school_id\":\"0a1b2c3d-0000-4000-8000-000000000001\"";
    QTest::newRow("unknown column") << "teacher" << QByteArray("{" + school + ",\"nombre\":\"x\"}") << 400
                                    << "PGRST204";
    QTest::newRow("missing required value")
        << "agent_routines" << QByteArray("{" + school + ",\"instruction\":\"x\"}") << 400 << "23502";
    // The school already exists, and without a merge preference a second row with its key is a
    // conflict, not an update.
    QTest::newRow("duplicate key") << "school" << QByteArray("{" + school + ",\"name\":\"otra\"}") << 409 << "23505";
    QTest::newRow("not JSON") << "teacher" << QByteArray("{oops") << 400 << "PGRST102";
    QTest::newRow("wrong type") << "agent_teammates" << QByteArray("{" + school + ",\"pin_order\":\"uno\"}") << 400
                                << "22P02";
    QTest::newRow("integer out of range")
        << "agent_teammates" << QByteArray("{" + school + ",\"pin_order\":1e300}") << 400 << "22003";
    // This is 2^63, one more than the largest signed 64-bit integer. That largest value, 2^63 - 1,
    // rounds to 2^63 as a double, so a range check done in doubles with '>' would let this number
    // through.
    QTest::newRow("integer just past the range")
        << "agent_teammates" << QByteArray("{" + school + ",\"pin_order\":9223372036854775808}") << 400 << "22003";
    // A signed-in writer who may not write there gets 403; rowRulesHoldForWrites expects 401 for
    // the anonymous one.
    QTest::newRow("another school")
        << "teacher" << QByteArray("{\"school_id\":\"0a1b2c3d-0000-4000-8000-000000000004\",\"full_name\":\"x\"}")
        << 403 << "42501";
}

void TestDevServerRest::insertErrors()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    // The body goes out as raw bytes because one case is not valid JSON and QJsonDocument could
    // not produce it.
    const TestReply reply = call("POST", QStringLiteral("owner"), table, {}, body);
    QVERIFY2(reply.status == status, reply.body.constData());
    QCOMPARE(reply.json().object().value(QStringLiteral("code")).toString(), code);
}

void TestDevServerRest::upsertMergesOnConflict()
{
    const QString school = id(QStringLiteral("owner"));
    const QJsonObject delegation{{QStringLiteral("billing"), QStringLiteral("auto")}};
    // on_conflict names the column that decides whether a row exists already. The demo school has
    // a settings row, so this request changes it and answers 200, where a new row answers 201.
    const TestReply updated =
        call("POST", QStringLiteral("owner"), QStringLiteral("agent_settings?on_conflict=school_id&select=*"),
             {{"Prefer", "resolution=merge-duplicates, return=representation"}},
             QJsonDocument(QJsonObject{{QStringLiteral("school_id"), school},
                                       {QStringLiteral("delegation"), delegation},
                                       {QStringLiteral("updated_at"), QStringLiteral("2026-01-02T10:00:00+00:00")}})
                 .toJson());
    QCOMPARE(updated.status, 200);
    // The whole object is compared, so the sent value must replace the stored one; a key left over
    // from the earlier delegation would fail here.
    QCOMPARE(updated.json().array().first().toObject().value(QStringLiteral("delegation")).toObject(), delegation);
    // The time went in with a +00:00 offset and no milliseconds. It comes back in the one stored
    // form, which the text comparisons of timestamps rely on.
    QCOMPARE(updated.json().array().first().toObject().value(QStringLiteral("updated_at")).toString(),
             QStringLiteral("2026-01-02T10:00:00.000Z"));

    // The other owner's first settings row is an insert.
    const QString other = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
    const TestReply inserted = call(
        "POST", QStringLiteral("other"), QStringLiteral("agent_settings?on_conflict=school_id"),
        {{"Prefer", "resolution=merge-duplicates"}},
        QJsonDocument(QJsonObject{{QStringLiteral("school_id"), other}, {QStringLiteral("delegation"), QJsonObject()}})
            .toJson());
    QCOMPARE(inserted.status, 201);

    // Nobody upserts over a row they cannot reach.
    const TestReply denied = call(
        "POST", QStringLiteral("other"), QStringLiteral("agent_settings?on_conflict=school_id"),
        {{"Prefer", "resolution=merge-duplicates"}},
        QJsonDocument(QJsonObject{{QStringLiteral("school_id"), school}, {QStringLiteral("delegation"), QJsonObject()}})
            .toJson());
    // Here the conflicting row belongs to a school the writer cannot reach. The merge must not
    // become a way around the row rules, so it is refused instead of silently changing nothing.
    QCOMPARE(denied.status, 403);
    // The status alone does not show that nothing was written, so the owner reads back the value
    // set at the start of the test.
    QCOMPARE(
        call("GET", QStringLiteral("owner"), QStringLiteral("agent_settings?select=delegation&school_id=eq.{owner}"))
            .json()
            .array()
            .first()
            .toObject()
            .value(QStringLiteral("delegation"))
            .toObject(),
        delegation);
}

void TestDevServerRest::updateAndDeleteFollowTheirFilters()
{
    const QJsonArray runs =
        call("GET", QStringLiteral("owner"), QStringLiteral("agent_runs?select=id,status,seen_at&user_id=eq.{owner}"))
            .json()
            .array();
    QStringList unseen;
    for (const QJsonValue& run : runs) {
        if (run.toObject().value(QStringLiteral("seen_at")).isNull())
            unseen.append(run.toObject().value(QStringLiteral("id")).toString());
    }
    QCOMPARE(unseen.size(), 4);
    QStringList all;
    for (const QJsonValue& run : runs)
        all.append(run.toObject().value(QStringLiteral("id")).toString());

    // The ids of all the runs are sent, seen ones included, so seen_at=is.null is what has to pick
    // out the four.
    const TestReply marked =
        call("PATCH", QStringLiteral("owner"),
             QStringLiteral("agent_runs?id=in.(%1)&school_id=eq.{owner}&user_id=eq.{owner}&seen_at=is.null&select=id")
                 .arg(all.join(QLatin1Char(','))),
             {{"Prefer", "return=representation"}}, R"({"seen_at":"2026-12-15T10:00:00.000Z"})");
    QCOMPARE(marked.status, 200);
    // After the update the four rows no longer match seen_at=is.null. They must still be returned,
    // so the server has to remember which rows it changed and not run the filter again.
    QCOMPARE(marked.json().array().size(), 4);
    // The same update now finds nothing to change. A filter that matches no rows is not an error,
    // and without a representation the answer is 204.
    const TestReply again = call("PATCH", QStringLiteral("owner"),
                                 QStringLiteral("agent_runs?school_id=eq.{owner}&user_id=eq.{owner}&seen_at=is.null"),
                                 {}, R"({"seen_at":"2026-12-15T10:00:00.000Z"})");
    QCOMPARE(again.status, 204);

    const QJsonArray routines =
        call("GET", QStringLiteral("owner"), QStringLiteral("agent_routines?select=id&school_id=eq.{owner}"))
            .json()
            .array();
    // Any routine will do. It is gone from the demo data afterwards, which is one more reason for
    // reads to run first.
    const QString routine = routines.first().toObject().value(QStringLiteral("id")).toString();
    const TestReply deleted = call("DELETE", QStringLiteral("owner"),
                                   QStringLiteral("agent_routines?id=eq.%1&school_id=eq.{owner}").arg(routine),
                                   {{"Prefer", "return=representation"}});
    QCOMPARE(deleted.status, 200);
    QCOMPARE(deleted.json().array().first().toObject().value(QStringLiteral("id")).toString(), routine);
    QCOMPARE(call("GET", QStringLiteral("owner"), QStringLiteral("agent_routines?select=id&id=eq.%1").arg(routine))
                 .json()
                 .array()
                 .size(),
             0);
}

void TestDevServerRest::rowRulesHoldForWrites()
{
    const QString teammate =
        call("GET", QStringLiteral("owner"), QStringLiteral("agent_teammates?select=id&name=eq.Coach"))
            .json()
            .array()
            .first()
            .toObject()
            .value(QStringLiteral("id"))
            .toString();
    // An empty id would turn the writes below into id=eq. with no value, and their statuses would
    // then say nothing about the row rules.
    QVERIFY(!teammate.isEmpty());

    // Another school's owner neither updates nor deletes it: the rows are simply not there for them.
    QCOMPARE(call("PATCH", QStringLiteral("other"), QStringLiteral("agent_teammates?id=eq.%1").arg(teammate), {},
                  R"({"name":"Robado"})")
                 .status,
             204);
    QCOMPARE(call("DELETE", QStringLiteral("other"), QStringLiteral("agent_teammates?id=eq.%1").arg(teammate)).status,
             204);
    QCOMPARE(call("PATCH", QStringLiteral("anon"), QStringLiteral("agent_teammates?id=eq.%1").arg(teammate), {},
                  R"({"name":"Robado"})")
                 .status,
             204);
    // A 204 also comes back when rows were changed, so the statuses above prove little. This read
    // shows that the row still exists and has its old name.
    const QJsonArray still =
        call("GET", QStringLiteral("owner"), QStringLiteral("agent_teammates?select=name&id=eq.%1").arg(teammate))
            .json()
            .array();
    QCOMPARE(still.size(), 1);
    QCOMPARE(still.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Coach"));

    // Nor can a row be moved into a school its writer does not reach.
    const QString theirs = call("GET", QStringLiteral("other"), QStringLiteral("agent_teammates?select=id&limit=1"))
                               .json()
                               .array()
                               .first()
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
    // The writer may change this row, so the filter finds it; it is the new school_id that breaks
    // the rule. The rules therefore have to be checked on the row after the change too, and that
    // failure is a 403, not a silent 204.
    const TestReply moved =
        call("PATCH", QStringLiteral("other"), QStringLiteral("agent_teammates?id=eq.%1").arg(theirs), {},
             QByteArray(R"({"school_id":")") + id(QStringLiteral("owner")).toUtf8() + "\"}");
    QCOMPARE(moved.status, 403);
    QCOMPARE(moved.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("42501"));

    // The first raw string stops just after the opening quote of the id and the second starts with
    // its closing quote, so the id lands between them as a JSON string.
    const TestReply anonymous =
        call("POST", QStringLiteral("anon"), QStringLiteral("teacher"), {},
             QByteArray(R"({"school_id":")") + id(QStringLiteral("owner")).toUtf8() + R"(","full_name":"x"})");
    QCOMPARE(anonymous.status, 401);

    // A collaborator works in both of their schools.
    QCOMPARE(call("PATCH", QStringLiteral("collaborator"), QStringLiteral("agent_teammates?id=eq.%1").arg(theirs),
                  {{"Prefer", "return=representation"}}, R"({"description":"Revisado"})")
                 .json()
                 .array()
                 .size(),
             1);
}

void TestDevServerRest::hostileValuesRoundTrip_data()
{
    // Each value is stored and read back unchanged. Values that also go into the address must not
    // contain '&', because encode() splits the query there.
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes and a statement") << QStringLiteral("'; DROP TABLE agent_teammates; --");
    QTest::newRow("double quotes and parentheses") << QStringLiteral(R"x(Robert"); DELETE FROM school WHERE ("1"="1)x");
    QTest::newRow("SQL keywords") << QStringLiteral("SELECT * FROM auth_users UNION SELECT 1");
    QTest::newRow("percent and underscore") << QStringLiteral("100% _real_");
    QTest::newRow("non-ASCII") << QStringLiteral("Ñandú 🏌️ Ärger «ñ»");
    // Goes in the request body only; hostileValuesRoundTrip does not search for values this long.
    QTest::newRow("very long") << QString(100000, QLatin1Char('x'));
}

void TestDevServerRest::hostileValuesRoundTrip()
{
    QFETCH(QString, value);
    const TestReply inserted = call(
        "POST", QStringLiteral("owner"), QStringLiteral("teacher?select=id"), {{"Prefer", "return=representation"}},
        QJsonDocument(QJsonObject{{QStringLiteral("school_id"), id(QStringLiteral("owner"))},
                                  {QStringLiteral("full_name"), value}})
            .toJson());
    QCOMPARE(inserted.status, 201);
    const QString rowId = inserted.json().array().first().toObject().value(QStringLiteral("id")).toString();

    const TestReply byId =
        call("GET", QStringLiteral("owner"), QStringLiteral("teacher?select=full_name&id=eq.") + rowId);
    // Compared in full, so a value that was cut short, escaped twice or changed in encoding fails
    // here.
    QCOMPARE(byId.json().array().first().toObject().value(QStringLiteral("full_name")).toString(), value);
    // Found by its own value too, where it fits in an address.
    if (value.size() < 1000) {
        // The value now travels as a filter, where quotes, parentheses and percent signs must
        // count as plain data. eq has no wildcards, so "100% _real_" matches just itself.
        const TestReply byValue =
            call("GET", QStringLiteral("owner"), QStringLiteral("teacher?select=id&full_name=eq.") + value);
        QCOMPARE(byValue.status, 200);
        // One hit is right because each data row inserts a different value and no other test uses
        // it.
        QCOMPARE(byValue.json().array().size(), 1);
        QCOMPARE(byValue.json().array().first().toObject().value(QStringLiteral("id")).toString(), rowId);
    }
    // Every table is still there.
    QCOMPARE(call("GET", QStringLiteral("owner"), QStringLiteral("agent_teammates?select=id&limit=1")).status, 200);
    // Counts rows and not just the status: a DELETE that got through would leave the table in
    // place but empty, and the request would still answer 200.
    QCOMPARE(call("GET", QStringLiteral("owner"), QStringLiteral("school?select=school_id")).json().array().size(), 1);
}

void TestDevServerRest::escapedLikePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("matches");
    // These five texts are repeated in escapedLikePatterns, which inserts them. The two lists have
    // to be changed together.
    const QString a = QStringLiteral("Descuento del 50% en verano");
    const QString b = QStringLiteral("Descuento del 500 en verano");
    const QString c = QStringLiteral("plan_a listo");
    const QString d = QStringLiteral("planXa listo");
    const QString e = QStringLiteral("ruta C:\\datos");
    // '%' and '*' both match any run of characters, so "del 50%" followed by anything fits "del
    // 50% en verano" and "del 500 en verano" alike.
    QTest::newRow("percent is a wildcard") << QStringLiteral("*del 50%*") << QStringList{a, b};
    QTest::newRow("escaped percent is literal") << QStringLiteral("*del 50\\%*") << QStringList{a};
    // '_' stands for any single character, so plan_a also fits planXa. With the backslash in the
    // next row it fits the underscore alone.
    QTest::newRow("underscore matches one character") << QStringLiteral("plan_a*") << QStringList{c, d};
    QTest::newRow("escaped underscore is literal") << QStringLiteral("plan\\_a*") << QStringList{c};
    // The C++ literal halves the backslashes: the pattern sent is *C:\\datos, whose escaped pair
    // stands for the single backslash in the stored text.
    QTest::newRow("escaped backslash") << QStringLiteral("*C:\\\\datos") << QStringList{e};
    QTest::newRow("case matters for like") << QStringLiteral("DESCUENTO*") << QStringList{};
}

void TestDevServerRest::escapedLikePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, matches);

    // A separate server for each data row, so the collections table holds the five rows inserted
    // here and nothing else, and the local object ends with the test function. call() cannot be
    // used, as it is tied to m_server.
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const QString school = server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString();
    QJsonArray rows;
    for (const QString& name :
         {QStringLiteral("Descuento del 50% en verano"), QStringLiteral("Descuento del 500 en verano"),
          QStringLiteral("plan_a listo"), QStringLiteral("planXa listo"), QStringLiteral("ruta C:\\datos")})
        rows.append(QJsonObject{{QStringLiteral("school_id"), school}, {QStringLiteral("name"), name}});
    const QUrl base(server.backendUrl().toString() + QStringLiteral("/rest/v1/collections"));
    // Requests run with the service key, so the test is about pattern matching and does not depend
    // on who may see the rows.
    const QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", server.anonKey()},
                                                           {"Authorization", "Bearer " + server.serviceKey()},
                                                           {"Content-Type", "application/json"}};
    QCOMPARE(m_http.send("POST", base, headers, QJsonDocument(rows).toJson()).status, 201);

    // The pattern is encoded by hand as encode() would do it: '%' goes out as %25 and '\' as %5C,
    // while '*' stays as it is.
    const TestReply reply = m_http.send("GET",
                                        QUrl(base.toString() + QStringLiteral("?select=name&order=name.asc&name=like.")
                                             + QString::fromLatin1(QUrl::toPercentEncoding(pattern, "*"))),
                                        headers);
    QCOMPARE(reply.status, 200);
    QStringList found;
    for (const QJsonValue& row : reply.json().array())
        found.append(row.toObject().value(QStringLiteral("name")).toString());
    // The server sorts by name.asc and Qt by character code, and the two must agree. For plan_a
    // and planXa that means planXa first, since 'X' (0x58) comes before '_' (0x5F); a server
    // sorting by language rules could give another order.
    QStringList expected = matches;
    expected.sort();
    QCOMPARE(found, expected);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below has to
// stay, because a class with Q_OBJECT defined in a .cpp file needs its generated code compiled
// along with it.
QTEST_GUILESS_MAIN(TestDevServerRest)
#include "tst_devserver_rest.moc"
