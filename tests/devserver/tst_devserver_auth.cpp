/*
 * Runs the auth endpoints of a real server process over HTTP and checks status codes, JSON bodies
 * and headers. Tests start their own DevServerProcess, so sessions, accounts and mails made by one
 * don't reach another. Most requests go through post(), which supplies the API key and a bearer;
 * signIn() builds on it to obtain the tokens that later steps spend. Requests that need other
 * headers, or a deliberately missing one, call m_http directly. Several tests depend on their
 * order of calls, because a token has to be seen working, or be used once, before its refusal
 * means anything.
 */
#include "devserverprocess.h"
#include "testhttp.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// The auth API against a real server: grants, rotation, expiry, sign-up shapes, logout, the outbox.
class TestDevServerAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passwordGrant_data();
    void passwordGrant();
    void errorBodyFollowsTheRequestedVersion();
    void refreshTokensRotate();
    void accessTokensExpire();
    void signUp_data();
    void signUp();
    void recoverRecordsMailOnlyForKnownAddresses();
    void logoutEndsTheSession();
    void impersonationCannotEndTheOwnersSessions();
    void requestsNeedTheApiKey();
    void databaseFileKeepsAccountsAcrossRestarts();

private:
    // With the defaults a request is made as an anonymous client that asks for the dated API
    // version.
    TestReply post(DevServerProcess& server, const QString& path, const QJsonObject& body,
                   const QByteArray& bearer = {}, bool versioned = true);
    QJsonObject signIn(DevServerProcess& server, const QString& email, const QString& password);

    TestHttp m_http;
};

// An empty bearer is replaced by the anon key, so this helper cannot send a request without an
// Authorization header. Clearing versioned leaves out the version header, which changes the shape
// of error bodies.
TestReply TestDevServerAuth::post(DevServerProcess& server, const QString& path, const QJsonObject& body,
                                  const QByteArray& bearer, bool versioned)
{
    QList<std::pair<QByteArray, QByteArray>> headers{
        {"apikey", server.anonKey()},
        {"Authorization", "Bearer " + (bearer.isEmpty() ? server.anonKey() : bearer)},
        {"Content-Type", "application/json;charset=UTF-8"}};
    if (versioned)
        headers.append(std::pair<QByteArray, QByteArray>{"X-Supabase-Api-Version", "2024-01-01"});
    return m_http.send("POST", QUrl(server.backendUrl().toString() + path), headers,
                       QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Returns the body whatever the status was. A refused sign-in therefore gives an object without
// access_token, and reading a token from it yields an empty string, not a failure at this point.
QJsonObject TestDevServerAuth::signIn(DevServerProcess& server, const QString& email, const QString& password)
{
    return post(server, QStringLiteral("/auth/v1/token?grant_type=password"),
                {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
        .json()
        .object();
}

// The code and message columns are compared only when the status is not 200, so the successful
// rows leave them empty.
void TestDevServerAuth::passwordGrant_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    const QString owner = QStringLiteral("direccion@lasencinas.es");
    QTest::newRow("right password") << owner << DevServerProcess::kDemoPassword << 200 << QString() << QString();
    // The reply is compared with the lower-case address, so this row checks both that letter case
    // is ignored at sign-in and that the stored spelling is what comes back.
    QTest::newRow("address in capitals") << QStringLiteral("Direccion@LasEncinas.es") << DevServerProcess::kDemoPassword
                                         << 200 << QString() << QString();
    QTest::newRow("wrong password") << owner << QStringLiteral("nope") << 400 << "invalid_credentials"
                                    << "Invalid login credentials";
    // Expects exactly the answer given for a wrong password, so a caller cannot learn from it
    // whether an address has an account.
    QTest::newRow("unknown address") << QStringLiteral("nadie@ningun.sitio") << DevServerProcess::kDemoPassword << 400
                                     << "invalid_credentials"
                                     << "Invalid login credentials";
    // An empty address is refused as malformed input, with a different code from that of failed
    // credentials.
    QTest::newRow("no address") << QString() << QStringLiteral("x") << 400 << "validation_failed"
                                << "missing email or phone";
}

void TestDevServerAuth::passwordGrant()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);

    // A server is started for each data row, so the sessions opened by one row are not present in
    // the next.
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const TestReply reply = post(server, QStringLiteral("/auth/v1/token?grant_type=password"),
                                 {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    QCOMPARE(reply.status, status);
    const QJsonObject body = reply.json().object();
    // Failed grants carry no session, so these rows end here. The error code has to appear twice,
    // in the body and in the x-sb-error-code header, and the requested version is echoed back.
    if (status != 200) {
        QCOMPARE(body.value(QStringLiteral("code")).toString(), code);
        QCOMPARE(body.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(reply.header("x-sb-error-code"), code.toUtf8());
        QCOMPARE(reply.header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
        return;
    }
    QCOMPARE(body.value(QStringLiteral("token_type")).toString(), QStringLiteral("bearer"));
    QCOMPARE(body.value(QStringLiteral("expires_in")).toInt(), 3600);
    QVERIFY(!body.value(QStringLiteral("refresh_token")).toString().isEmpty());
    const QJsonObject user = body.value(QStringLiteral("user")).toObject();
    // The expected id comes from the server's own account list, so the test does not depend on a
    // fixed user id.
    QCOMPARE(user.value(QStringLiteral("id")).toString(),
             server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString());
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("direccion@lasencinas.es"));
    QCOMPARE(user.value(QStringLiteral("identities")).toArray().size(), 1);

    // The access token carries the claims the backend's rules read.
    const QList<QByteArray> parts = body.value(QStringLiteral("access_token")).toString().toUtf8().split('.');
    // A JWT is header, payload and signature joined by dots. Checking the count first also guards
    // the parts[1] access below.
    QCOMPARE(parts.size(), 3);
    // The payload is base64url, which replaces '+' and '/' with '-' and '_'; the default alphabet
    // would not decode it correctly. The signature is not examined here.
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    QCOMPARE(claims.value(QStringLiteral("sub")).toString(), user.value(QStringLiteral("id")).toString());
    QCOMPARE(claims.value(QStringLiteral("role")).toString(), QStringLiteral("authenticated"));
    QCOMPARE(claims.value(QStringLiteral("aud")).toString(), QStringLiteral("authenticated"));
    QVERIFY(!claims.value(QStringLiteral("session_id")).toString().isEmpty());
    // Comparing the difference keeps the check independent of the clock: a token issued at 1000
    // must expire at 4600. It also has to agree with the expires_in value checked above.
    QCOMPARE(claims.value(QStringLiteral("exp")).toInteger() - claims.value(QStringLiteral("iat")).toInteger(), 3600);
}

// Sends a wrong sign-in without the version header, then a bad grant type with it, to cover both
// error layouts. The member named code changes type between them: a number in the older layout, a
// text in the dated one.
void TestDevServerAuth::errorBodyFollowsTheRequestedVersion()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const TestReply legacy =
        post(server, QStringLiteral("/auth/v1/token?grant_type=password"),
             {{QStringLiteral("email"), QStringLiteral("x@y.es")}, {QStringLiteral("password"), QStringLiteral("z")}},
             {}, false);
    QCOMPARE(legacy.status, 400);
    const QJsonObject body = legacy.json().object();
    // Here code repeats the HTTP status as a number and the text moves to error_code. Read as a
    // string, as the versioned tests do, this member would come out empty.
    QCOMPARE(body.value(QStringLiteral("code")).toInt(), 400);
    QCOMPARE(body.value(QStringLiteral("error_code")).toString(), QStringLiteral("invalid_credentials"));
    QCOMPARE(body.value(QStringLiteral("msg")).toString(), QStringLiteral("Invalid login credentials"));
    // No version was asked for, so none may be echoed.
    QVERIFY(legacy.header("X-Supabase-Api-Version").isEmpty());

    // This call uses the default versioned form, so the text is expected under message and not
    // under msg.
    const TestReply grant = post(server, QStringLiteral("/auth/v1/token?grant_type=magic"), {});
    QCOMPARE(grant.status, 400);
    QCOMPARE(grant.json().object().value(QStringLiteral("message")).toString(),
             QStringLiteral("unsupported_grant_type"));
}

// Follows one chain of refresh tokens: sign in, exchange the first token for a second, then
// present the first again. The sequence matters, since the exchange is what makes the first token
// spent, and the repeat is what has to invalidate the second.
void TestDevServerAuth::refreshTokensRotate()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const QJsonObject session =
        signIn(server, QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword);
    const QString first = session.value(QStringLiteral("refresh_token")).toString();

    const TestReply refreshed = post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                     {{QStringLiteral("refresh_token"), first}});
    QCOMPARE(refreshed.status, 200);
    const QString second = refreshed.json().object().value(QStringLiteral("refresh_token")).toString();
    QVERIFY(!second.isEmpty());
    // A server that handed back the same token would pass the status check, so the change is
    // checked by itself.
    QVERIFY(second != first);

    // The same request succeeded a moment ago. Only the earlier exchange differs, so the refusal
    // has to come from the token being spent.
    const TestReply reused = post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                  {{QStringLiteral("refresh_token"), first}});
    QCOMPARE(reused.status, 400);
    QCOMPARE(reused.json().object().value(QStringLiteral("code")).toString(),
             QStringLiteral("refresh_token_already_used"));

    // A token that was never issued gets its own code, which lets a client tell it from one that
    // has been used.
    const TestReply unknown = post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                   {{QStringLiteral("refresh_token"), QStringLiteral("made-up")}});
    QCOMPARE(unknown.json().object().value(QStringLiteral("code")).toString(),
             QStringLiteral("refresh_token_not_found"));

    // The reuse ends the whole family: the token it replaced and the session's access are gone too,
    // while another sign-in of the same user is left alone.
    const TestReply next = post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                {{QStringLiteral("refresh_token"), second}});
    // The second token was never presented before, so this refusal can only follow from the reuse
    // of the first.
    QCOMPARE(next.status, 400);
    // Takes the access token from the refreshed session and not from the first sign-in. With the
    // default lifetime of 3600 seconds it has not expired, so its refusal shows an ended session
    // and not old age.
    const QByteArray access = refreshed.json().object().value(QStringLiteral("access_token")).toString().toUtf8();
    TestHttp& http = m_http;
    // Returns just the status of a user lookup, so the ended session and the new one go through an
    // identical request.
    const auto userOf = [&](const QByteArray& token) {
        return http
            .send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/user")),
                  {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + token}})
            .status;
    };
    QCOMPARE(userOf(access), 403);
    const QJsonObject other =
        signIn(server, QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword);
    // Access and refresh are both tried on the new session, because a block placed on the user
    // instead of on the token family could break either.
    QCOMPARE(userOf(other.value(QStringLiteral("access_token")).toString().toUtf8()), 200);
    QCOMPARE(post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                  {{QStringLiteral("refresh_token"), other.value(QStringLiteral("refresh_token")).toString()}})
                 .status,
             200);
}

// Shortens the token lifetime to one second on the server's command line, so that expiry can be
// observed without a long wait. The same expired token is then sent to the auth and the REST
// endpoints, which report it differently.
void TestDevServerAuth::accessTokensExpire()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--access-token-ttl"), QStringLiteral("1")}));
    const QJsonObject session =
        signIn(server, QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword);
    const QByteArray token = session.value(QStringLiteral("access_token")).toString().toUtf8();
    // Confirms that the option took effect; with the default of 3600 the polling below would run
    // into its timeout.
    QCOMPARE(session.value(QStringLiteral("expires_in")).toInt(), 1);

    // Every call sends a new request. The QTRY macro evaluates the call again and again until the
    // status is 403 or 10 seconds have passed, so the test adds no fixed delay.
    auto user = [&] {
        return m_http.send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/user")),
                           {{"apikey", server.anonKey()},
                            {"Authorization", "Bearer " + token},
                            {"X-Supabase-Api-Version", "2024-01-01"}});
    };
    // Within its second the token works; then the service refuses it.
    QTRY_COMPARE_WITH_TIMEOUT(user().status, 403, 10000);
    // The replies polled by the macro are not kept, so one more request is made to read the error
    // body.
    const TestReply expired = user();
    QCOMPARE(expired.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("bad_jwt"));

    const TestReply rest =
        m_http.send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/rest/v1/agent_teammates?select=id")),
                    {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + token}});
    // For the same token the REST side answers 401 with a PostgREST code, where the auth side
    // answered 403 with bad_jwt. A client that handles expiry has to recognise both.
    QCOMPARE(rest.status, 401);
    QCOMPARE(rest.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST303"));
    QCOMPARE(rest.json().object().value(QStringLiteral("message")).toString(), QStringLiteral("JWT expired"));
}

// The confirm column decides how the server is started, and shape decides which checks signUp()
// applies to the reply.
void TestDevServerAuth::signUp_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shape"); // session, user, fake-user, or an error code

    const QString taken = QStringLiteral("direccion@lasencinas.es");
    const QString fresh = QStringLiteral("nueva@escuela.es");
    const QString good = QStringLiteral("una-clave-larga");
    QTest::newRow("new address, auto-confirm") << false << fresh << good << 200 << "session";
    // Without confirmation a taken address is refused openly. The row with confirmation required
    // expects 200 for the same address.
    QTest::newRow("taken address, auto-confirm") << false << taken << good << 422 << "user_already_exists";
    QTest::newRow("new address, confirmation required") << true << fresh << good << 200 << "user";
    // The status equals that of a new address, so the difference lies in the body alone.
    QTest::newRow("taken address, confirmation required") << true << taken << good << 200 << "fake-user";
    // Five characters are refused, and signUp() also checks that length is the one reason given.
    QTest::newRow("short password") << false << fresh << QStringLiteral("12345") << 422 << "weak_password";
    QTest::newRow("not an address") << false << QStringLiteral("sin-arroba") << good << 400 << "validation_failed";
}

void TestDevServerAuth::signUp()
{
    QFETCH(bool, confirm);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, shape);

    DevServerProcess server;
    // The option is passed only for rows that need it; without it a sign-up returns a session
    // straight away.
    QVERIFY(server.start(QStringLiteral("empty"),
                         confirm ? QStringList{QStringLiteral("--confirm-signups")} : QStringList{}));
    const TestReply reply =
        post(server, QStringLiteral("/auth/v1/signup"),
             {{QStringLiteral("email"), email},
              {QStringLiteral("password"), password},
              {QStringLiteral("data"), QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Ana")}}}});
    QCOMPARE(reply.status, status);
    const QJsonObject body = reply.json().object();
    if (shape == QLatin1String("session")) {
        // In this shape the user is nested under user, beside the tokens. In the shapes without a
        // session its members sit at the top level of the body.
        QVERIFY(body.contains(QStringLiteral("access_token")));
        QCOMPARE(body.value(QStringLiteral("user"))
                     .toObject()
                     .value(QStringLiteral("user_metadata"))
                     .toObject()
                     .value(QStringLiteral("full_name"))
                     .toString(),
                 QStringLiteral("Ana"));
        // The new account signs in with what it chose.
        QVERIFY(signIn(server, email, password).contains(QStringLiteral("access_token")));
    } else if (shape == QLatin1String("user")) {
        // A pending account gets no token, has a time for the sent confirmation and none for being
        // confirmed. Its single identity is what sets it apart from the made-up user below.
        QVERIFY(!body.contains(QStringLiteral("access_token")));
        QVERIFY(body.contains(QStringLiteral("confirmation_sent_at")));
        QVERIFY(!body.contains(QStringLiteral("email_confirmed_at")));
        QCOMPARE(body.value(QStringLiteral("identities")).toArray().size(), 1);
        // Until it is confirmed it cannot sign in.
        const TestReply signIn = post(server, QStringLiteral("/auth/v1/token?grant_type=password"),
                                      {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
        QCOMPARE(signIn.json().object().value(QStringLiteral("code")).toString(),
                 QStringLiteral("email_not_confirmed"));
    } else if (shape == QLatin1String("fake-user")) {
        QVERIFY(!body.contains(QStringLiteral("access_token")));
        // The empty identities list is the sign by which a client can tell that the address was
        // already registered.
        QCOMPARE(body.value(QStringLiteral("identities")).toArray().size(), 0);
        // toString() gives an empty string for a missing member as well, so both an absent and an
        // empty role pass.
        QCOMPARE(body.value(QStringLiteral("role")).toString(), QString());
        // The id has to differ from the real owner's, otherwise the reply would disclose that
        // account's id.
        QVERIFY(body.value(QStringLiteral("id")).toString()
                != server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString());
    } else {
        // Any other shape is itself the expected error code, so a new failing row needs no branch
        // of its own.
        QCOMPARE(body.value(QStringLiteral("code")).toString(), shape);
        if (shape == QLatin1String("weak_password"))
            QCOMPARE(body.value(QStringLiteral("weak_password")).toObject().value(QStringLiteral("reasons")).toArray(),
                     QJsonArray{QStringLiteral("length")});
    }
}

// Asks for recovery once for a known and once for an unknown address. The two replies must be
// identical, so the difference is looked for in the outbox.
void TestDevServerAuth::recoverRecordsMailOnlyForKnownAddresses()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    for (const QString& email : {QStringLiteral("direccion@lasencinas.es"), QStringLiteral("nadie@ningun.sitio")}) {
        const TestReply reply = post(server, QStringLiteral("/auth/v1/recover"), {{QStringLiteral("email"), email}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().object(), QJsonObject());
    }
    const QUrl outbox(server.backendUrl().toString() + QStringLiteral("/auth/v1/outbox"));
    // The outbox holds mail addresses, so the anon key must be refused before the service key is
    // tried.
    const TestReply anonymous = m_http.send("GET", outbox, {{"apikey", server.anonKey()}});
    QCOMPARE(anonymous.status, 403);
    // The service key is sent in both headers, as apikey and as bearer.
    const TestReply listed = m_http.send(
        "GET", outbox, {{"apikey", server.serviceKey()}, {"Authorization", "Bearer " + server.serviceKey()}});
    QCOMPARE(listed.status, 200);
    const QJsonArray mails = listed.json().array();
    // Two requests were made, so a count of 1 shows that the unknown address left no mail.
    QCOMPARE(mails.size(), 1);
    QCOMPARE(mails.first().toObject().value(QStringLiteral("email")).toString(),
             QStringLiteral("direccion@lasencinas.es"));
    QCOMPARE(mails.first().toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("recovery"));
}

// Uses one token before and after the logout. The first lookup has to succeed, or the later
// refusal could be blamed on a token that never worked.
void TestDevServerAuth::logoutEndsTheSession()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const QJsonObject session =
        signIn(server, QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword);
    const QByteArray token = session.value(QStringLiteral("access_token")).toString().toUtf8();
    const QUrl userUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/user"));
    const QList<std::pair<QByteArray, QByteArray>> headers{
        {"apikey", server.anonKey()}, {"Authorization", "Bearer " + token}, {"X-Supabase-Api-Version", "2024-01-01"}};

    const TestReply before = m_http.send("GET", userUrl, headers);
    QCOMPARE(before.status, 200);
    QCOMPARE(before.json().object().value(QStringLiteral("email")).toString(),
             QStringLiteral("direccion@lasencinas.es"));

    // Sent directly and not through post(), which would put the anon key in place of the missing
    // bearer.
    const TestReply noBearer =
        m_http.send("POST", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/logout")),
                    {{"apikey", server.anonKey()}, {"X-Supabase-Api-Version", "2024-01-01"}});
    QCOMPARE(noBearer.status, 401);
    QCOMPARE(noBearer.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("no_authorization"));

    // The bearer names the session to end, and the request body is an empty object.
    const TestReply logout = post(server, QStringLiteral("/auth/v1/logout?scope=global"), {}, token);
    QCOMPARE(logout.status, 204);
    // Repeats the earlier request with identical headers. The code is session_not_found and not
    // the bad_jwt of an expired token: the token itself is still in date, so the server must also
    // look at its session.
    const TestReply after = m_http.send("GET", userUrl, headers);
    QCOMPARE(after.status, 403);
    QCOMPARE(after.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("session_not_found"));
    const TestReply refresh = post(server, QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                   {{QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token"))}});
    // The refresh token must fail too, otherwise the client could obtain a new access token after
    // logging out.
    QCOMPARE(refresh.status, 400);
}

// Support staff acting for a school hold a token in the owner's name but no session of theirs: a
// logout with it is refused, and the owner stays signed in.
void TestDevServerAuth::impersonationCannotEndTheOwnersSessions()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    // The owner's session is opened first, so it exists throughout the logout attempts and can be
    // checked at the end.
    const QByteArray owner = signIn(server, QStringLiteral("direccion@lasencinas.es"), DevServerProcess::kDemoPassword)
                                 .value(QStringLiteral("access_token"))
                                 .toString()
                                 .toUtf8();
    const QByteArray admin = signIn(server, QStringLiteral("soporte@tolvin.dev"), DevServerProcess::kDemoPassword)
                                 .value(QStringLiteral("access_token"))
                                 .toString()
                                 .toUtf8();
    // This endpoint belongs to the web address and not to the backend, and it gets the admin's
    // bearer without an apikey header. That rules out post(), which always uses backendUrl().
    const TestReply grant =
        m_http.send("POST", QUrl(server.webUrl().toString() + QStringLiteral("/api/mobile/impersonation")),
                    {{"Authorization", "Bearer " + admin}, {"Content-Type", "application/json"}},
                    QJsonDocument(QJsonObject{{QStringLiteral("targetUserId"),
                                               server.account(QStringLiteral("owner")).value(QStringLiteral("userId"))},
                                              {QStringLiteral("mode"), QStringLiteral("admin")}})
                        .toJson());
    QCOMPARE(grant.status, 200);
    const QByteArray impersonation = grant.json().object().value(QStringLiteral("token")).toString().toUtf8();

    // Each scope selects different sessions to end, so each must be refused separately; a check
    // made for global alone would leave the other two untested.
    for (const char* scope : {"global", "local", "others"}) {
        const TestReply refused =
            post(server, QStringLiteral("/auth/v1/logout?scope=") + QLatin1String(scope), {}, impersonation);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json().object().value(QStringLiteral("code")).toString(), QStringLiteral("session_not_found"));
    }
    // Uses the token from before the three attempts. A 200 shows that none of them ended the
    // owner's session, even one that had been answered with a refusal.
    const TestReply still = m_http.send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/user")),
                                        {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + owner}});
    QCOMPARE(still.status, 200);
}

// Sends the same query with no key, a wrong key and the anon key. As the URL doesn't change, the
// key alone explains the different statuses, and the last case shows that no bearer is required.
void TestDevServerAuth::requestsNeedTheApiKey()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    const QUrl url(server.backendUrl().toString() + QStringLiteral("/rest/v1/school?select=*"));
    QCOMPARE(m_http.send("GET", url, {}).status, 401);
    QCOMPARE(m_http.send("GET", url, {{"apikey", "not-a-key"}}).status, 401);
    QCOMPARE(m_http.send("GET", url, {{"apikey", server.anonKey()}}).status, 200);
}

// Starts two servers in turn on one database file: an account created under the first must be able
// to sign in under the second.
void TestDevServerAuth::databaseFileKeepsAccountsAcrossRestarts()
{
    QTemporaryDir dir;
    const QStringList file{QStringLiteral("--db"), dir.filePath(QStringLiteral("dev.sqlite"))};
    {
        DevServerProcess server;
        QVERIFY(server.start(QStringLiteral("demo"), file));
        QCOMPARE(post(server, QStringLiteral("/auth/v1/signup"),
                      {{QStringLiteral("email"), QStringLiteral("nueva@escuela.es")},
                       {QStringLiteral("password"), QStringLiteral("una-clave-larga")}})
                     .status,
                 200);
        // The first server is stopped before the second opens the same file, so the two don't run
        // on it together.
        server.stop();
    }
    DevServerProcess again;
    QVERIFY(again.start(QStringLiteral("demo"), file));
    // A successful sign-in shows that the password was kept as well as the address.
    QVERIFY(signIn(again, QStringLiteral("nueva@escuela.es"), QStringLiteral("una-clave-larga"))
                .contains(QStringLiteral("access_token")));
    const QJsonArray accounts = again.accounts();
    // An exact count fails if the restart drops a listed account or adds the demo accounts a
    // second time.
    QCOMPARE(accounts.size(), 6);
    QCOMPARE(again.account(QStringLiteral("admin")).value(QStringLiteral("email")).toString(),
             QStringLiteral("soporte@tolvin.dev"));
    QCOMPARE(again.account(QStringLiteral("collaborator")).value(QStringLiteral("email")).toString(),
             QStringLiteral("entrenadora@lasencinas.es"));
    QCOMPARE(accounts.last().toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("no_school"));
}

QTEST_GUILESS_MAIN(TestDevServerAuth)
#include "tst_devserver_auth.moc"
