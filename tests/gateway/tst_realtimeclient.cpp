/*
 * Drives the realtime feed end to end: rows are changed over REST on a development server, and the
 * cases wait for the matching callbacks to arrive through the websocket. One server process is
 * shared by the cases, while the backend, realtime and subscription objects are rebuilt around
 * each of them, so rows changed in one case can still be seen by the next. Two cases need no
 * server data: one converts a record directly, the other talks to a scripted websocket server
 * inside the test. Waiting goes through the QTRY macros, which keep the event loop running so that
 * socket traffic can be delivered.
 */
#include "awaittask.h"
#include "backendclient.h"
#include "detacheddesktopbridge.h"
#include "devserverprocess.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "realtimeclient.h"
#include "realtimesubscriptions.h"
#include "testhttp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace tolvin;

static const QString kSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
static const QString kOtherSchool = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004");
// The same id serves as school and as owner, so a filter that mixed up the two columns would not
// show with this value alone; kCollaborator is the user that differs.
static const QString kOwner = kSchool;
static const QString kCollaborator = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000003");

// The realtime feed as the workspace uses it, against a real development server.
class TestRealtimeClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void runsOfOtherUsersNeverArrive();
    void deletesOfAnotherSchoolArrive();
    void teammateChannelsAreNumbered();
    void reconnectsAndSubscribesAgain();
    void rejoinsWithATokenRenewedAfterItLapsed();
    void noCallbackAfterUnsubscribe();
    void stringValuesAreTyped();
    void silentServerIsLeftAndTokensArePushed();

private:
    // Sends a REST request through the server helper and not through BackendClient, so the change
    // reaches the client under test only by way of the feed. Only the body comes back: a refused
    // request shows up later, as an event that never arrives or an empty array.
    QByteArray service(const QByteArray& method, const QString& target, const QByteArray& body = {});
    bool startServer(const QStringList& extraArguments = {});
    void makeClients();

    QTemporaryDir m_dir;
    // Zero until initTestCase() picks a port; later starts reuse it, which keeps the URL held by
    // existing clients valid.
    quint16 m_port = 0;
    // Declared before the clients, and members are destroyed in reverse order, so the process
    // outlives whatever is still connected to it.
    std::unique_ptr<DevServerProcess> m_server;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<DetachedDesktopBridge> m_bridge;
    std::unique_ptr<ImpersonationStore> m_impersonation;
    std::unique_ptr<BackendClient> m_backend;
    std::unique_ptr<RealtimeClient> m_realtime;
    std::unique_ptr<RealtimeSubscriptions> m_subscriptions;
};

bool TestRealtimeClient::startServer(const QStringList& extraArguments)
{
    // Replaces the previous process object, so a running server has to be stopped first: both
    // would want the same port. Extra arguments follow the port option.
    m_server = std::make_unique<DevServerProcess>();
    return m_server->start(QStringLiteral("demo"),
                           QStringList{QStringLiteral("--backend-port"), QString::number(m_port)} + extraArguments);
}

void TestRealtimeClient::initTestCase()
{
    // A port of our own, so that a restarted server comes back where the client looks for it.
    QTcpServer probe;
    // Port 0 lets the system choose a free one. The probe has to be closed before the server
    // starts, or the port would still be taken.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    m_port = probe.serverPort();
    probe.close();
    QVERIFY(startServer());
    m_storage = std::make_unique<LocalStorage>(m_dir.filePath(QStringLiteral("storage.json")));
    m_bridge = std::make_unique<DetachedDesktopBridge>(*m_storage);
    m_impersonation = std::make_unique<ImpersonationStore>(*m_bridge);
}

void TestRealtimeClient::init()
{
    makeClients();
}

void TestRealtimeClient::makeClients()
{
    // The address and key are read from the running server, so startServer() must have succeeded
    // before this is called.
    AppSettings settings;
    settings.backendUrl = m_server->backendUrl();
    settings.backendAnonKey = QString::fromLatin1(m_server->anonKey());
    m_backend = std::make_unique<BackendClient>(settings, m_network, *m_bridge, *m_impersonation,
                                                BackendClient::Options{{}, 30000});
    // Sign-in is awaited before the realtime client is built, so channels are joined with a
    // session already in place.
    awaitTask(
        m_backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
    m_realtime = std::make_unique<RealtimeClient>(*m_backend, RealtimeClient::Options{25000, {100, 200, 400}});
    m_subscriptions = std::make_unique<RealtimeSubscriptions>(*m_realtime);
}

void TestRealtimeClient::cleanup()
{
    // Torn down from the top: the subscriptions were built on the realtime client, and that on the
    // backend. Resetting an empty pointer does nothing, so a case may call this itself and the
    // framework can call it again afterwards.
    m_subscriptions.reset();
    m_realtime.reset();
    m_backend.reset();
}

QByteArray TestRealtimeClient::service(const QByteArray& method, const QString& target, const QByteArray& body)
{
    return m_server->serviceRest(m_http, method, target, body).body;
}

void TestRealtimeClient::runsOfOtherUsersNeverArrive()
{
    QList<AgentRun> upserts;
    QStringList deletes;
    m_subscriptions->subscribeRuns(
        kSchool, kOwner, [&upserts](const AgentRun& run) { upserts.append(run); },
        [&deletes](const QString& id) { deletes.append(id); });
    // The runs subscription is given no ready callback, so a teammates subscription made after it
    // serves as the signal that the feed is up. Inserting rows earlier could lose their events.
    bool subscribed = false;
    m_subscriptions->subscribeTeammates(kSchool, {}, [&subscribed] { subscribed = true; });
    QTRY_VERIFY(subscribed);

    // The other user's run goes in first. Once the owner's later run has arrived, a leaked event
    // for this one would already have changed the count or the first id.
    service("POST", QStringLiteral("agent_runs"),
            QJsonDocument(QJsonObject{{QStringLiteral("school_id"), kSchool},
                                      {QStringLiteral("user_id"), kCollaborator},
                                      {QStringLiteral("status"), QStringLiteral("running")}})
                .toJson());
    const QJsonArray mine =
        QJsonDocument::fromJson(
            service("POST", QStringLiteral("agent_runs"),
                    QJsonDocument(QJsonObject{{QStringLiteral("school_id"), kSchool},
                                              {QStringLiteral("user_id"), kOwner},
                                              {QStringLiteral("status"), QStringLiteral("running")},
                                              {QStringLiteral("partial_text"), QStringLiteral("Pensando…")}})
                        .toJson()))
            .array();
    const QString id = mine.first().toObject().value(QStringLiteral("id")).toString();
    QTRY_COMPARE(upserts.size(), 1);
    QCOMPARE(upserts.first().id, id);
    QCOMPARE(upserts.first().partialText, QStringLiteral("Pensando…"));
    QVERIFY(upserts.first().isOpen());

    service("DELETE", QStringLiteral("agent_runs?id=eq.") + id);
    // The delete callback gets just the id. The upsert count is checked again afterwards, which
    // would catch a late leak or a delete reported as an upsert too.
    QTRY_COMPARE(deletes, QStringList{id});
    QCOMPARE(upserts.size(), 1);
}

void TestRealtimeClient::deletesOfAnotherSchoolArrive()
{
    QList<TeammateChange> changes;
    bool subscribed = false;
    // The subscription names kSchool, yet the delete below is for a row of kOtherSchool and is
    // still expected. A listener can therefore be handed ids it has never seen.
    m_subscriptions->subscribeTeammates(
        kSchool, [&changes](const TeammateChange& c) { changes.append(c); }, [&subscribed] { subscribed = true; });
    QTRY_VERIFY(subscribed);
    const QJsonArray theirs =
        QJsonDocument::fromJson(
            service("GET", QStringLiteral("agent_teammates?select=id&school_id=eq.") + kOtherSchool))
            .array();
    const QString id = theirs.first().toObject().value(QStringLiteral("id")).toString();
    service("DELETE", QStringLiteral("agent_teammates?id=eq.") + id);
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.first().kind, TeammateChange::Kind::Delete);
    QCOMPARE(changes.first().id, id);

    // A change of our own school: an upsert, with its active flag.
    const QJsonArray ours =
        QJsonDocument::fromJson(service("GET", QStringLiteral("agent_teammates?select=id&name=eq.Coach"))).array();
    service("PATCH",
            QStringLiteral("agent_teammates?id=eq.") + ours.first().toObject().value(QStringLiteral("id")).toString(),
            R"({"is_active":false})");
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(changes.last().kind, TeammateChange::Kind::Upsert);
    QCOMPARE(changes.last().active, false);
    // Puts the flag back, because the server and its rows are shared with the cases that follow.
    service("PATCH",
            QStringLiteral("agent_teammates?id=eq.") + ours.first().toObject().value(QStringLiteral("id")).toString(),
            R"({"is_active":true})");
}

void TestRealtimeClient::teammateChannelsAreNumbered()
{
    // The number counts subscriptions and not schools: the second call gets 2 although its school
    // is new. Earlier cases subscribed to teammates as well, so starting at 1 relies on the fresh
    // object made by init().
    const auto first = m_subscriptions->subscribeTeammates(kSchool, {}, {});
    const auto second = m_subscriptions->subscribeTeammates(kOtherSchool, {}, {});
    QCOMPARE(first.channel, QStringLiteral("agent-teammates-desktop-%1-1").arg(kSchool));
    QCOMPARE(second.channel, QStringLiteral("agent-teammates-desktop-%1-2").arg(kOtherSchool));
    // The runs channel has no number, so its name depends on the school alone.
    QCOMPARE(m_subscriptions->subscribeRuns(kSchool, kOwner, {}, {}).channel,
             QStringLiteral("agent-runs-desktop-") + kSchool);
}

void TestRealtimeClient::reconnectsAndSubscribesAgain()
{
    int subscribed = 0;
    m_subscriptions->subscribeTeammates(kSchool, {}, [&subscribed] { ++subscribed; });
    QTRY_COMPARE(subscribed, 1);
    // The server goes away and comes back on the same port.
    m_server->stop();
    // The drop has to be noticed before the restart; otherwise the old connection could still
    // count as connected.
    QTRY_VERIFY(!m_realtime->isConnected());
    QVERIFY(startServer());
    // The clients are not rebuilt, so the second confirmation can come only from the client
    // reconnecting by itself. The longer limit leaves room for its retry delays.
    QTRY_COMPARE_WITH_TIMEOUT(subscribed, 2, 15000);
    QVERIFY(m_realtime->isConnected());
}

// An outage longer than the access token's life: the join after it would carry a lapsed token and
// be refused. The token is renewed first, so the channel is subscribed again (and so read again).
void TestRealtimeClient::rejoinsWithATokenRenewedAfterItLapsed()
{
    // A server that keeps its data (and so its refresh tokens) across a restart, with short tokens.
    cleanup();
    m_server->stop();
    const QStringList shortTokens{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("rejoin.sqlite")),
                                  QStringLiteral("--access-token-ttl"), QStringLiteral("3")};
    QVERIFY(startServer(shortTokens));
    makeClients();
    int subscribed = 0;
    m_subscriptions->subscribeTeammates(kSchool, {}, [&subscribed] { ++subscribed; });
    QTRY_COMPARE(subscribed, 1);

    m_server->stop();
    QTRY_VERIFY(!m_realtime->isConnected());
    // With the server down no renewal can succeed, so the cached expiry stands still. It is in
    // whole seconds and the comparison is strict: a token issued at 100 with a life of 3 expires
    // at 103, and the wait ends once the clock reads 104.
    QTRY_VERIFY_WITH_TIMEOUT(m_backend->cachedSession()->expiresAt < QDateTime::currentSecsSinceEpoch(), 10000);
    // The same arguments, and so the same database file, let the restarted server recognise the
    // refresh token it handed out earlier.
    QVERIFY(startServer(shortTokens));
    QTRY_COMPARE_WITH_TIMEOUT(subscribed, 2, 15000);

    // The next cases get the usual server back.
    cleanup();
    m_server->stop();
    QVERIFY(startServer());
    makeClients();
}

void TestRealtimeClient::noCallbackAfterUnsubscribe()
{
    int heard = 0;
    bool subscribed = false;
    // The returned handle is kept because it is the means of unsubscribing; the cases that ignore
    // it stay subscribed until cleanup().
    const auto gone = m_subscriptions->subscribeTeammates(
        kSchool, [&heard](const TeammateChange&) { ++heard; }, [&subscribed] { subscribed = true; });
    QTRY_VERIFY(subscribed);
    gone.unsubscribe();

    // Another channel on the same socket hears the change: by then the first would have too.
    QList<TeammateChange> witness;
    bool ready = false;
    m_subscriptions->subscribeTeammates(
        kSchool, [&witness](const TeammateChange& c) { witness.append(c); }, [&ready] { ready = true; });
    QTRY_VERIFY(ready);
    const QJsonArray ours =
        QJsonDocument::fromJson(service("GET", QStringLiteral("agent_teammates?select=id&name=eq.Cobros"))).array();
    service("PATCH",
            QStringLiteral("agent_teammates?id=eq.") + ours.first().toObject().value(QStringLiteral("id")).toString(),
            R"({"emoji":"💰"})");
    QTRY_COMPARE(witness.size(), 1);
    QCOMPARE(heard, 0);
    gone.unsubscribe(); // twice is harmless
}

void TestRealtimeClient::stringValuesAreTyped()
{
    const QJsonArray columns{QJsonObject{{QStringLiteral("name"), QStringLiteral("is_active")},
                                         {QStringLiteral("type"), QStringLiteral("bool")}},
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("pin_order")},
                                         {QStringLiteral("type"), QStringLiteral("int4")}},
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("steps")},
                                         {QStringLiteral("type"), QStringLiteral("jsonb")}},
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("name")},
                                         {QStringLiteral("type"), QStringLiteral("text")}}};
    // Each string is converted by its column's declared type and not by its looks: "f" becomes
    // false and "3" a number, while "123" stays text because its column is text.
    const QJsonObject typed = RealtimeClient::typedRecord({{QStringLiteral("is_active"), QStringLiteral("f")},
                                                           {QStringLiteral("pin_order"), QStringLiteral("3")},
                                                           {QStringLiteral("steps"), QStringLiteral(R"([{"a":1}])")},
                                                           {QStringLiteral("name"), QStringLiteral("123")}},
                                                          columns);
    QCOMPARE(typed.value(QStringLiteral("is_active")), QJsonValue(false));
    // toInt() gives 0 for a value that is still a string, and toArray() gives an empty array, so
    // these checks fail if the conversion did not happen.
    QCOMPARE(typed.value(QStringLiteral("pin_order")).toInt(), 3);
    QCOMPARE(typed.value(QStringLiteral("steps")).toArray().size(), 1);
    QCOMPARE(typed.value(QStringLiteral("name")), QJsonValue(QStringLiteral("123")));
}

void TestRealtimeClient::silentServerIsLeftAndTokensArePushed()
{
    // A feed that joins channels but never answers a heartbeat.
    QWebSocketServer server(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QList<QJsonArray> frames;
    // Sockets of abandoned connections stay in this list until the end of the case.
    QList<QWebSocket*> sockets;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket* socket = server.nextPendingConnection();
        sockets.append(socket);
        ++connections;
        connect(socket, &QWebSocket::textMessageReceived, socket, [socket, &frames](const QString& text) {
            // A frame is an array of five: join reference, message reference, topic, event and
            // payload.
            const QJsonArray frame = QJsonDocument::fromJson(text.toUtf8()).array();
            frames.append(frame);
            // Everything but a join is recorded and left unanswered, heartbeats included; that is
            // what makes this server silent.
            if (frame.at(3).toString() != QLatin1String("phx_join"))
                return;
            // The reply repeats each requested change with an id added. Here one change is
            // requested, so the list has one entry with id 7.
            QJsonArray bound;
            for (const QJsonValue& change : frame.at(4)
                                                .toObject()
                                                .value(QStringLiteral("config"))
                                                .toObject()
                                                .value(QStringLiteral("postgres_changes"))
                                                .toArray()) {
                QJsonObject entry = change.toObject();
                entry.insert(QStringLiteral("id"), 7);
                bound.append(entry);
            }
            // The first three elements are sent back unchanged, so the client can match the reply
            // to its join.
            socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonArray{frame.at(0), frame.at(1), frame.at(2), QStringLiteral("phx_reply"),
                                         QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                     {QStringLiteral("response"),
                                                      QJsonObject{{QStringLiteral("postgres_changes"), bound}}}}})
                    .toJson(QJsonDocument::Compact)));
        });
    });
    AppSettings settings;
    settings.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    settings.backendAnonKey = QStringLiteral("anon-key");
    BackendClient backend(settings, m_network, *m_bridge, *m_impersonation, BackendClient::Options{{}, 30000});
    // Much smaller values than makeClients() uses, so that missed heartbeats and the reconnect fit
    // within the waits below.
    RealtimeClient realtime(backend, RealtimeClient::Options{150, {50}});
    int subscribed = 0;
    realtime.subscribe(
        QStringLiteral("feed"), {{QStringLiteral("*"), QStringLiteral("agent_runs"), QString(), {}}},
        [&subscribed](const QString& status) { subscribed += status == QLatin1String("SUBSCRIBED") ? 1 : 0; });
    QTRY_COMPARE(subscribed, 1);
    // Nobody signs in on this backend, so the join carries the anon key as its access token.
    QCOMPARE(frames.first().at(4).toObject().value(QStringLiteral("access_token")).toString(),
             QStringLiteral("anon-key"));

    // A refreshed session is pushed to the joined channel.
    Q_EMIT backend.authStateChanged(QStringLiteral("TOKEN_REFRESHED"));
    QTRY_VERIFY(std::any_of(frames.cbegin(), frames.cend(), [](const QJsonArray& f) {
        return f.at(3).toString() == QLatin1String("access_token")
               && f.at(2).toString() == QLatin1String("realtime:feed");
    }));

    // Unanswered heartbeats: the client gives the connection up, reconnects and joins again.
    QTRY_VERIFY_WITH_TIMEOUT(connections >= 2, 10000);
    QTRY_COMPARE(subscribed, 2);
    // The sockets are children of the server; deleting them while it is still alive detaches them,
    // so its destructor does not delete them again.
    qDeleteAll(sockets);
}

// Runs with a core application only, which provides the event loop without a display. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRealtimeClient)
#include "tst_realtimeclient.moc"
