/*
 * Tests the realtime channel protocol end to end: a WebSocket client joins topics while HTTP
 * requests change the data that the topics watch. RealtimeClient brings both frame formats into
 * one array shape and queues what arrives; next() then consumes that queue in order until it meets
 * the frame a test wants. A test opens the client, pushes a join and waits for its reply before it
 * writes, since a change made earlier could go unannounced. Most tests share one "demo" server and
 * three signed-in users, so rows changed by one test are there for the next.
 */
#include "devserverprocess.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

// A WebSocket client speaking the realtime protocol to a real server.
class RealtimeClient
{
public:
    bool open(const DevServerProcess& server, const QByteArray& apiKey, const QString& vsn)
    {
        // Set before the socket opens because parse and push both depend on it. Any version other
        // than "2.0.0" gets the object format.
        m_arrays = vsn == QLatin1String("2.0.0");
        // Connected before opening so that no early frame is missed. The lambda refers to this
        // client, and the connection ends with its socket.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
                         [this](const QString& text) { m_frames.append(parse(text)); });
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        // The last arg() call fills in key and version in one pass, so a percent sign with a digit
        // in the key is not mistaken for a placeholder.
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=%3")
                               .arg(server.backendPort())
                               .arg(QString::fromLatin1(apiKey), vsn)));
        return connected.wait(10000);
    }

    // [join_ref, ref, topic, event, payload], whatever the frame format.
    QJsonArray parse(const QString& text) const
    {
        // Text that isn't valid JSON gives an empty document, so its topic and event come out
        // empty and match no real request.
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (m_arrays)
            return doc.array();
        const QJsonObject o = doc.object();
        // An object frame may lack join_ref. Turning that into null keeps the positions fixed,
        // with ref at 1, topic at 2, event at 3 and payload at 4.
        return {o.value(QStringLiteral("join_ref")).isUndefined() ? QJsonValue() : o.value(QStringLiteral("join_ref")),
                o.value(QStringLiteral("ref")), o.value(QStringLiteral("topic")), o.value(QStringLiteral("event")),
                o.value(QStringLiteral("payload"))};
    }

    // Only sends. The caller picks ref, and the server repeats it in its reply at index 1, which
    // is how a test recognises the answer to its own message.
    void push(const QJsonValue& joinRef, const QString& ref, const QString& topic, const QString& event,
              const QJsonObject& payload)
    {
        QJsonDocument doc;
        if (m_arrays)
            doc = QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload});
        else
            doc = QJsonDocument(QJsonObject{{QStringLiteral("join_ref"), joinRef},
                                            {QStringLiteral("ref"), ref},
                                            {QStringLiteral("topic"), topic},
                                            {QStringLiteral("event"), event},
                                            {QStringLiteral("payload"), payload}});
        m_socket.sendTextMessage(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    }

    // Waits for the next frame of an event on a topic and takes it (and everything before it).
    QJsonArray next(const QString& topic, const QString& event, int timeoutMs = 10000)
    {
        // Stays empty on timeout. Reading any index of an empty array gives an undefined value, so
        // chained lookups yield empty strings or zeros and the caller's check fails without a
        // crash.
        QJsonArray found;
        [[maybe_unused]] const bool arrived = QTest::qWaitFor(
            [&] {
                // Frames that don't match are dropped for good, including those of other topics.
                // Calls to next() must therefore follow the order in which the frames are expected
                // to arrive.
                while (!m_frames.isEmpty()) {
                    const QJsonArray frame = m_frames.takeFirst();
                    if (frame.at(2).toString() == topic && frame.at(3).toString() == event) {
                        found = frame;
                        return true;
                    }
                }
                // Returning false lets qWaitFor process events, and that is when new frames are
                // appended to the queue.
                return false;
            },
            timeoutMs);
        return found;
    }

    // Looks only at frames still in the queue. It neither waits for more nor sees those that
    // next() has already taken or dropped.
    [[nodiscard]] bool anyEvent(const QString& event) const
    {
        return std::any_of(m_frames.cbegin(), m_frames.cend(),
                           [&event](const QJsonArray& f) { return f.at(3).toString() == event; });
    }

    QWebSocket m_socket;
    QList<QJsonArray> m_frames;
    bool m_arrays = true;
};

class TestDevServerRealtime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinReplyCarriesIds_data();
    void joinReplyCarriesIds();
    void writesReachTheRightSubscribers();
    void deletesCarryTheKeyOnly();
    void teammatesMadeThroughTheWebApiAreAnnounced();
    void heartbeatsAndSecondChannel();
    void expiredTokenClosesTheChannel();
    void tokenUpdates_data();
    void tokenUpdates();
    void upgradeNeedsAKey();

private:
    QByteArray signIn(DevServerProcess& server, const QString& email);
    TestReply rest(DevServerProcess& server, const QByteArray& method, const QString& target, const QByteArray& token,
                   const QByteArray& body = {});
    QJsonObject joinPayload(const QByteArray& token, const QJsonArray& changes) const;

    DevServerProcess m_server;
    TestHttp m_http;
    // Access tokens fetched once in initTestCase: the owner and a collaborator of kSchool, and the
    // owner of kOtherSchool.
    QByteArray m_owner;
    QByteArray m_collaborator;
    QByteArray m_other;
};

QByteArray TestDevServerRealtime::signIn(DevServerProcess& server, const QString& email)
{
    return server.accessToken(m_http, email);
}

// The target is a table name with an optional query, appended as it is. The Prefer header asks for
// the written rows in the answer, which is how tests learn the id of a new row and why a delete
// answers 200 with content.
TestReply TestDevServerRealtime::rest(DevServerProcess& server, const QByteArray& method, const QString& target,
                                      const QByteArray& token, const QByteArray& body)
{
    return m_http.send(method, QUrl(server.backendUrl().toString() + QStringLiteral("/rest/v1/") + target),
                       {{"apikey", server.anonKey()},
                        {"Authorization", "Bearer " + token},
                        {"Content-Type", "application/json"},
                        {"Prefer", "return=representation"}},
                       body);
}

// Builds the payload of a join. The order of the changes matters to callers, because the reply
// lists its bindings in the same order.
QJsonObject TestDevServerRealtime::joinPayload(const QByteArray& token, const QJsonArray& changes) const
{
    return {{QStringLiteral("config"),
             QJsonObject{{QStringLiteral("broadcast"),
                          QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
                         {QStringLiteral("presence"),
                          QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
                         {QStringLiteral("postgres_changes"), changes},
                         {QStringLiteral("private"), false}}},
            {QStringLiteral("access_token"), QString::fromLatin1(token)}};
}

// Describes one table subscription; the event "*" stands for inserts, updates and deletes alike.
static QJsonObject change(const char* event, const char* table, const QString& filter = {})
{
    QJsonObject config{{QStringLiteral("event"), QLatin1String(event)},
                       {QStringLiteral("schema"), QStringLiteral("public")},
                       {QStringLiteral("table"), QLatin1String(table)}};
    // Without a filter the key is left out altogether instead of being sent empty, so the reply
    // can be compared with the request field by field.
    if (!filter.isEmpty())
        config.insert(QStringLiteral("filter"), filter);
    return config;
}

// Fixed ids of two schools in the "demo" data. The subscriptions filter on them, so they must
// match that data.
static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
static const QString kOtherSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");

void TestDevServerRealtime::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("demo")));
    m_owner = signIn(m_server, QStringLiteral("direccion@lasencinas.es"));
    m_collaborator = signIn(m_server, QStringLiteral("entrenadora@lasencinas.es"));
    m_other = signIn(m_server, QStringLiteral("sensei@dojosakura.es"));
    // An empty token means the sign-in failed. Stopping here keeps that from showing up later as
    // puzzling refusals in the other tests.
    QVERIFY(!m_owner.isEmpty() && !m_collaborator.isEmpty() && !m_other.isEmpty());
}

// Runs the same join in both frame formats; parse hides the difference from the checks.
void TestDevServerRealtime::joinReplyCarriesIds_data()
{
    QTest::addColumn<QString>("vsn");
    QTest::newRow("arrays (2.0.0)") << QStringLiteral("2.0.0");
    QTest::newRow("objects (1.0.0)") << QStringLiteral("1.0.0");
}

void TestDevServerRealtime::joinReplyCarriesIds()
{
    QFETCH(QString, vsn);
    RealtimeClient client;
    QVERIFY(client.open(m_server, m_server.anonKey(), vsn));
    const QString topic = QStringLiteral("realtime:agent-teammates-desktop-%1-1").arg(kSchool);
    // Three bindings on one channel. The delete has no filter, so both a present and a missing
    // filter are checked in the reply.
    const QJsonArray changes{change("INSERT", "agent_teammates", QStringLiteral("school_id=eq.") + kSchool),
                             change("UPDATE", "agent_teammates", QStringLiteral("school_id=eq.") + kSchool),
                             change("DELETE", "agent_teammates")};
    client.push(QStringLiteral("3"), QStringLiteral("3"), topic, QStringLiteral("phx_join"),
                joinPayload(m_owner, changes));

    const QJsonArray reply = client.next(topic, QStringLiteral("phx_reply"));
    // The reply carries the ref of the join it answers.
    QCOMPARE(reply.at(1).toString(), QStringLiteral("3"));
    const QJsonObject payload = reply.at(4).toObject();
    QCOMPARE(payload.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    const QJsonArray bound =
        payload.value(QStringLiteral("response")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    QCOMPARE(bound.size(), 3);
    // Compares by position: binding i in the reply belongs to change i in the request. For the
    // delete both filters are undefined, which compares as equal. Each binding also gets a numeric
    // id, which later events refer to.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject entry = bound.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("event")), changes.at(i).toObject().value(QStringLiteral("event")));
        QCOMPARE(entry.value(QStringLiteral("filter")), changes.at(i).toObject().value(QStringLiteral("filter")));
        QVERIFY(entry.value(QStringLiteral("id")).isDouble());
    }
    // This message comes after the join reply, so the reply has to be taken first; asking for this
    // one first would drop it.
    const QJsonArray system = client.next(topic, QStringLiteral("system"));
    QCOMPARE(system.at(4).toObject().value(QStringLiteral("message")).toString(),
             QStringLiteral("Subscribed to PostgreSQL"));
    // The channel is the topic without its "realtime:" prefix, which is 9 characters long.
    QCOMPARE(system.at(4).toObject().value(QStringLiteral("channel")).toString(), topic.mid(9));
}

// Both clients join the same topic with the same filter and differ only in the user's token, so
// any difference in what they receive comes from what each user may read.
void TestDevServerRealtime::writesReachTheRightSubscribers()
{
    const QString topic = QStringLiteral("realtime:agent-runs-desktop-") + kSchool;
    const QJsonArray changes{change("*", "agent_runs", QStringLiteral("school_id=eq.") + kSchool)};
    RealtimeClient owner;
    RealtimeClient other;
    QVERIFY(owner.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    QVERIFY(other.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    owner.push(QStringLiteral("1"), QStringLiteral("1"), topic, QStringLiteral("phx_join"),
               joinPayload(m_owner, changes));
    other.push(QStringLiteral("1"), QStringLiteral("1"), topic, QStringLiteral("phx_join"),
               joinPayload(m_other, changes));
    // The id the server gave to the one binding. Events name the bindings they match by this id.
    const qint64 bindingId = owner.next(topic, QStringLiteral("phx_reply"))
                                 .at(4)
                                 .toObject()
                                 .value(QStringLiteral("response"))
                                 .toObject()
                                 .value(QStringLiteral("postgres_changes"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("id"))
                                 .toInteger();
    // Both joins must be confirmed before the first write, or a missing event could simply mean
    // that the subscription wasn't ready.
    QVERIFY(!other.next(topic, QStringLiteral("phx_reply")).isEmpty());

    // The collaborator's run in the same school: the owner may not read it.
    const TestReply theirs = rest(m_server, "POST", QStringLiteral("agent_runs"), m_collaborator,
                                  QByteArray(R"({"school_id":")") + kSchool.toUtf8()
                                      + R"(","user_id":"0a1b2c3d-0000-4000-8000-000000000003","status":"running"})");
    // The write itself has to succeed; otherwise its absence from the owner's channel would prove
    // nothing.
    QCOMPARE(theirs.status, 201);
    // The owner's own run.
    const TestReply mine =
        rest(m_server, "POST", QStringLiteral("agent_runs"), m_owner,
             QByteArray(R"({"school_id":")") + kSchool.toUtf8()
                 + R"(","user_id":"0a1b2c3d-0000-4000-8000-000000000001","status":"running","steps":[{"label":"x"}]})");
    QCOMPARE(mine.status, 201);
    // The answer is an array of the inserted rows, here with one element.
    const QString runId = mine.json().array().first().toObject().value(QStringLiteral("id")).toString();

    // The first change the owner hears of must be their own run. Had the collaborator's earlier
    // run been delivered, it would come out here and its id would not equal runId.
    const QJsonArray inserted = owner.next(topic, QStringLiteral("postgres_changes"));
    // A change is not the answer to a message from the client, so it has neither join_ref nor ref.
    QVERIFY(inserted.at(0).isNull() && inserted.at(1).isNull());
    const QJsonObject payload = inserted.at(4).toObject();
    QCOMPARE(payload.value(QStringLiteral("ids")).toArray(), QJsonArray{bindingId});
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("type")).toString(), QStringLiteral("INSERT"));
    QCOMPARE(data.value(QStringLiteral("table")).toString(), QStringLiteral("agent_runs"));
    QCOMPARE(data.value(QStringLiteral("record")).toObject().value(QStringLiteral("id")).toString(), runId);
    // The steps arrive as a real JSON array, not as text holding JSON.
    QCOMPARE(data.value(QStringLiteral("record")).toObject().value(QStringLiteral("steps")).toArray().size(), 1);
    QVERIFY(!data.value(QStringLiteral("columns")).toArray().isEmpty());
    // The trailing Z marks the time as UTC.
    QVERIFY(data.value(QStringLiteral("commit_timestamp")).toString().endsWith(QLatin1Char('Z')));

    const TestReply finished =
        rest(m_server, "PATCH", QStringLiteral("agent_runs?id=eq.") + runId, m_owner, R"({"status":"done"})");
    QCOMPARE(finished.status, 200);
    const QJsonObject updated =
        owner.next(topic, QStringLiteral("postgres_changes")).at(4).toObject().value(QStringLiteral("data")).toObject();
    QCOMPARE(updated.value(QStringLiteral("type")).toString(), QStringLiteral("UPDATE"));
    QCOMPARE(updated.value(QStringLiteral("record")).toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("done"));
    // The old row is reduced to its id, even though the update changed the status.
    QCOMPARE(updated.value(QStringLiteral("old_record")).toObject(), QJsonObject({{QStringLiteral("id"), runId}}));

    // Nothing reached the other school's owner, and the owner saw only their own run.
    QVERIFY(!other.anyEvent(QStringLiteral("postgres_changes")));
    QVERIFY(!owner.anyEvent(QStringLiteral("postgres_changes")));
}

void TestDevServerRealtime::deletesCarryTheKeyOnly()
{
    RealtimeClient client;
    QVERIFY(client.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    const QString topic = QStringLiteral("realtime:agent-teammates-desktop-%1-2").arg(kOtherSchool);
    // The insert is limited to the subscriber's own school, but the delete has no filter, so
    // deletes from other schools can match it.
    client.push(
        QStringLiteral("5"), QStringLiteral("5"), topic, QStringLiteral("phx_join"),
        joinPayload(m_other, {change("INSERT", "agent_teammates", QStringLiteral("school_id=eq.") + kOtherSchool),
                              change("DELETE", "agent_teammates")}));
    QVERIFY(!client.next(topic, QStringLiteral("phx_reply")).isEmpty());

    // A teammate of another school is created (not seen) and deleted (seen, as its key only).
    const TestReply created = rest(m_server, "POST", QStringLiteral("agent_teammates"), m_owner,
                                   QByteArray(R"({"school_id":")") + kSchool.toUtf8() + R"(","name":"Temporal"})");
    QCOMPARE(created.status, 201);
    const QString id = created.json().array().first().toObject().value(QStringLiteral("id")).toString();
    // Deletes at once, so an insert and a delete of the same row follow each other on the server.
    QCOMPARE(rest(m_server, "DELETE", QStringLiteral("agent_teammates?id=eq.") + id, m_owner).status, 200);

    // Takes the first change on the channel. It must be the delete, so the insert before it was
    // held back by the school filter.
    const QJsonObject data = client.next(topic, QStringLiteral("postgres_changes"))
                                 .at(4)
                                 .toObject()
                                 .value(QStringLiteral("data"))
                                 .toObject();
    QCOMPARE(data.value(QStringLiteral("type")).toString(), QStringLiteral("DELETE"));
    QCOMPARE(data.value(QStringLiteral("old_record")).toObject(), QJsonObject({{QStringLiteral("id"), id}}));
    // A deleted row has no new state, so the field is missing altogether, not null.
    QVERIFY(!data.contains(QStringLiteral("record")));
}

// The row is created through the web address instead of the REST interface, yet it has to be
// announced in the same way.
void TestDevServerRealtime::teammatesMadeThroughTheWebApiAreAnnounced()
{
    RealtimeClient client;
    QVERIFY(client.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    const QString topic = QStringLiteral("realtime:agent-teammates-desktop-%1-3").arg(kSchool);
    client.push(QStringLiteral("6"), QStringLiteral("6"), topic, QStringLiteral("phx_join"),
                joinPayload(m_owner, {change("*", "agent_teammates", QStringLiteral("school_id=eq.") + kSchool)}));
    QVERIFY(!client.next(topic, QStringLiteral("phx_reply")).isEmpty());

    const TestReply created =
        m_http.send("POST", QUrl(m_server.webUrl().toString() + QStringLiteral("/api/mobile/agent/teammates")),
                    {{"Authorization", "Bearer " + m_owner}, {"Content-Type", "application/json"}},
                    R"({"slug":"eventos","name":"Campus","color":"teal"})");
    // Prints the server's answer if the request fails, which a plain comparison of the status
    // would not.
    QVERIFY2(created.status == 200, created.body.constData());
    const QJsonObject teammate = created.json().object().value(QStringLiteral("teammate")).toObject();
    const QJsonObject data = client.next(topic, QStringLiteral("postgres_changes"))
                                 .at(4)
                                 .toObject()
                                 .value(QStringLiteral("data"))
                                 .toObject();
    QCOMPARE(data.value(QStringLiteral("type")).toString(), QStringLiteral("INSERT"));
    // The announced record equals the object the web API returned, field for field.
    QCOMPARE(data.value(QStringLiteral("record")).toObject(), teammate);
}

void TestDevServerRealtime::heartbeatsAndSecondChannel()
{
    RealtimeClient client;
    QVERIFY(client.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    // Heartbeats belong to the connection and not to a channel, so they use the reserved topic
    // "phoenix" and a null join_ref.
    client.push(QJsonValue::Null, QStringLiteral("1"), QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    const QJsonArray beat = client.next(QStringLiteral("phoenix"), QStringLiteral("phx_reply"));
    QCOMPARE(beat.at(1).toString(), QStringLiteral("1"));
    QCOMPARE(beat.at(4).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));

    const QString runs = QStringLiteral("realtime:runs");
    const QString mates = QStringLiteral("realtime:mates");
    // Two channels share one socket and are told apart by topic alone.
    client.push(QStringLiteral("2"), QStringLiteral("2"), runs, QStringLiteral("phx_join"),
                joinPayload(m_owner, {change("*", "agent_runs", QStringLiteral("school_id=eq.") + kSchool)}));
    client.push(QStringLiteral("3"), QStringLiteral("3"), mates, QStringLiteral("phx_join"),
                joinPayload(m_owner, {change("UPDATE", "agent_teammates", QStringLiteral("school_id=eq.") + kSchool)}));
    // The replies are taken in the order of the joins, since waiting for the second first would
    // throw the first one away.
    QVERIFY(!client.next(runs, QStringLiteral("phx_reply")).isEmpty());
    QVERIFY(!client.next(mates, QStringLiteral("phx_reply")).isEmpty());

    // Heartbeats still get answers while channels are open; ref 4 shows that this is not the
    // earlier reply.
    client.push(QJsonValue::Null, QStringLiteral("4"), QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QCOMPARE(client.next(QStringLiteral("phoenix"), QStringLiteral("phx_reply")).at(1).toString(), QStringLiteral("4"));

    // Ids are looked up by name, so the test depends on a teammate called Coach in the "demo"
    // data.
    const QString coach = rest(m_server, "GET", QStringLiteral("agent_teammates?select=id&name=eq.Coach"), m_owner)
                              .json()
                              .array()
                              .first()
                              .toObject()
                              .value(QStringLiteral("id"))
                              .toString();
    QCOMPARE(
        rest(m_server, "PATCH", QStringLiteral("agent_teammates?id=eq.") + coach, m_owner, R"({"pin_order":3})").status,
        200);
    // The update is expected on the teammates channel; the other channel watches a different
    // table.
    const QJsonArray event = client.next(mates, QStringLiteral("postgres_changes"));
    QCOMPARE(event.at(4)
                 .toObject()
                 .value(QStringLiteral("data"))
                 .toObject()
                 .value(QStringLiteral("record"))
                 .toObject()
                 .value(QStringLiteral("pin_order"))
                 .toInt(),
             3);

    // After leaving, the channel hears nothing more.
    client.push(QStringLiteral("3"), QStringLiteral("5"), mates, QStringLiteral("phx_leave"), {});
    // The leave keeps the join_ref of its join, 3, but has a ref of its own, and the reply repeats
    // that 5.
    QCOMPARE(client.next(mates, QStringLiteral("phx_reply")).at(1).toString(), QStringLiteral("5"));
    // Clears the value set above, which also undoes this test's change to the shared data.
    QCOMPARE(rest(m_server, "PATCH", QStringLiteral("agent_teammates?id=eq.") + coach, m_owner, R"({"pin_order":null})")
                 .status,
             200);
    client.push(QJsonValue::Null, QStringLiteral("6"), QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
    QVERIFY(!client.next(QStringLiteral("phoenix"), QStringLiteral("phx_reply")).isEmpty());
    QVERIFY(!client.anyEvent(QStringLiteral("postgres_changes")));
}

// Uses its own server because tokens there run out after a very short time, which would spoil the
// long-lived tokens of the other tests.
void TestDevServerRealtime::expiredTokenClosesTheChannel()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("2")}));
    const QByteArray token = signIn(server, QStringLiteral("direccion@lasencinas.es"));
    RealtimeClient client;
    QVERIFY(client.open(server, server.anonKey(), QStringLiteral("2.0.0")));
    const QString topic = QStringLiteral("realtime:short");
    client.push(QStringLiteral("1"), QStringLiteral("1"), topic, QStringLiteral("phx_join"),
                joinPayload(token, {change("*", "agent_runs")}));
    // The token must still be valid at this point, or the later close would have nothing to close.
    QCOMPARE(
        client.next(topic, QStringLiteral("phx_reply")).at(4).toObject().value(QStringLiteral("status")).toString(),
        QStringLiteral("ok"));
    // Waits up to 15 seconds instead of the usual 10. The client sends nothing here, so the close
    // has to come from the server on its own.
    const QJsonArray closed = client.next(topic, QStringLiteral("phx_close"), 15000);
    QCOMPARE(closed.at(2).toString(), topic);

    // Joining with the expired token is refused.
    client.push(QStringLiteral("2"), QStringLiteral("2"), topic, QStringLiteral("phx_join"),
                joinPayload(token, {change("*", "agent_runs")}));
    // The close was taken first, so by now the token has certainly run out. The refusal is an
    // ordinary reply with an error status, and the socket stays usable.
    const QJsonObject refused = client.next(topic, QStringLiteral("phx_reply")).at(4).toObject();
    QCOMPARE(refused.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QVERIFY(refused.value(QStringLiteral("response"))
                .toObject()
                .value(QStringLiteral("reason"))
                .toString()
                .startsWith(QStringLiteral("InvalidJWTToken")));
}

// A replacement that starts with an exclamation mark is a suffix for a fresh token; other text is
// sent as it is.
void TestDevServerRealtime::tokenUpdates_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("replacement"); // empty: a fresh token
    QTest::newRow("a fresh token keeps the channel") << true << QByteArray();
    QTest::newRow("a bad token closes it") << false << QByteArray("not-a-jwt");
    QTest::newRow("characters after the signature close it") << false << QByteArray("!!");
}

void TestDevServerRealtime::tokenUpdates()
{
    QFETCH(bool, valid);
    QFETCH(QByteArray, replacement);
    RealtimeClient client;
    QVERIFY(client.open(m_server, m_server.anonKey(), QStringLiteral("2.0.0")));
    const QString topic = QStringLiteral("realtime:tokens");
    client.push(QStringLiteral("1"), QStringLiteral("1"), topic, QStringLiteral("phx_join"),
                joinPayload(m_owner, {change("UPDATE", "agent_teammates", QStringLiteral("school_id=eq.") + kSchool)}));
    QVERIFY(!client.next(topic, QStringLiteral("phx_reply")).isEmpty());
    // This first system message has to be taken here. Otherwise the failing rows would later
    // mistake it for the answer to their token.
    QCOMPARE(client.next(topic, QStringLiteral("system")).at(4).toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("ok"));

    // Same account as m_owner, so the channel's rights don't change with the new token.
    const QByteArray fresh = signIn(m_server, QStringLiteral("direccion@lasencinas.es"));
    // An empty replacement sends the fresh token, "!!" sends the fresh token with "!!" behind it,
    // and "not-a-jwt" goes out alone.
    client.push(QStringLiteral("1"), QStringLiteral("2"), topic, QStringLiteral("access_token"),
                {{QStringLiteral("access_token"), QString::fromLatin1(replacement.startsWith('!') ? fresh + replacement
                                                                      : replacement.isEmpty()     ? fresh
                                                                                                  : replacement)}});
    if (!valid) {
        // The error message comes before the close, and next() would drop it if the close were
        // awaited first.
        const QJsonArray system = client.next(topic, QStringLiteral("system"));
        QCOMPARE(system.at(4).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QVERIFY(!client.next(topic, QStringLiteral("phx_close")).isEmpty());
        return;
    }
    // Nothing is awaited as a reply to a good token, so the proof is that a change made afterwards
    // still reaches the channel.
    const QString coach = rest(m_server, "GET", QStringLiteral("agent_teammates?select=id&name=eq.Coach"), m_owner)
                              .json()
                              .array()
                              .first()
                              .toObject()
                              .value(QStringLiteral("id"))
                              .toString();
    QCOMPARE(
        rest(m_server, "PATCH", QStringLiteral("agent_teammates?id=eq.") + coach, m_owner, R"({"emoji":"⛳"})").status,
        200);
    QVERIFY(!client.next(topic, QStringLiteral("postgres_changes")).isEmpty());
    QVERIFY(!client.anyEvent(QStringLiteral("phx_close")));
}

void TestDevServerRealtime::upgradeNeedsAKey()
{
    // Tries no key, text that is no token, and the real key with characters added; the last one
    // fails if the server ignores what follows the signature.
    for (const QByteArray& key : {QByteArray(), QByteArray("not-a-jwt"), m_server.anonKey() + "!!"}) {
        QWebSocket socket;
        // The name error is both a getter and a signal in QWebSocket, so the overload has to be
        // picked by its argument.
        QSignalSpy errors(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=2.0.0")
                             .arg(m_server.backendPort())
                             .arg(QString::fromLatin1(key))));
        // Any outcome ends the wait, including an unwanted connection, so a wrongly accepted key
        // fails at the next check and not through a timeout.
        QTRY_VERIFY(!errors.isEmpty() || !connected.isEmpty() || socket.state() == QAbstractSocket::UnconnectedState);
        QVERIFY(connected.isEmpty());
    }
}

// A console application object provides the event loop that the sockets and qWaitFor need.
QTEST_GUILESS_MAIN(TestDevServerRealtime)
#include "tst_devserver_realtime.moc"
