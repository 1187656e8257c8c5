/*
 * Runs a demo server once and probes it over HTTP as several demo people. initTestCase collects a
 * bearer token for each person and the ids that the tests refer to as {name}; rest and chat send
 * requests with those placeholders filled in, and snapshot reads whole tables through serviceRows
 * for before-and-after comparison. The data-driven tests pair a _data function that lists cases
 * with one that runs each case. The tests share the server and what earlier ones wrote to it, so
 * their order matters.
 */
#include "devserverprocess.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

// The row rules, the write rules and the token checks as someone probing them would: each refused
// request is sent over loopback, its answer checked, and the table it aimed at compared with what it
// held before.
class TestDevServerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first and the other tests in the order they are declared.
    // ownerManagesMemberships has to leave the no_school user revoked, because the later chat and
    // teammate tests expect that user to be refused with the error no_school.
    void initTestCase();
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void ownerManagesMemberships();
    void messagesFollowTheirConversation_data();
    void messagesFollowTheirConversation();
    void onlyTheServiceKeySetsBalances();
    void tokensWithTrailingCharacters_data();
    void tokensWithTrailingCharacters();
    void longShallowFilters_data();
    void longShallowFilters();
    void chatTakesTheSchoolFromMembership_data();
    void chatTakesTheSchoolFromMembership();
    void teammateCreation_data();
    void teammateCreation();

private:
    QString expand(QString text) const;
    TestReply rest(const QByteArray& method, const QString& who, const QString& target, const QByteArray& body = {},
                   const QByteArray& prefer = {});
    TestReply chat(const QByteArray& token, const QJsonObject& body);
    QJsonArray snapshot(const QString& table);

    DevServerProcess m_server;
    TestHttp m_http;
    // Bearer tokens by the same short names that the tests pass as who. Looking up a name that is
    // not there yields an empty token, not an error.
    QHash<QString, QByteArray> m_tokens;
    QHash<QString, QString> m_names; // what {name} stands for in targets and bodies
};

// A failed check here makes Qt Test skip the test functions, so they can rely on every token and
// id being present.
void TestDevServerRules::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo"), {QStringLiteral("--stream-delay-ms"), QStringLiteral("1")}));
    m_tokens = m_server.demoTokens(m_http);
    const QHash<QString, QString>& people = DevServerProcess::demoPeople();
    for (auto it = people.cbegin(); it != people.cend(); ++it)
        QVERIFY2(m_tokens.contains(it.key()), qPrintable(it.value()));
    for (const QJsonValue& account : m_server.accounts()) {
        // A reverse lookup from email to short name. An account whose email is not among the demo
        // people gives an empty key and is passed over, so it adds no placeholder.
        const QString role = people.key(account.toObject().value(QStringLiteral("email")).toString());
        if (!role.isEmpty())
            m_names.insert(role, account.toObject().value(QStringLiteral("userId")).toString());
    }
    // Returns the id of the first row a query yields. With no rows, first() gives an undefined
    // value that turns into an empty string, and the check at the end of this function reports it
    // by name. The target goes through expand, so it may use only names inserted before the call.
    const auto firstId = [this](const QString& target) {
        return m_server.serviceRows(m_http, "GET", expand(target))
            .first()
            .toObject()
            .value(QStringLiteral("id"))
            .toString();
    };
    // The placeholder {owner} serves as user id and as school id in the same filter: a school
    // carries the id of its owner's account. Ascending creation time picks the oldest
    // conversation.
    m_names.insert(QStringLiteral("owner_conversation"),
                   firstId(QStringLiteral("agent_conversations?select=id&user_id=eq.{owner}&school_id=eq.{owner}"
                                          "&order=created_at.asc")));
    m_names.insert(QStringLiteral("collaborator_conversation"),
                   firstId(QStringLiteral("agent_conversations?select=id&user_id=eq.{collaborator}"
                                          "&school_id=eq.{owner}&order=created_at.asc")));
    // Must follow the insertion of owner_conversation. Before that, expand would leave the text
    // {owner_conversation} in the query and no id would be compared.
    m_names.insert(QStringLiteral("owner_message"),
                   firstId(QStringLiteral("agent_messages?select=id&conversation_id=eq.{owner_conversation}")));
    m_names.insert(QStringLiteral("owner_coach"),
                   firstId(QStringLiteral("agent_teammates?select=id&school_id=eq.{owner}&name=eq.Coach")));
    m_names.insert(QStringLiteral("other_teammate"),
                   firstId(QStringLiteral("agent_teammates?select=id&school_id=eq.{other}&limit=1")));
    // Catches lookups that found nothing. An empty id would otherwise turn a filter into "id=eq."
    // and let a refusal pass for the wrong reason.
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
}

// Replaces each known {name} with its value; with owner known, "school_id=eq.{owner}" ends in the
// owner's id. Unknown names stay as written. JSON bodies are unaffected by their own braces,
// because those are followed by a quote or another character and never spell a known name directly
// enclosed in braces.
QString TestDevServerRules::expand(QString text) const
{
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}

// Sends one request to the REST interface as the given person, with placeholders filled in both
// the target and the body. The anonymous key goes in apikey for everyone, so the bearer token
// alone tells callers apart. Callers pass a target relative to /rest/v1/, including its query.
TestReply TestDevServerRules::rest(const QByteArray& method, const QString& who, const QString& target,
                                   const QByteArray& body, const QByteArray& prefer)
{
    QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", m_server.anonKey()},
                                                     {"Authorization", "Bearer " + m_tokens.value(who)}};
    if (!body.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>{"Content-Type", "application/json"});
    if (!prefer.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>{"Prefer", prefer});
    return m_http.send(method, QUrl(m_server.backendUrl().toString() + QStringLiteral("/rest/v1/") + expand(target)),
                       headers, expand(QString::fromUtf8(body)).toUtf8());
}

// Posts a fixed one-line user message to the chat endpoint. The caller's body supplies only what
// varies, teammateId or conversationId, and a "message" in it would be overwritten. It takes the
// token itself, not a short name as rest does.
TestReply TestDevServerRules::chat(const QByteArray& token, const QJsonObject& body)
{
    QJsonObject request = body;
    request.insert(QStringLiteral("message"),
                   QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")},
                               {QStringLiteral("role"), QStringLiteral("user")},
                               {QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("type"), "text"},
                                                                                {QStringLiteral("text"), "hola"}}}}});
    // Only these two fields can hold placeholders. A field that is absent is not a string, so it
    // stays absent and the server sees a request without it.
    for (const QString& key : {QStringLiteral("teammateId"), QStringLiteral("conversationId")}) {
        if (request.value(key).isString())
            request.insert(key, expand(request.value(key).toString()));
    }
    return m_http.send("POST", QUrl(m_server.webUrl().toString() + QStringLiteral("/api/mobile/agent/chat")),
                       {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
                       QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// Reads every column of a table in a fixed order, so two snapshots compare equal exactly when the
// rows do, whatever order the server would otherwise return them in.
QJsonArray TestDevServerRules::snapshot(const QString& table)
{
    // Credits are sorted by their school, the column that the upsert case also uses as its
    // conflict key; the other tables are sorted by id. A new table without an id column needs a
    // case here.
    const QString key = table == QLatin1String("agent_credits") ? QStringLiteral("school_id") : QStringLiteral("id");
    return m_server.serviceRows(m_http, "GET", QStringLiteral("%1?select=*&order=%2.asc").arg(table, key));
}

void TestDevServerRules::refusedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    // Bodies must be wrapped in QByteArray in the rows below: Qt Test stores a bare string literal
    // as a QString, which would not match this column's type.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code"); // empty: no error body
    // The table to compare before and after. It is named separately because the target may carry a
    // query string.
    QTest::addColumn<QString>("watched");

    const QString members = QStringLiteral("school_collaborator");
    QTest::newRow("a user joins another school")
        << "no_school" << QByteArray("POST") << members
        << QByteArray(R"({"school_id":"{other}","collaborator_id":"{no_school}","status":"active"})") << QByteArray()
        << 403 << "42501" << members;
    QTest::newRow("another school's owner joins this one")
        << "other" << QByteArray("POST") << members
        << QByteArray(R"({"school_id":"{owner}","collaborator_id":"{other}","status":"active"})") << QByteArray() << 403
        << "42501" << members;
    QTest::newRow("a collaborator adds a friend")
        << "collaborator" << QByteArray("POST") << members
        << QByteArray(R"({"school_id":"{owner}","collaborator_id":"{no_school}","status":"active"})") << QByteArray()
        << 403 << "42501" << members;
    // A PATCH or DELETE on rows the caller may not change is expected to answer 204, as if it had
    // matched nothing, while a forbidden insert answers 403. For the 204 cases the status proves
    // little, and the unchanged table is the real check.
    QTest::newRow("a revoked collaborator revives itself")
        << "no_school" << QByteArray("PATCH") << "school_collaborator?collaborator_id=eq.{no_school}"
        << QByteArray(R"({"revoked_at":null})") << QByteArray() << 204 << "" << members;
    QTest::newRow("a collaborator changes its own role")
        << "collaborator" << QByteArray("PATCH") << "school_collaborator?collaborator_id=eq.{collaborator}"
        << QByteArray(R"({"role":"owner"})") << QByteArray() << 204 << "" << members;
    QTest::newRow("a collaborator removes a membership")
        << "collaborator" << QByteArray("DELETE") << "school_collaborator?school_id=eq.{owner}" << QByteArray()
        << QByteArray() << 204 << "" << members;

    const QString credits = QStringLiteral("agent_credits");
    QTest::newRow("an owner sets its balance")
        << "owner" << QByteArray("PATCH") << "agent_credits?school_id=eq.{owner}"
        << QByteArray(R"({"balance":1000000})") << QByteArray() << 204 << "" << credits;
    // The same goal as the case above by another route: an upsert is sent as a POST, so it is
    // refused outright with 403 and not quietly answered with 204.
    QTest::newRow("an owner upserts its balance")
        << "owner" << QByteArray("POST") << "agent_credits?on_conflict=school_id"
        << QByteArray(R"({"school_id":"{owner}","balance":1000000})") << QByteArray("resolution=merge-duplicates")
        << 403 << "42501" << credits;

    const QString messages = QStringLiteral("agent_messages");
    QTest::newRow("a collaborator rates the owner's message")
        << "collaborator" << QByteArray("PATCH") << "agent_messages?id=eq.{owner_message}"
        << QByteArray(R"({"feedback":-1})") << QByteArray() << 204 << "" << messages;
    // The caller is a member of the school named in the body, so the refusal has to come from the
    // conversation belonging to someone else.
    QTest::newRow("a collaborator writes into the owner's conversation")
        << "collaborator" << QByteArray("POST") << messages
        << QByteArray(
               R"({"school_id":"{owner}","conversation_id":"{owner_conversation}","role":"user","content":"hola"})")
        << QByteArray() << 403 << "42501" << messages;

    // Refused for its conflict target and not for the caller's rights: the owner is writing to its
    // own school here, and the answer is 400 where a rights refusal is 403.
    QTest::newRow("an upsert keyed on a plain column")
        << "owner" << QByteArray("POST") << "student_school?on_conflict=full_name"
        << QByteArray(R"({"school_id":"{owner}","full_name":"Sara Gómez"})")
        << QByteArray("resolution=merge-duplicates") << 400 << "42P10"
        << "student_school";
    QTest::newRow("an update without a filter")
        << "owner" << QByteArray("PATCH") << "teacher" << QByteArray(R"({"full_name":"Nadie"})") << QByteArray() << 400
        << "21000"
        << "teacher";
    QTest::newRow("a delete without a filter")
        << "owner" << QByteArray("DELETE") << "agent_routines" << QByteArray() << QByteArray() << 400 << "21000"
        << "agent_routines";
    // The ban on unfiltered writes holds for the service key too. The select=id shapes the answer
    // and does not count as a filter.
    QTest::newRow("a delete without a filter, service key")
        << "service" << QByteArray("DELETE") << "agent_routines?select=id" << QByteArray() << QByteArray() << 400
        << "21000"
        << "agent_routines";
}

void TestDevServerRules::refusedWritesChangeNothing()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, prefer);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, watched);

    const QJsonArray before = snapshot(watched);
    // An empty table would equal itself whatever the rules did, so the comparison needs rows to
    // start with.
    QVERIFY(!before.isEmpty());
    const TestReply reply = rest(method, who, target, body, prefer);
    QVERIFY2(reply.status == status, reply.body.constData());
    // The 204 cases have no body to read a code from, and their empty code skips this check.
    if (!code.isEmpty())
        QCOMPARE(reply.json().object().value(QStringLiteral("code")).toString(), code);
    // Read through serviceRows and not as the caller, so a change to rows that the caller cannot
    // see is also caught.
    QCOMPARE(snapshot(watched), before);
}

// Each step depends on the one before, and a failing check returns at once. A failure between the
// insert and the revocation leaves the user an active member for the tests that follow.
void TestDevServerRules::ownerManagesMemberships()
{
    // The owner takes the user on, they see the school, the owner revokes them, they no longer do.
    const QString teammates = QStringLiteral("agent_teammates?select=id&school_id=eq.{owner}");
    QCOMPARE(rest("GET", QStringLiteral("no_school"), teammates).json().array().size(), 0);
    // return=representation makes the server answer with the stored row, which is where the id of
    // the new membership comes from.
    const TestReply added =
        rest("POST", QStringLiteral("owner"), QStringLiteral("school_collaborator"),
             R"({"school_id":"{owner}","collaborator_id":"{no_school}","status":"active","role":"coach"})",
             "return=representation");
    QVERIFY2(added.status == 201, added.body.constData());
    const QString membership = added.json().array().first().toObject().value(QStringLiteral("id")).toString();
    QVERIFY(rest("GET", QStringLiteral("no_school"), teammates).json().array().size() > 0);

    // Filtering on the id limits the update to the membership just made, leaving the school's
    // other members alone.
    const TestReply revoked =
        rest("PATCH", QStringLiteral("owner"), QStringLiteral("school_collaborator?id=eq.") + membership,
             R"({"revoked_at":"2026-12-01T10:00:00Z"})", "return=representation");
    QCOMPARE(revoked.status, 200);
    // Exactly one returned row shows that the owner's update took effect. The user's own attempt
    // further down asks for the same representation and must get none back.
    QCOMPARE(revoked.json().array().size(), 1);
    QCOMPARE(rest("GET", QStringLiteral("no_school"), teammates).json().array().size(), 0);
    // Reading its own memberships is still allowed; reviving them is not.
    QCOMPARE(
        rest("GET", QStringLiteral("no_school"), QStringLiteral("school_collaborator?select=id&id=eq.") + membership)
            .json()
            .array()
            .size(),
        1);
    // The number of changed rows is what counts here: the user may read this row, as the check
    // before shows, yet the update must not reach it.
    QCOMPARE(rest("PATCH", QStringLiteral("no_school"), QStringLiteral("school_collaborator?id=eq.") + membership,
                  R"({"revoked_at":null})", "return=representation")
                 .json()
                 .array()
                 .size(),
             0);
    QCOMPARE(rest("GET", QStringLiteral("no_school"), teammates).json().array().size(), 0);
}

// Sharing a school is not enough to read messages. The owner and the collaborator are tried both
// ways round on each other's conversations, and only the service key reads one that is not its
// own.
void TestDevServerRules::messagesFollowTheirConversation_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("visible");

    QTest::newRow("the owner, own conversation") << "owner"
                                                 << "owner_conversation" << true;
    QTest::newRow("the collaborator, own conversation") << "collaborator"
                                                        << "collaborator_conversation" << true;
    QTest::newRow("the collaborator, the owner's") << "collaborator"
                                                   << "owner_conversation" << false;
    QTest::newRow("the owner, the collaborator's") << "owner"
                                                   << "collaborator_conversation" << false;
    QTest::newRow("another school's owner") << "other"
                                            << "owner_conversation" << false;
    QTest::newRow("the service key") << "service"
                                     << "collaborator_conversation" << true;
}

void TestDevServerRules::messagesFollowTheirConversation()
{
    QFETCH(QString, who);
    QFETCH(QString, conversation);
    QFETCH(bool, visible);
    // arg puts the short name inside the braces, giving for example {owner_conversation}, and
    // expand later swaps that for the id.
    const QString target = QStringLiteral("agent_messages?select=id,content&conversation_id=eq.{%1}").arg(conversation);
    // Confirms that the conversation has messages at all, so an empty answer to the caller below
    // means hidden and not missing.
    QVERIFY(!m_server.serviceRows(m_http, "GET", expand(target)).isEmpty());
    // Compares emptiness with the opposite of visible: for a hidden conversation both sides are
    // true, for a readable one both are false.
    QCOMPARE(rest("GET", who, target).json().array().isEmpty(), !visible);
    // Embedded under a conversation the caller reads, they follow the same rule.
    QCOMPARE(rest("GET", who,
                  QStringLiteral("agent_messages?select=id,agent_conversations!inner(id)&conversation_id=eq.{%1}")
                      .arg(conversation))
                 .json()
                 .array()
                 .isEmpty(),
             !visible);
}

// The permitted counterpart to the two owner cases on agent_credits in refusedWritesChangeNothing.
// The balance is not put back, so the owner's school keeps the new value on the shared server.
void TestDevServerRules::onlyTheServiceKeySetsBalances()
{
    const TestReply set = rest("PATCH", QStringLiteral("service"), QStringLiteral("agent_credits?school_id=eq.{owner}"),
                               R"({"balance":99.5})", "return=representation");
    QCOMPARE(set.status, 200);
    QCOMPARE(set.json().array().first().toObject().value(QStringLiteral("balance")).toDouble(), 99.5);
    // Members still read it.
    QCOMPARE(
        rest("GET", QStringLiteral("collaborator"), QStringLiteral("agent_credits?select=balance&school_id=eq.{owner}"))
            .json()
            .array()
            .first()
            .toObject()
            .value(QStringLiteral("balance"))
            .toDouble(),
        99.5);
}

// Every suffix leaves the issued token whole at the front. A check that stops at the first invalid
// character, or reads only the first three segments, would accept these, so they must be refused
// by each of the three services.
void TestDevServerRules::tokensWithTrailingCharacters_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<int>("status");

    for (const char* service : {"rest", "auth", "web"}) {
        // The control case: the untouched token has to work, or the refusals after it would say
        // nothing about the suffix.
        QTest::addRow("%s, as issued", service) << service << QByteArray() << 200;
        QTest::addRow("%s, with !! after the signature", service) << service << QByteArray("!!") << 401;
        QTest::addRow("%s, with a fourth segment", service) << service << QByteArray(".e30") << 401;
        QTest::addRow("%s, with padding", service) << service << QByteArray("==") << 401;
        QTest::addRow("%s, with a space inside", service) << service << QByteArray(" x") << 401;
    }
}

void TestDevServerRules::tokensWithTrailingCharacters()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, suffix);
    QFETCH(int, status);
    const QByteArray token = m_tokens.value(QStringLiteral("owner")) + suffix;
    TestReply reply;
    if (service == QLatin1String("rest")) {
        reply = m_http.send(
            "GET",
            QUrl(m_server.backendUrl().toString() + QStringLiteral("/rest/v1/agent_teammates?select=id&limit=1")),
            {{"apikey", m_server.anonKey()}, {"Authorization", "Bearer " + token}});
    } else if (service == QLatin1String("auth")) {
        reply = m_http.send("GET", QUrl(m_server.backendUrl().toString() + QStringLiteral("/auth/v1/user")),
                            {{"apikey", m_server.anonKey()}, {"Authorization", "Bearer " + token}});
        // The auth service answers a bad token with 403, as the hosted one does.
        if (status == 401)
            status = 403;
    } else {
        // The web endpoint gets the bearer token alone; the two backend services also get the
        // anonymous key.
        reply = m_http.send("GET", QUrl(m_server.webUrl().toString() + QStringLiteral("/api/mobile/agent/teammates")),
                            {{"Authorization", "Bearer " + token}});
    }
    QVERIFY2(reply.status == status, reply.body.constData());
}

void TestDevServerRules::longShallowFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    // Builds a comma-separated list, putting the running number in place of %1: "name.eq.x%1"
    // three times gives name.eq.x0,name.eq.x1,name.eq.x2.
    const auto repeated = [](const QString& item, int times) {
        QStringList items;
        for (int i = 0; i < times; ++i)
            items.append(item.arg(i));
        return items.join(QLatin1Char(','));
    };
    QTest::newRow("a thousand alternatives")
        << QStringLiteral("or=(%1)").arg(repeated(QStringLiteral("name.eq.x%1"), 1000)) << 200 << "";
    // 500 groups of two make 1000 conditions, which must still pass. The enclosing and() groups
    // therefore do not count towards the limit that the next case exceeds with 1001.
    QTest::newRow("a thousand alternatives in pairs")
        << QStringLiteral("or=(%1)").arg(repeated(QStringLiteral("and(name.eq.x%1,emoji.is.null)"), 500)) << 200 << "";
    QTest::newRow("one condition too many")
        << QStringLiteral("or=(%1)").arg(repeated(QStringLiteral("name.eq.x%1"), 1001)) << 400 << "PGRST100";
    // Turning the commas into ampersands makes 1001 query parameters, so the limit is tested
    // across separate filters as well as inside one or().
    QTest::newRow("too many separate filters")
        << repeated(QStringLiteral("name=neq.x%1"), 1001).replace(QLatin1Char(','), QLatin1Char('&')) << 400
        << "PGRST100";
    // A value list is one condition however long it is, so 25000 values must pass where 1001
    // conditions do not.
    QTest::newRow("twenty-five thousand listed values")
        << QStringLiteral("name=in.(%1)").arg(repeated(QStringLiteral("a"), 25000)) << 200 << "";
    // The parentheses are opened 7000 times and never closed. The server has to answer with an
    // ordinary 400 error, which a parser that exhausted its stack while descending could not do.
    QTest::newRow("nested seven thousand deep")
        << QStringLiteral("or=") + QStringLiteral("or(").repeated(7000) << 400 << "PGRST100";
}

void TestDevServerRules::longShallowFilters()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, code);
    // Sent with only the anonymous key, as anyone could.
    const TestReply reply = m_http.send(
        "GET",
        QUrl(m_server.backendUrl().toString() + QStringLiteral("/rest/v1/agent_teammates?select=id&") + query,
             QUrl::TolerantMode),
        {{"apikey", m_server.anonKey()}});
    // Only the start of the body goes into the failure message, since an answer to such a long
    // query may be long itself.
    QVERIFY2(reply.status == status, reply.body.left(300).constData());
    if (!code.isEmpty())
        QCOMPARE(reply.json().object().value(QStringLiteral("code")).toString(), code);
}

void TestDevServerRules::chatTakesTheSchoolFromMembership_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // A key of m_names and not an id: "owner" stands for the owner's school, whose id is the
    // owner's user id. Refusals leave it empty because nothing is filed.
    QTest::addColumn<QString>("school"); // where the new conversation is filed

    QTest::newRow("a collaborator with its school's teammate")
        << "collaborator" << QJsonObject{{QStringLiteral("teammateId"), QStringLiteral("{owner_coach}")}} << 200 << ""
        << "owner";
    // Together with the case above this shows the teammate choosing the school: the same
    // collaborator is filed under owner for one teammate and under other for the other.
    QTest::newRow("a collaborator with its other school's teammate")
        << "collaborator" << QJsonObject{{QStringLiteral("teammateId"), QStringLiteral("{other_teammate}")}} << 200
        << ""
        << "other";
    QTest::newRow("the owner in the general channel") << "owner" << QJsonObject() << 200 << ""
                                                      << "owner";
    QTest::newRow("a user without a school") << "no_school" << QJsonObject() << 403 << "no_school"
                                             << "";
    QTest::newRow("a user without a school, naming a teammate")
        << "no_school" << QJsonObject{{QStringLiteral("teammateId"), QStringLiteral("{owner_coach}")}} << 403
        << "no_school"
        << "";
    // Answered 404, as for something that does not exist, and not 403. The two cases below expect
    // the same for a conversation or a pairing the caller may not use.
    QTest::newRow("another school's teammate")
        << "owner" << QJsonObject{{QStringLiteral("teammateId"), QStringLiteral("{other_teammate}")}} << 404
        << "not_found"
        << "";
    QTest::newRow("a teammate's conversation of someone else")
        << "collaborator" << QJsonObject{{QStringLiteral("conversationId"), QStringLiteral("{owner_conversation}")}}
        << 404 << "not_found"
        << "";
    // The conversation belongs to the caller, and the previous successful case shows that the
    // teammate is usable too. Only the combination across schools is refused.
    QTest::newRow("a conversation and a teammate of different schools")
        << "collaborator"
        << QJsonObject{{QStringLiteral("conversationId"), QStringLiteral("{collaborator_conversation}")},
                       {QStringLiteral("teammateId"), QStringLiteral("{other_teammate}")}}
        << 404 << "not_found"
        << "";
}

void TestDevServerRules::chatTakesTheSchoolFromMembership()
{
    QFETCH(QString, who);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, school);

    // Both tables are recorded before sending, because a refused chat must leave behind neither a
    // new conversation nor a stray message.
    const QJsonArray conversations = snapshot(QStringLiteral("agent_conversations"));
    const QJsonArray messages = snapshot(QStringLiteral("agent_messages"));
    const TestReply reply = chat(m_tokens.value(who), body);
    QVERIFY2(reply.status == status, reply.body.constData());
    if (status != 200) {
        QCOMPARE(reply.json().object().value(QStringLiteral("error")).toString(), error);
        QCOMPARE(snapshot(QStringLiteral("agent_conversations")), conversations);
        QCOMPARE(snapshot(QStringLiteral("agent_messages")), messages);
        return;
    }
    // The status of a streamed answer is sent before its content, so 200 alone does not show that
    // the stream ran to its end. The finish event does.
    QVERIFY(reply.body.contains("\"type\":\"finish\""));
    // Takes the newest conversation as the one this chat opened. That holds because none of the
    // successful cases sends a conversationId; a case that continued an old conversation could not
    // be checked this way.
    const QJsonArray filed = m_server.serviceRows(
        m_http, "GET",
        expand(QStringLiteral("agent_conversations?select=school_id,user_id&order=created_at.desc&limit=1")));
    QCOMPARE(filed.first().toObject().value(QStringLiteral("school_id")).toString(), m_names.value(school));
    QCOMPARE(filed.first().toObject().value(QStringLiteral("user_id")).toString(), m_names.value(who));
}

void TestDevServerRules::teammateCreation_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    // The error for a refusal; for a success, the columns the new teammate must have.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QJsonObject>("made");

    // Lets the rows state request bodies and expected columns as JSON text. Text that does not
    // parse would become an empty object without any error.
    const auto body = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    QTest::newRow("a template alone") << "owner" << body(R"({"slug":"cobros"})") << 200 << ""
                                      << body(R"({"role":"cobros","name":"Cobros","color":"rose"})");
    // The spaces around the name are expected to be gone from the answer, and the given name and
    // colour to replace those of the template.
    QTest::newRow("a template with a name and a colour")
        << "owner" << body(R"({"slug":"coach","name":"  Entrenador  ","color":"indigo"})") << 200 << ""
        << body(R"({"role":"coach","name":"Entrenador","color":"indigo"})");
    QTest::newRow("from scratch") << "owner" << body(R"({"name":"Secretaría","color":"teal"})") << 200 << ""
                                  << body(R"({"role":"custom","name":"Secretaría","color":"teal","domains":[]})");
    // The answer must hold color as an explicit null. A missing key reads as undefined, which does
    // not equal null, so leaving the column out would fail.
    QTest::newRow("from scratch without a colour, by a collaborator")
        << "collaborator" << body(R"({"name":"Ayuda"})") << 200 << ""
        << body(R"({"role":"custom","name":"Ayuda","color":null})");
    QTest::newRow("an unknown template") << "owner" << body(R"({"slug":"astronauta"})") << 400 << "unknown_template"
                                         << QJsonObject();
    // 41 characters, one more than the longest name allowed.
    QTest::newRow("a name over 40 characters")
        << "owner" << QJsonObject{{QStringLiteral("name"), QString(41, QLatin1Char('a'))}} << 400 << "name_too_long"
        << QJsonObject();
    QTest::newRow("a colour outside the palette")
        << "owner" << body(R"({"name":"Dorado","color":"gold"})") << 400 << "invalid_color" << QJsonObject();
    // Three characters as sent but one after trimming, so the minimum length applies to the
    // trimmed name.
    QTest::newRow("one character from scratch")
        << "owner" << body(R"({"name":" A "})") << 400 << "name_required" << QJsonObject();
    QTest::newRow("a name that is not text")
        << "owner" << body(R"({"name":5})") << 400 << "invalid_payload" << QJsonObject();
    QTest::newRow("no school") << "no_school" << body(R"({"name":"Hola"})") << 403 << "no_school" << QJsonObject();
}

void TestDevServerRules::teammateCreation()
{
    QFETCH(QString, who);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QJsonObject, made);

    const QJsonArray before = snapshot(QStringLiteral("agent_teammates"));
    // Sent directly and not through expand, so placeholders would not be replaced in these bodies.
    const TestReply reply =
        m_http.send("POST", QUrl(m_server.webUrl().toString() + QStringLiteral("/api/mobile/agent/teammates")),
                    {{"Authorization", "Bearer " + m_tokens.value(who)}, {"Content-Type", "application/json"}},
                    QJsonDocument(body).toJson(QJsonDocument::Compact));
    QVERIFY2(reply.status == status, reply.body.constData());
    if (status != 200) {
        QCOMPARE(reply.json().object().value(QStringLiteral("error")).toString(), error);
        QCOMPARE(snapshot(QStringLiteral("agent_teammates")), before);
        return;
    }
    const QJsonObject teammate = reply.json().object().value(QStringLiteral("teammate")).toObject();
    // Compares only the columns that a case lists. Others, such as generated ids, may differ
    // freely.
    for (auto it = made.constBegin(); it != made.constEnd(); ++it)
        QCOMPARE(teammate.value(it.key()), it.value());
    // Stored as it was answered, in the school the caller works for, and active.
    const QJsonArray stored = m_server.serviceRows(
        m_http, "GET", QStringLiteral("agent_teammates?id=eq.") + teammate.value(QStringLiteral("id")).toString());
    QCOMPARE(stored.size(), 1);
    // Compares the whole row, so a column that was answered but not stored, or stored differently,
    // fails here even if the case does not list it.
    QCOMPARE(stored.first().toObject(), teammate);
    // Holds for the collaborator's case too: the caller belongs to two schools and names neither,
    // and the teammate must land in the owner's.
    QCOMPARE(teammate.value(QStringLiteral("school_id")).toString(), m_names.value(QStringLiteral("owner")));
    QCOMPARE(teammate.value(QStringLiteral("is_active")), QJsonValue(true));
    // Checked for every success, so a teammate made from scratch needs instructions as much as one
    // made from a template.
    QVERIFY(!teammate.value(QStringLiteral("instructions")).toString().isEmpty());
}

// Runs the tests under QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerRules)
#include "tst_devserver_rules.moc"
