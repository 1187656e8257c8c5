/*
 * Runs the backend client against a development server process, or against a small in-process
 * server where a test must see the requests or choose the answers. The client keeps its session in
 * the keyring and notes its storage key in a marker file; impersonation records lie in the same
 * keyring under their own account. initTestCase() has to come first, since it starts the keyring
 * and builds the bridge the clients share. Because the keyring outlives a single test, tests that
 * store something sign out or clear it before they end. Impersonation ages by m_now, a clock the
 * tests can move.
 */
#include "awaittask.h"
#include "backendclient.h"
#include "devserverprocess.h"
#include "httpserver.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "nativecommands.h"
#include "nativedesktopbridge.h"
#include "restquery.h"
#include "testhttp.h"
#include "testkeyring.h"
#include "webapiclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tolvin;
using namespace tolvin::devserver;

// The backend client against a real development server, with its session in a real keyring on a
// bus of the test's own.
class TestBackendClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void signInErrorsKeepTheServiceWording();
    void sessionSurvivesANewClient();
    void refreshesOnItsOwnBeforeExpiry();
    void refreshesOnDemandWhenNearlyExpired();
    void deadRefreshTokenSignsOut();
    void refreshAnsweredAfterTheSessionEndedIsDropped_data();
    void refreshAnsweredAfterTheSessionEndedIsDropped();
    void signOutRemovesTheStoredSession();
    void sessionFromTokens();
    void signUpAndPasswordReset();
    void impersonationRecords_data();
    void impersonationRecords();
    void impersonationExpiresWithoutAnyCall();
    void requestsCarryTheRightBearer();
    void webApiCalls_data();
    void webApiCalls();

private:
    // The server must already be started, because its addresses and key are read here. tickMs is
    // how often the client looks at whether its token needs a refresh.
    std::unique_ptr<BackendClient> client(DevServerProcess& server, int tickMs = 30000);

    // Declared first and so destroyed last, after the storage and commands that work inside this
    // folder.
    QTemporaryDir m_home;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<shell::NativeCommands> m_commands;
    std::unique_ptr<shell::NativeDesktopBridge> m_bridge;
    // Holds a reference to the bridge, so it is declared after it and goes away before it.
    std::unique_ptr<ImpersonationStore> m_impersonation;
    QNetworkAccessManager m_network;
    TestHttp m_http;
    // Milliseconds since the epoch. The impersonation store reads it through a callback, so a test
    // ages a record by adding to it instead of waiting.
    qint64 m_now = 0;
    QString m_marker;
};

// Qt Test runs this once before the tests, and a failed check here keeps them all from running.
// The bus is checked first because the keyring is reached over it.
void TestBackendClient::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus (run under dbus-run-session)");
    QVERIFY(startTestKeyring(m_home.path()));
    m_storage = std::make_unique<LocalStorage>(m_home.filePath(QStringLiteral("local-storage.json")));
    m_commands = std::make_unique<shell::NativeCommands>(m_home.path());
    shell::NativeDesktopBridge::Parts parts;
    // Parts takes plain pointers; the commands and the network manager stay owned by this object.
    parts.commands = m_commands.get();
    parts.network = &m_network;
    m_bridge = std::make_unique<shell::NativeDesktopBridge>(*m_storage, parts);
    m_marker = m_home.filePath(QStringLiteral("data/com.tolvin.agents/session.json"));
}

// Runs before each test and each data row. The new store starts with nothing in memory, and its
// clock starts at the real time. The callback captures this object, not the value, so later
// changes to m_now reach the store.
void TestBackendClient::init()
{
    m_now = QDateTime::currentMSecsSinceEpoch();
    m_impersonation = std::make_unique<ImpersonationStore>(*m_bridge, [this] { return m_now; });
}

std::unique_ptr<BackendClient> TestBackendClient::client(DevServerProcess& server, int tickMs)
{
    AppSettings settings;
    settings.backendUrl = server.backendUrl();
    settings.backendAnonKey = QString::fromLatin1(server.anonKey());
    settings.webApiUrl = server.webUrl();
    // Each call makes a client with no session in memory, but with the same keyring and marker
    // file as the one before. That is how the tests imitate a restart of the application.
    return std::make_unique<BackendClient>(settings, m_network, *m_bridge, *m_impersonation,
                                           BackendClient::Options{m_marker, tickMs});
}

void TestBackendClient::signInErrorsKeepTheServiceWording()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    auto backend = client(server);
    // Status, code and message must arrive just as the auth service worded them, so the text is
    // compared literally.
    try {
        awaitTask(backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), QStringLiteral("mala")));
        QFAIL("signed in with a wrong password");
    } catch (const BackendError& error) {
        QCOMPARE(error.status(), 400);
        QCOMPARE(error.code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(error.message(), QStringLiteral("Invalid login credentials"));
    }
    // The failed attempt must not leave a session behind, neither in this client nor from an
    // earlier one.
    QCOMPARE(awaitTask(backend->session()), std::nullopt);
}

void TestBackendClient::sessionSurvivesANewClient()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    // Kept outside the block because the first client is destroyed at its end. What the second one
    // knows can then come only from storage.
    QString accessToken;
    {
        auto backend = client(server);
        QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
        const Session session = awaitTask(
            backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
        QCOMPARE(session.userId(), server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString());
        QCOMPARE(events.last().first().toString(), QStringLiteral("SIGNED_IN"));
        accessToken = session.accessToken;
    }
    // Nothing secret is written to the plain file.
    QFile marker(m_marker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray noted = marker.readAll();
    QVERIFY(noted.contains("sb-127-auth-token"));
    QVERIFY(!noted.contains(accessToken.toUtf8()));
    // Masks out the two read bits and expects none of them set: neither the group nor others may
    // read the file.
    QCOMPARE(marker.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    auto again = client(server);
    const std::optional<Session> restored = awaitTask(again->session());
    QVERIFY(restored);
    // The same access token shows that the session was restored as it was, not replaced by a
    // refresh.
    QCOMPARE(restored->accessToken, accessToken);
    const RestResult teammates =
        awaitTask(again->execute(RestQuery::from(QStringLiteral("school")).select(QStringLiteral("school_id"))));
    QCOMPARE(teammates.status, 200);
    // Empties the shared keyring, or the next client made in another test would restore this
    // session.
    awaitTask(again->signOut());
}

void TestBackendClient::refreshesOnItsOwnBeforeExpiry()
{
    DevServerProcess server;
    // 121 seconds is one more than the two-minute mark. The token is not due at sign-in but falls
    // under the mark about a second later.
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("121")}));
    // A tick of 100 ms lets the refresh follow soon after, well within the ten seconds allowed
    // below. The usual 30 seconds would miss that.
    auto backend = client(server, 100);
    const Session first = awaitTask(
        backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
    // Spying starts after the sign-in, so the first event recorded is the refresh and not
    // SIGNED_IN.
    QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
    // Under two minutes left: the ticker refreshes without being asked.
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QCOMPARE(events.first().first().toString(), QStringLiteral("TOKEN_REFRESHED"));
    // A refresh replaces the refresh token too, so a different one proves that the new session was
    // taken over and not just announced.
    QVERIFY(backend->cachedSession()->refreshToken != first.refreshToken);
    awaitTask(backend->signOut());
}

void TestBackendClient::refreshesOnDemandWhenNearlyExpired()
{
    DevServerProcess server;
    // With 60 seconds to live a token is under the two-minute mark from the moment it is issued,
    // so asking for the session has to refresh it first.
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("60")}));
    auto backend = client(server);
    const Session first = awaitTask(
        backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
    QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
    const std::optional<Session> current = awaitTask(backend->session());
    QVERIFY(current);
    QVERIFY(current->refreshToken != first.refreshToken);
    QCOMPARE(events.first().first().toString(), QStringLiteral("TOKEN_REFRESHED"));
    awaitTask(backend->signOut());
}

void TestBackendClient::deadRefreshTokenSignsOut()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("60")}));
    auto backend = client(server);
    const Session session = awaitTask(
        backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
    // Another device signs the user out everywhere.
    QCOMPARE(m_http
                 .send("POST", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/logout?scope=global")),
                       {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + session.accessToken.toUtf8()}})
                 .status,
             204);
    // The global logout went over plain HTTP, so the client still holds its session and has sent
    // no event about it.
    QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
    // The short lifetime forces a refresh, which the server refuses. That must end in a missing
    // session, not in an exception for the caller.
    QCOMPARE(awaitTask(backend->session()), std::nullopt);
    QCOMPARE(events.last().first().toString(), QStringLiteral("SIGNED_OUT"));
    // Nothing is left to restore.
    auto again = client(server);
    QCOMPARE(awaitTask(again->session()), std::nullopt);
    // Looks into the keyring directly, so a secret left behind would show even if a new client
    // took no notice of it.
    QCOMPARE(awaitTask(m_commands->credentialGet(backend->storageKey())), std::nullopt);
}

void TestBackendClient::refreshAnsweredAfterTheSessionEndedIsDropped_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("signed out") << false;
    QTest::newRow("signed in again") << true;
}

// A refresh already out when the user signs out (or in again) answers later: its session is not
// stored, nor its ticker started, so the next start does not bring back what the user ended.
void TestBackendClient::refreshAnsweredAfterTheSessionEndedIsDropped()
{
    QFETCH(bool, signInAgain);
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("60")}));
    auto backend = client(server);
    const QString email = QStringLiteral("direccion@lasencinas.es");
    awaitTask(backend->signInWithPassword(email, DevServerProcess::kDemoPassword));
    // hold() makes the server keep back an answer for this path and returns how many are waiting:
    // 0 now, 1 once the refresh has arrived, 0 after the release. The second sign-in uses the same
    // path and still has to be answered meanwhile.
    QCOMPARE(server.hold(m_http, {{QStringLiteral("path"), QStringLiteral("/auth/v1/token")}}), 0);
    QSignalSpy refreshed(backend.get(), &BackendClient::refreshFinished);
    // Nearly expired: asking for the session refreshes it, and the answer is held.
    QCoro::Task<std::optional<Session>> asked = backend->session();
    // The task began to run when it was created. Waiting until the server holds the request makes
    // sure the refresh is really out before the user signs out; otherwise the test would not meet
    // the case it is about.
    QTRY_COMPARE(server.hold(m_http, {}), 1);

    awaitTask(backend->signOut());
    std::optional<Session> again;
    if (signInAgain)
        again = awaitTask(backend->signInWithPassword(email, DevServerProcess::kDemoPassword));
    QCOMPARE(server.hold(m_http, {{QStringLiteral("release"), true}}), 0);
    // Only now has the client dealt with the late answer. Checking earlier could pass merely
    // because nothing had arrived yet.
    QTRY_COMPARE(refreshed.size(), 1);
    // The result is not looked at, but the coroutine has to finish while the client it works on
    // still exists.
    awaitTask(std::move(asked));

    // After a plain sign-out there must be no session. After a new sign-in it must be the second
    // one, recognised by its refresh token, and not the one from the late answer.
    const std::optional<Session> kept = backend->cachedSession();
    QCOMPARE(kept.has_value(), signInAgain);
    if (signInAgain)
        QCOMPARE(kept->refreshToken, again->refreshToken);
    // The keyring is checked as well as memory, since it decides what the next start brings back.
    const std::optional<QString> stored = awaitTask(m_commands->credentialGet(backend->storageKey()));
    QCOMPARE(stored.has_value(), signInAgain);
    if (signInAgain)
        QVERIFY(stored->contains(again->refreshToken));
    if (signInAgain)
        awaitTask(backend->signOut());
}

void TestBackendClient::signOutRemovesTheStoredSession()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    auto backend = client(server);
    awaitTask(backend->signInWithPassword(QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword));
    // Makes sure there was something to remove, so that its absence afterwards means something.
    QVERIFY(awaitTask(m_commands->credentialGet(backend->storageKey())));
    QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
    awaitTask(backend->signOut());
    QCOMPARE(events.last().first().toString(), QStringLiteral("SIGNED_OUT"));
    QCOMPARE(awaitTask(m_commands->credentialGet(backend->storageKey())), std::nullopt);
    // The marker file itself stays and must still open; only the entry for this session is gone
    // from it.
    QFile marker(m_marker);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QVERIFY(!marker.readAll().contains("sb-127-auth-token"));
}

void TestBackendClient::sessionFromTokens()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    // The tokens are fetched without the client, so that it receives them from outside and has to
    // build the session from the two strings alone.
    const QJsonObject issued =
        m_http
            .send("POST", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/token?grant_type=password")),
                  {{"apikey", server.anonKey()}, {"Content-Type", "application/json"}},
                  QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("entrenadora@lasencinas.es")},
                                            {QStringLiteral("password"), DevServerProcess::kDemoPassword}})
                      .toJson())
            .json()
            .object();
    auto backend = client(server);
    QSignalSpy events(backend.get(), &BackendClient::authStateChanged);
    const Session session = awaitTask(backend->setSession(issued.value(QStringLiteral("access_token")).toString(),
                                                          issued.value(QStringLiteral("refresh_token")).toString()));
    // No email was passed in, so the client must have obtained the user from the access token or
    // the service.
    QCOMPARE(session.email(), QStringLiteral("entrenadora@lasencinas.es"));
    // The token is still fresh and is kept as given, without a refresh.
    QCOMPARE(session.accessToken, issued.value(QStringLiteral("access_token")).toString());
    QCOMPARE(events.last().first().toString(), QStringLiteral("SIGNED_IN"));
    // A token that is no access token at all is refused by the auth service.
    QVERIFY_THROWS_EXCEPTION(BackendError,
                             awaitTask(backend->setSession(QStringLiteral("a.b.c"), QStringLiteral("r"))));
    awaitTask(backend->signOut());
}

void TestBackendClient::signUpAndPasswordReset()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    auto backend = client(server);
    const SignUpResult created =
        awaitTask(backend->signUp(QStringLiteral("nueva@escuela.es"), QStringLiteral("una-clave-larga"),
                                  {{QStringLiteral("full_name"), QStringLiteral("Ana")}}));
    // Signing up also signs in: the answer already holds a session, which is why the test signs
    // out at the end.
    QVERIFY(created.session);
    QCOMPARE(created.user.value(QStringLiteral("email")).toString(), QStringLiteral("nueva@escuela.es"));
    try {
        awaitTask(backend->signUp(QStringLiteral("direccion@lasencinas.es"), QStringLiteral("una-clave-larga"), {}));
        QFAIL("signed up a taken address");
    } catch (const BackendError& error) {
        QCOMPARE(error.message(), QStringLiteral("User already registered"));
        QCOMPARE(error.code(), QStringLiteral("user_already_exists"));
    }
    awaitTask(backend->resetPasswordForEmail(QStringLiteral("direccion@lasencinas.es")));
    // The server keeps the mails it would send in an outbox, read here with the service key.
    // Exactly one entry means that the sign-ups queued none.
    const QJsonArray outbox = m_http
                                  .send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/outbox")),
                                        {{"apikey", server.serviceKey()}})
                                  .json()
                                  .array();
    QCOMPARE(outbox.size(), 1);
    QCOMPARE(outbox.first().toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("recovery"));
    awaitTask(backend->signOut());
}

void TestBackendClient::impersonationRecords_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("kept"); // whether the stored value is still there afterwards

    // Read from the system because init() sets m_now only after this table has been filled. The
    // test's clock is thus slightly later than this value, never earlier.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The JSON is put together as text so that a row can leave out the school or give issuedAt the
    // wrong type.
    auto record = [](const QString& issuedAt, bool withSchool = true) {
        return QByteArray(R"({"token":"imp-token",)") + (withSchool ? R"("schoolId":"s-1",)" : "")
               + "\"issuedAt\":" + issuedAt.toUtf8() + R"(,"schoolName":"Dojo"})";
    };
    // A record lasts less than 30 minutes, 1,800,000 ms. At 29 minutes a minute is left, plenty
    // for the test to run; at exactly 30 it is already over.
    QTest::newRow("29 minutes old") << record(QString::number(now - 29 * 60 * 1000)) << true << true;
    QTest::newRow("30 minutes old") << record(QString::number(now - 30 * 60 * 1000)) << false << false;
    QTest::newRow("no school") << record(QString::number(now), false) << false << false;
    // A time in quotes is not converted: the record is refused and deleted like an expired one.
    QTest::newRow("issuedAt as text") << record(QStringLiteral("\"") + QString::number(now) + QStringLiteral("\""))
                                      << false << false;
    // Text that cannot be parsed gives no token but is left in the keyring, unlike records that
    // parse and turn out unusable.
    QTest::newRow("not JSON") << QByteArray("{imp") << false << true;
}

void TestBackendClient::impersonationRecords()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, held);
    QFETCH(bool, kept);
    // Written past the store, straight into the keyring, so load() meets the record as if an
    // earlier run had left it.
    awaitTask(m_commands->credentialSave(ImpersonationStore::kAccount, QString::fromUtf8(stored)));
    awaitTask(m_impersonation->load());
    QCOMPARE(m_impersonation->currentToken().has_value(), held);
    QCOMPARE(awaitTask(m_commands->credentialGet(ImpersonationStore::kAccount)).has_value(), kept);
    // Needed for the rows whose record is kept, so that it does not reach the next test.
    awaitTask(m_commands->credentialDelete(ImpersonationStore::kAccount));
}

void TestBackendClient::impersonationExpiresWithoutAnyCall()
{
    // The values are token, time of issue, school id and school name. The record starts out 29
    // minutes old.
    m_impersonation->save(
        {QStringLiteral("imp-token"), m_now - 29 * 60 * 1000, QStringLiteral("s-1"), QStringLiteral("Dojo")});
    QCOMPARE(m_impersonation->currentToken(), std::optional<QString>(QStringLiteral("imp-token")));
    // One minute more makes exactly 30, the first moment at which the record no longer counts.
    m_now += 60 * 1000;
    // Reading the token is what notices the expiry; load() is not called again.
    QCOMPARE(m_impersonation->currentToken(), std::nullopt);
    // The caller does not wait for the deletion from the keyring, so the test asks repeatedly
    // until the record is gone.
    QTRY_COMPARE(awaitTask(m_commands->credentialGet(ImpersonationStore::kAccount)), std::nullopt);
}

void TestBackendClient::requestsCarryTheRightBearer()
{
    // A server that only notes who each request speaks for.
    HttpServer capture(QStringLiteral("capture"), nullptr);
    QList<std::pair<QByteArray, QByteArray>> seen; // path, Authorization
    // The root route receives all paths, so auth and data calls end up in one list in the order
    // they were sent.
    capture.route("/", [&seen](HttpExchange& exchange) {
        seen.append({exchange.request().path, exchange.request().header("authorization")});
        // Signing in needs a complete session in the answer, while an empty list will do for the
        // rest. An hour of lifetime keeps a refresh from adding a request to the list.
        if (exchange.request().path.startsWith("/auth/v1/token"))
            exchange.respond(HttpResponse::json(
                200, R"({"access_token":"own-token","refresh_token":"r","expires_in":3600,"user":{"id":"admin"}})"));
        else
            exchange.respond(HttpResponse::json(200, "[]"));
    });
    // Port 0 lets the system pick a free one, so port() can be read only after this call.
    QVERIFY(capture.listen(QHostAddress::LocalHost, 0));
    AppSettings settings;
    settings.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(capture.port()));
    settings.backendAnonKey = QStringLiteral("anon-key");
    settings.webApiUrl = settings.backendUrl;
    BackendClient backend(settings, m_network, *m_bridge, *m_impersonation, BackendClient::Options{{}, 30000});

    awaitTask(backend.execute(RestQuery::from(QStringLiteral("school")).select(QStringLiteral("name"))));
    awaitTask(backend.signInWithPassword(QStringLiteral("soporte@tolvin.dev"), QStringLiteral("x")));
    awaitTask(backend.execute(RestQuery::from(QStringLiteral("school")).select(QStringLiteral("name"))));
    // From here on two tokens exist at once: the administrator's session and the school's grant.
    // Data calls must switch to the grant without a new sign-in.
    m_impersonation->save({QStringLiteral("imp-token"), m_now, QStringLiteral("s-1"), QStringLiteral("Dojo")});
    awaitTask(backend.execute(RestQuery::from(QStringLiteral("school")).select(QStringLiteral("name"))));
    awaitTask(backend.signOut());
    // The grant survives the end of the administrator's own session. Asking for the token sends no
    // request, so the list below has no entry for it.
    QCOMPARE(awaitTask(backend.effectiveAccessToken()), std::optional<QString>(QStringLiteral("imp-token")));
    // The record was also saved to the keyring and would otherwise be left for later tests.
    m_impersonation->clear();

    // The whole list is compared, so a request too many, one missing or one out of order fails as
    // much as a wrong bearer.
    const QList<std::pair<QByteArray, QByteArray>> expected{
        {"/rest/v1/school", "Bearer anon-key"},  // signed out: the anonymous key
        {"/auth/v1/token", "Bearer anon-key"},   // signing in
        {"/rest/v1/school", "Bearer own-token"}, // the session's own token
        {"/rest/v1/school", "Bearer imp-token"}, // impersonating: the school's grant
        {"/auth/v1/logout", "Bearer own-token"}, // auth calls keep the administrator's
    };
    QCOMPARE(seen, expected);
}

void TestBackendClient::webApiCalls_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withBody");
    // 0 stands for a call that gets no answer because the connection fails.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("code"); // empty: success

    QTest::newRow("GET without a body") << "/admin/accounts?kind=school&q=zzzzzz" << false << 200
                                        << QByteArray(R"({"items":[]})") << "";
    QTest::newRow("POST with a body") << "/agent/onboarding" << true << 200 << QByteArray(R"({"next_action":{}})")
                                      << "";
    // The code is taken from the answer's "error" field. Without one, or without readable JSON, it
    // is made from the status: 500 gives http_500.
    QTest::newRow("error from the answer")
        << "/school-signup" << true << 409 << QByteArray(R"({"error":"account_is_member"})") << "account_is_member";
    QTest::newRow("status when no error")
        << "/school-signup" << true << 500 << QByteArray(R"({"oops":1})") << "http_500";
    QTest::newRow("answer that is not JSON") << "/students/import" << true << 502 << QByteArray("<html>") << "http_502";
    QTest::newRow("no answer at all") << "/agent/onboarding" << true << 0 << QByteArray() << "network";
}

void TestBackendClient::webApiCalls()
{
    QFETCH(QString, path);
    QFETCH(bool, withBody);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, code);

    HttpServer web(QStringLiteral("web"), nullptr);
    HttpRequest received;
    // The route covers the paths below /api/mobile. The handler keeps a copy of the request for
    // the checks at the end and captures by reference, so these variables must live as long as the
    // server.
    web.route("/api/mobile", [&](HttpExchange& exchange) {
        received = exchange.request();
        HttpResponse response = HttpResponse::json(status, answer);
        exchange.respond(response);
    });
    QVERIFY(web.listen(QHostAddress::LocalHost, 0));
    AppSettings settings;
    // No auth call is expected here, so the backend address may lead nowhere: the bearer comes
    // from the impersonation record saved below.
    settings.backendUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    settings.webApiUrl = status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:9")) // nothing listens there
                                     : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
    BackendClient backend(settings, m_network, *m_bridge, *m_impersonation, BackendClient::Options{{}, 30000});
    m_impersonation->save({QStringLiteral("imp-token"), m_now, QStringLiteral("s-1"), QStringLiteral("Dojo")});
    WebApiClient webApi(backend);
    const QJsonObject body{{QStringLiteral("goal"), QStringLiteral("cobros")}};
    try {
        const QJsonObject result =
            awaitTask(webApi.callWebApi(path, withBody ? std::optional<QJsonObject>(body) : std::nullopt));
        // Reaching this point means the call succeeded, which is right only for rows that expect
        // no error code.
        QVERIFY(code.isEmpty());
        QCOMPARE(result, QJsonDocument::fromJson(answer).object());
    } catch (const WebApiError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(error.status(), status);
        // For an answer that is not JSON the parsed document is empty, so the error's body has to
        // be an empty object, not the raw text.
        QCOMPARE(error.body(), QJsonDocument::fromJson(answer).object());
    }
    m_impersonation->clear();
    // Without a connection the handler never ran, and there is no request to check.
    if (status == 0)
        return;
    // The method follows from the body alone: with one it is POST, without one GET.
    QCOMPARE(received.method, withBody ? QByteArray("POST") : QByteArray("GET"));
    // The query part has to arrive unchanged, as in
    // /api/mobile/admin/accounts?kind=school&q=zzzzzz.
    QCOMPARE(received.target(), QByteArray("/api/mobile") + path.toUtf8());
    QCOMPARE(received.header("authorization"), QByteArray("Bearer imp-token"));
    // Sent with GET requests too, although they have no body.
    QCOMPARE(received.header("content-type"), QByteArray("application/json"));
    if (withBody)
        QCOMPARE(QJsonDocument::fromJson(received.body).object(), body);
}

// Network replies, D-Bus calls and timers need the event loop of a core application, but no
// display. Q_OBJECT in a source file needs its moc output included at the end.
QTEST_GUILESS_MAIN(TestBackendClient)
#include "tst_backendclient.moc"
