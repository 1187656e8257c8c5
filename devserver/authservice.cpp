/*
 * Answers the /auth/v1 requests of a local development server in the manner of Supabase Auth, with
 * users, identities, sessions, refresh tokens and mails kept as database rows. A request enters
 * through handle(), and answer() picks the handler by path and method. Password sign-in, sign-up
 * without confirmation and refresh all end in sessionJson(), which signs an access token and
 * stores a refresh token for a session row that must already exist. Logout and the user lookup
 * start from requireUserToken() and then look for the session row, so deleting that row shuts a
 * token out of both before it expires.
 */
#include "authservice.h"

#include "database.h"
#include "httpserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

#include <sodium.h>

namespace tolvin::devserver {

namespace {

constexpr int kMinPasswordLength = 6;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Dates written as year, month and day sort the same as bytes and as dates, so a plain comparison
// is enough. The date itself counts as versioned, and an empty value sorts below it and gets the
// older error shape.
bool versionedErrors(const HttpRequest& request)
{
    return request.header("x-supabase-api-version") >= QByteArray("2024-01-01");
}

// Builds one error in either of two shapes. Versioned clients get the text code in "code" and the
// text in "message"; the others get the numeric status in "code", the text code in "error_code"
// and the text in "msg". The text code also goes into a header in both cases.
HttpResponse authError(const HttpRequest& request, int status, const QString& code, const QString& message,
                       const QJsonObject& extra = {})
{
    QJsonObject body;
    if (versionedErrors(request)) {
        body = {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    } else {
        body = {
            {QStringLiteral("code"), status}, {QStringLiteral("error_code"), code}, {QStringLiteral("msg"), message}};
    }
    // Merged last, so an extra field with the same name as a standard one replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    HttpResponse response = HttpResponse::json(status, body);
    response.setHeader("x-sb-error-code", code.toUtf8());
    // Tells the client which of the two shapes the body has.
    if (versionedErrors(request))
        response.setHeader("X-Supabase-Api-Version", "2024-01-01");
    return response;
}

HttpResponse okJson(const QJsonObject& body, int status = 200)
{
    return HttpResponse::json(status, body);
}

// A body that is not a JSON object gives an empty object. Its fields then read as empty strings,
// and the handlers treat them as missing values.
QJsonObject bodyObject(const HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Percent escapes are decoded, and a missing key gives an empty string, the same as a key without
// a value.
QString queryValue(const HttpRequest& request, const QString& key)
{
    return QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(key, QUrl::FullyDecoded);
}

// randombytes_uniform() picks each letter with equal chance, which a plain remainder would not.
// The array size includes the closing zero byte, so one is taken off to leave the 62 usable
// characters; 22 of them make about 131 bits of randomness.
QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString token;
    token.reserve(length);
    for (int i = 0; i < length; ++i)
        token.append(QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]));
    return token;
}

bool plausibleEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// Used both in the user object and in the claims of the access token, so the two agree.
const QJsonObject kAppMetadata{{QStringLiteral("provider"), QStringLiteral("email")},
                               {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}};

} // namespace

// Both API keys are signed with the secret that also signs the session tokens, so
// callerFromToken() can verify any of the three in the same way.
AuthService::AuthService(Database& db, const QByteArray& jwtSecret, AuthSettings settings)
    : m_db(db)
    , m_jwt(jwtSecret)
    , m_settings(std::move(settings))
{
    // The well-known payloads of the local development keys, byte for byte.
    m_anonKey = m_jwt.signPayload(R"({"iss":"supabase-demo","role":"anon","exp":1983812996})");
    m_serviceKey = m_jwt.signPayload(R"({"iss":"supabase-demo","role":"service_role","exp":1983812996})");
}

// The scheme is matched without regard to case, and its 7 characters include the space: "Bearer
// abc" gives "abc". Another scheme, or nothing after the space, gives an empty result, which
// callers take as no token.
QByteArray AuthService::bearerToken(const HttpRequest& request)
{
    const QByteArray authorization = request.header("authorization");
    if (authorization.size() > 7 && authorization.left(7).toLower() == "bearer ")
        return authorization.mid(7).trimmed();
    return {};
}

// The bearer comes first, so a request that carries both a user's token and the anon key counts as
// the user's.
QByteArray AuthService::bearerOrKey(const HttpRequest& request)
{
    if (QByteArray bearer = bearerToken(request); !bearer.isEmpty())
        return bearer;
    // Without a bearer the gateway forwards the API key as one, from the header or the query.
    const QByteArray key = request.header("apikey");
    if (!key.isEmpty())
        return key;
    return QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(QStringLiteral("apikey")).toUtf8();
}

// Accepts the two keys made in the constructor by exact comparison, so a user's access token is
// refused here even though its signature is valid. The refusal is written only when the result is
// false, and the pointer must not be null.
bool AuthService::checkApiKey(const HttpRequest& request, HttpResponse* refusal) const
{
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty()) {
        *refusal = HttpResponse::json(
            401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
        return false;
    }
    if (key != m_anonKey && key != m_serviceKey) {
        *refusal = HttpResponse::json(
            401,
            R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
        return false;
    }
    return true;
}

// Verifies the token against the current time, then maps its role claim to a caller. The user id,
// email and session are filled for users alone; the anon and service keys carry none. The failure
// reason comes from the verification, except for claims that verify but fit no role.
std::optional<Caller> AuthService::callerFromToken(const QByteArray& token, Jwt::Failure* failure) const
{
    const std::optional<QJsonObject> claims = m_jwt.verify(token, QDateTime::currentSecsSinceEpoch(), failure);
    if (!claims)
        return std::nullopt;
    Caller caller;
    const QString role = claims->value(QStringLiteral("role")).toString();
    // JSON numbers are doubles, which hold whole seconds exactly far beyond any real expiry time.
    caller.expiresAt = qint64(claims->value(QStringLiteral("exp")).toDouble());
    if (role == QLatin1String("anon")) {
        caller.role = Caller::Role::Anonymous;
    } else if (role == QLatin1String("service_role")) {
        caller.role = Caller::Role::Service;
    } else if (role == QLatin1String("authenticated") && !claims->value(QStringLiteral("sub")).toString().isEmpty()) {
        caller.role = Caller::Role::User;
        caller.userId = claims->value(QStringLiteral("sub")).toString();
        caller.email = claims->value(QStringLiteral("email")).toString();
        caller.sessionId = claims->value(QStringLiteral("session_id")).toString();
    } else {
        // The signature was good, but the role is unknown or a user token names no user, so the
        // reason has to be set here.
        if (failure)
            *failure = Jwt::Failure::Malformed;
        return std::nullopt;
    }
    return caller;
}

// Narrower than callerFromToken(): the anon and service keys give no result, and the apikey header
// is not considered. It works from the token alone and does not look up the session row.
std::optional<Caller> AuthService::bearerUser(const HttpRequest& request) const
{
    const QByteArray token = bearerToken(request);
    if (token.isEmpty())
        return std::nullopt;
    Jwt::Failure failure = Jwt::Failure::None;
    std::optional<Caller> caller = callerFromToken(token, &failure);
    if (!caller || caller->role != Caller::Role::User)
        return std::nullopt;
    return caller;
}

// The result is the libsodium string that holds the salt and the cost settings beside the hash, so
// checkPassword() needs nothing else to verify it. libsodium fails when it can't get the memory it
// asks for; the empty string returned then never matches a password.
QString AuthService::hashPassword(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    // The size includes the closing zero byte that libsodium writes, which is where the conversion
    // to a string stops.
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(hashed);
}

// Stores the user and its email identity and returns the id. The password must come already
// hashed. The address is put in lower case here because the lookups compare against lower case. A
// fixed id is used as given, and an empty one is replaced by a new UUID.
QString AuthService::createUser(const QString& email, const QString& passwordHash, bool confirmed, bool supportAdmin,
                                const QString& fixedId, const QJsonObject& metadata)
{
    const QString id = fixedId.isEmpty() ? Database::newUuid() : fixedId;
    const QString now = Database::now();
    // Exactly one of the two confirmation times is set: a confirmed user gets the confirmation
    // time, and an unconfirmed one the time its mail was sent.
    m_db.exec(QStringLiteral("INSERT INTO auth_users (id, email, encrypted_password, email_confirmed_at, "
                             "confirmation_sent_at, user_metadata, is_support_admin, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {id, email.toLower(), passwordHash, confirmed ? QVariant(now) : QVariant(),
               confirmed ? QVariant() : QVariant(now), QString::fromUtf8(compact(metadata)), supportAdmin ? 1 : 0, now,
               now});
    const QJsonObject identity{{QStringLiteral("email"), email.toLower()},
                               {QStringLiteral("email_verified"), false},
                               {QStringLiteral("phone_verified"), false},
                               {QStringLiteral("sub"), id}};
    m_db.exec(
        QStringLiteral("INSERT INTO auth_identities (id, user_id, provider, identity_data, created_at, updated_at) "
                       "VALUES (?, ?, 'email', ?, ?, ?)"),
        {Database::newUuid(), id, QString::fromUtf8(compact(identity)), now, now});
    return id;
}

// An unknown user or a failed query counts as no support admin.
bool AuthService::isSupportAdmin(const QString& userId)
{
    auto query = m_db.exec(QStringLiteral("SELECT is_support_admin FROM auth_users WHERE id = ?"), {userId});
    return query && query->next() && query->value(0).toInt() != 0;
}

// Builds the user object from the row and its identities. An unknown id or a failed query gives an
// empty object, which user() reports as user_not_found. The columns are read by position, so a
// change to the SELECT list must be carried through to the indexes below.
QJsonObject AuthService::userJson(const QString& userId)
{
    auto query = m_db.exec(QStringLiteral("SELECT email, email_confirmed_at, confirmation_sent_at, recovery_sent_at, "
                                          "last_sign_in_at, user_metadata, created_at, updated_at FROM auth_users "
                                          "WHERE id = ?"),
                           {userId});
    if (!query || !query->next())
        return {};
    QJsonObject user{
        {QStringLiteral("id"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), query->value(0).toString()},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), kAppMetadata},
        {QStringLiteral("user_metadata"), QJsonDocument::fromJson(query->value(5).toString().toUtf8()).object()},
        {QStringLiteral("created_at"), query->value(6).toString()},
        {QStringLiteral("updated_at"), query->value(7).toString()},
        {QStringLiteral("is_anonymous"), false},
    };
    // Leaves the key out when the column is NULL, so that a user who never signed in has no
    // last_sign_in_at at all, not a null one.
    auto optional = [&user](const char* key, const QVariant& value) {
        if (!value.isNull())
            user.insert(QLatin1String(key), value.toString());
    };
    optional("email_confirmed_at", query->value(1));
    // The same column under a second name, so the two can't differ.
    optional("confirmed_at", query->value(1));
    optional("confirmation_sent_at", query->value(2));
    optional("recovery_sent_at", query->value(3));
    optional("last_sign_in_at", query->value(4));

    QJsonArray identities;
    if (auto rows = m_db.exec(QStringLiteral("SELECT id, provider, identity_data, last_sign_in_at, created_at, "
                                             "updated_at FROM auth_identities WHERE user_id = ?"),
                              {userId})) {
        while (rows->next()) {
            // The email of an identity comes from its own stored data, not from the user row.
            const QJsonObject data = QJsonDocument::fromJson(rows->value(2).toString().toUtf8()).object();
            // The row's own id goes out as identity_id, while "id" repeats the user's. Unlike in
            // the user object, a missing last sign-in is written as null.
            identities.append(QJsonObject{
                {QStringLiteral("identity_id"), rows->value(0).toString()},
                {QStringLiteral("id"), userId},
                {QStringLiteral("user_id"), userId},
                {QStringLiteral("identity_data"), data},
                {QStringLiteral("provider"), rows->value(1).toString()},
                {QStringLiteral("last_sign_in_at"), rows->value(3).isNull() ? QJsonValue() : rows->value(3).toString()},
                {QStringLiteral("created_at"), rows->value(4).toString()},
                {QStringLiteral("updated_at"), rows->value(5).toString()},
                {QStringLiteral("email"), data.value(QStringLiteral("email"))},
            });
        }
    }
    // Set even when there are no rows, so the key is present with an empty array.
    user.insert(QStringLiteral("identities"), identities);
    return user;
}

// Each call adds a row and leaves the session's earlier tokens as they are; revoking them is the
// work of refreshGrant(). An empty parent is stored as NULL and marks the first token of a chain.
QString AuthService::issueRefreshToken(const QString& userId, const QString& sessionId, const QString& parent)
{
    const QString token = randomToken(22);
    m_db.exec(QStringLiteral("INSERT INTO auth_refresh_tokens (token, session_id, user_id, parent, created_at) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {token, sessionId, userId, parent.isEmpty() ? QVariant() : QVariant(parent), Database::now()});
    return token;
}

// Signs an access token for the session and stores a new refresh token with it, so each call
// changes the database. The session row has to be there first, because refreshGrant() refuses
// tokens whose session is missing.
QJsonObject AuthService::sessionJson(const QString& userId, const QString& sessionId)
{
    const QJsonObject user = userJson(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With a lifetime of 3,600 seconds, a token issued at 1,000,000 expires at 1,003,600. The
    // claims and the answer share this value, so both name the same moment.
    const qint64 expiresAt = now + m_settings.accessTokenTtl;
    QUrl issuer = m_settings.issuerBase;
    // Replaces any path the base address had.
    issuer.setPath(QStringLiteral("/auth/v1"));
    const QJsonObject claims{
        {QStringLiteral("iss"), issuer.toString()},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), expiresAt},
        {QStringLiteral("iat"), now},
        {QStringLiteral("email"), user.value(QStringLiteral("email"))},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), kAppMetadata},
        {QStringLiteral("user_metadata"), user.value(QStringLiteral("user_metadata"))},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("password")},
                                                       {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
    };
    // The refresh token is issued without a parent. That is right for a new session, and
    // refreshGrant() fills the parent in afterwards.
    return {
        {QStringLiteral("access_token"), QString::fromLatin1(m_jwt.sign(claims))},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_settings.accessTokenTtl},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), issueRefreshToken(userId, sessionId, {})},
        {QStringLiteral("user"), user},
    };
}

// Adds a row to the outbox, which outbox() lists; nothing leaves the server here.
void AuthService::sendMail(const QString& email, const QString& kind)
{
    m_db.exec(QStringLiteral("INSERT INTO auth_outbox (id, email, kind, created_at) VALUES (?, ?, ?, ?)"),
              {Database::newUuid(), email, kind, Database::now()});
}

void AuthService::handle(HttpExchange& exchange)
{
    exchange.respond(answer(exchange.request()));
}

HttpResponse AuthService::answer(const HttpRequest& request)
{
    // Cuts the prefix by length without checking it, so "/auth/v1/token" becomes "/token" and the
    // caller must pass on only paths that start with it.
    const QByteArray route = request.path.mid(QByteArray("/auth/v1").size());
    const bool post = request.method == "POST";
    const bool get = request.method == "GET";

    HttpResponse response;
    if (route == "/token" && post) {
        // The grant type is read from the query string, while the credentials come in the body.
        const QString grant = queryValue(request, QStringLiteral("grant_type"));
        if (grant == QLatin1String("password"))
            response = passwordGrant(request);
        else if (grant == QLatin1String("refresh_token"))
            response = refreshGrant(request);
        else
            response = authError(request, 400, QStringLiteral("invalid_credentials"),
                                 QStringLiteral("unsupported_grant_type"));
    } else if (route == "/signup" && post) {
        response = signUp(request);
    } else if (route == "/recover" && post) {
        response = recover(request);
    } else if (route == "/logout" && post) {
        response = logout(request);
    } else if (route == "/user" && get) {
        response = user(request);
    } else if (route == "/outbox" && get) {
        response = outbox(request);
    } else {
        // A known path with the wrong method ends here too, so GET on /token is answered with 404.
        response = authError(request, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
    }
    return response;
}

// Checks the credentials first and opens a session only for a user id that comes back filled; an
// empty one means the check failed and brings its own error code and message.
HttpResponse AuthService::passwordGrant(const HttpRequest& request)
{
    const QJsonObject body = bodyObject(request);
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return authError(request, 400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"));
    const PasswordCheck check = checkPassword(email, password);
    if (check.userId.isEmpty())
        return authError(request, 400, check.errorCode, check.message);
    return okJson(openSession(check.userId));
}

// Returns either a user id or an error, never both. The order matters: the password is verified
// before the unconfirmed and banned states are looked at, so those two answers go only to someone
// who knows the password.
AuthService::PasswordCheck AuthService::checkPassword(const QString& email, const QString& password)
{
    auto query = m_db.exec(QStringLiteral("SELECT id, encrypted_password, email_confirmed_at, banned FROM auth_users "
                                          "WHERE email = ?"),
                           {email.trimmed().toLower()});
    // One answer for an unknown address, a missing hash and a wrong password, so the reply does
    // not tell them apart.
    const PasswordCheck invalid{{}, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")};
    if (!query || !query->next())
        return invalid;
    const QString userId = query->value(0).toString();
    const QByteArray hash = query->value(1).toString().toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // The verification returns 0 on a match. The empty hash is what hashPassword() leaves after a
    // failure, and it is refused without being tried.
    if (hash.isEmpty() || crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) != 0)
        return invalid;
    if (query->value(2).isNull())
        return {{}, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed")};
    if (query->value(3).toInt() != 0)
        return {{}, QStringLiteral("user_banned"), QStringLiteral("User is banned")};
    return {userId, {}, {}};
}

// The sign-in time is written before sessionJson() reads the user, so the answer already shows it,
// and the session row is stored before a refresh token refers to it.
QJsonObject AuthService::openSession(const QString& userId)
{
    const QString now = Database::now();
    m_db.exec(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ?, updated_at = ? WHERE id = ?"),
              {now, now, userId});
    const QString sessionId = Database::newUuid();
    m_db.exec(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"),
              {sessionId, userId, now});
    return sessionJson(userId, sessionId);
}

// Exchanges a refresh token for a new access token and a new refresh token in the same session.
// Each token works once: it is marked as revoked on use, and its row stays so that a second use
// can be recognised.
HttpResponse AuthService::refreshGrant(const HttpRequest& request)
{
    const QString token = bodyObject(request).value(QStringLiteral("refresh_token")).toString();
    auto query = m_db.exec(
        QStringLiteral("SELECT session_id, user_id, revoked FROM auth_refresh_tokens WHERE token = ?"), {token});
    // The test for an empty token comes first, so such a request is refused whatever the query
    // finds.
    if (token.isEmpty() || !query || !query->next())
        return authError(request, 400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const QString sessionId = query->value(0).toString();
    const QString userId = query->value(1).toString();
    // Say token A was exchanged for B. If A comes again, both rows and the session go, and B is
    // then refused as refresh_token_not_found.
    if (query->value(2).toInt() != 0) {
        // A used token seen again may have been stolen: the whole session it belongs to ends.
        m_db.exec(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id = ?"), {sessionId});
        m_db.exec(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId});
        return authError(request, 400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // A token row can outlive its session, so the session is looked up separately.
    auto session = m_db.exec(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"), {sessionId});
    if (!session || !session->next())
        return authError(request, 400, QStringLiteral("session_not_found"),
                         QStringLiteral("Invalid Refresh Token: No Valid Session Found"));

    // Marked before the replacement is issued, so the session doesn't have two usable tokens from
    // this exchange.
    m_db.exec(QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE token = ?"), {token});
    QJsonObject session_ = sessionJson(userId, sessionId);
    // The new token descends from the one it replaces.
    m_db.exec(QStringLiteral("UPDATE auth_refresh_tokens SET parent = ? WHERE token = ?"),
              {token, session_.value(QStringLiteral("refresh_token")).toString()});
    return okJson(session_);
}

// Refuses bad input first, then deals with an address that is already stored, and creates a user
// only after that. What comes back depends on the confirmation setting: the user alone when a mail
// must be confirmed, or a full session when not.
HttpResponse AuthService::signUp(const HttpRequest& request)
{
    const QJsonObject body = bodyObject(request);
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    const QJsonObject metadata = body.value(QStringLiteral("data")).toObject();
    if (email.isEmpty())
        return authError(request, 400, QStringLiteral("validation_failed"),
                         QStringLiteral("To signup, please provide your email"));
    if (!plausibleEmail(email))
        return authError(request, 400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unable to validate email address: invalid format"));
    // Counts UTF-16 units, not bytes: five plain letters are refused and six pass, while an emoji
    // outside the basic plane counts as two. The extra field gives the reason in a form that a
    // client can read without parsing the message.
    if (password.size() < kMinPasswordLength)
        return authError(request, 422, QStringLiteral("weak_password"),
                         QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength),
                         {{QStringLiteral("weak_password"),
                           QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});

    auto existing = m_db.exec(QStringLiteral("SELECT id, email_confirmed_at FROM auth_users WHERE email = ?"), {email});
    if (existing && existing->next()) {
        const QString userId = existing->value(0).toString();
        const bool confirmed = !existing->value(1).isNull();
        // Without confirmation a new sign-up returns a session at once, which can't be imitated
        // for an address in use, so the answer says plainly that the user exists.
        if (!m_settings.confirmSignups)
            return authError(request, 422, QStringLiteral("user_already_exists"),
                             QStringLiteral("User already registered"));
        // A repeated sign-up before confirmation sends the mail again and returns the stored user.
        // The password and metadata of this second request are not saved; those of the first
        // remain.
        if (!confirmed) {
            m_db.exec(QStringLiteral("UPDATE auth_users SET confirmation_sent_at = ? WHERE id = ?"),
                      {Database::now(), userId});
            sendMail(email, QStringLiteral("confirmation"));
            return okJson(userJson(userId));
        }
        // Nothing tells a stranger that the address is taken: an invented user with no identities.
        const QString now = Database::now();
        // Nothing is stored, so the id belongs to no row and no mail goes out. The object has a
        // confirmation_sent_at and no email_confirmed_at, as a user still waiting for confirmation
        // would.
        return okJson({{QStringLiteral("id"), Database::newUuid()},
                       {QStringLiteral("aud"), QStringLiteral("authenticated")},
                       {QStringLiteral("role"), QString()},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("phone"), QString()},
                       {QStringLiteral("confirmation_sent_at"), now},
                       {QStringLiteral("app_metadata"), kAppMetadata},
                       {QStringLiteral("user_metadata"), metadata},
                       {QStringLiteral("identities"), QJsonArray()},
                       {QStringLiteral("created_at"), now},
                       {QStringLiteral("updated_at"), now},
                       {QStringLiteral("is_anonymous"), false}});
    }

    // The user counts as confirmed from the start exactly when the settings ask for no
    // confirmation.
    const QString userId = createUser(email, hashPassword(password), !m_settings.confirmSignups, false, {}, metadata);
    if (m_settings.confirmSignups) {
        sendMail(email, QStringLiteral("confirmation"));
        // No session and no tokens yet: checkPassword() refuses this user until the confirmation
        // time is set.
        return okJson(userJson(userId));
    }
    const QString now = Database::now();
    // Written before sessionJson() reads the row, so the user in the answer carries its first
    // sign-in time.
    m_db.exec(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
    const QString sessionId = Database::newUuid();
    m_db.exec(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"),
              {sessionId, userId, now});
    return okJson(sessionJson(userId, sessionId));
}

HttpResponse AuthService::recover(const HttpRequest& request)
{
    // Trimmed and put in lower case like the stored address, so that differences in typing still
    // find the account.
    const QString email = bodyObject(request).value(QStringLiteral("email")).toString().trimmed().toLower();
    auto query = m_db.exec(QStringLiteral("SELECT id FROM auth_users WHERE email = ?"), {email});
    // The same answer for unknown addresses: no account enumeration.
    if (query && query->next()) {
        m_db.exec(QStringLiteral("UPDATE auth_users SET recovery_sent_at = ? WHERE id = ?"),
                  {Database::now(), query->value(0).toString()});
        sendMail(email, QStringLiteral("recovery"));
    }
    return okJson({});
}

// Returns the claims of a verified token that names a user, or fills the error and returns
// nothing. A missing token is a 401, and a bad or expired one a 403. The session is not checked
// here; logout() and user() each do that with their own query.
std::optional<QJsonObject> AuthService::requireUserToken(const HttpRequest& request, HttpResponse* error) const
{
    const QByteArray token = bearerToken(request);
    if (token.isEmpty()) {
        *error = authError(request, 401, QStringLiteral("no_authorization"),
                           QStringLiteral("This endpoint requires a valid Bearer token"));
        return std::nullopt;
    }
    Jwt::Failure failure = Jwt::Failure::None;
    const auto claims = m_jwt.verify(token, QDateTime::currentSecsSinceEpoch(), &failure);
    if (!claims) {
        *error =
            authError(request, 403, QStringLiteral("bad_jwt"),
                      failure == Jwt::Failure::Expired
                          ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid "
                                           "claims: token is expired")
                          : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid"));
        return std::nullopt;
    }
    // The anon and service keys are signed with the same secret and pass the verification, but
    // their payloads have no sub, so they stop here.
    if (claims->value(QStringLiteral("sub")).toString().isEmpty()) {
        *error = authError(request, 403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
        return std::nullopt;
    }
    return claims;
}

// Ends the sessions that the scope selects, always within the token's own user: all of them, the
// current one, or all but the current one.
HttpResponse AuthService::logout(const HttpRequest& request)
{
    HttpResponse error;
    const auto claims = requireUserToken(request, &error);
    if (!claims)
        return error;
    const QString scope = queryValue(request, QStringLiteral("scope"));
    const QString userId = claims->value(QStringLiteral("sub")).toString();
    const QString sessionId = claims->value(QStringLiteral("session_id")).toString();
    // Only a session's own token ends sessions: an impersonation grant has none, and must not end
    // the owner's.
    auto session =
        m_db.exec(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?"), {sessionId, userId});
    if (claims->value(QStringLiteral("impersonation")).toBool() || !session || !session->next())
        return authError(request, 403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"));

    // The condition on the session, by the column that names it in each table.
    QString comparison;
    // The order must follow the placeholders built below: the user first, then the session for the
    // scopes that compare it.
    QVariantList binds{userId};
    // Left empty on purpose: without a comparison the condition covers all the user's sessions,
    // which is also what a missing scope means.
    if (scope.isEmpty() || scope == QLatin1String("global")) {
    } else if (scope == QLatin1String("local")) {
        comparison = QStringLiteral(" = ?");
        binds.append(sessionId);
    } else if (scope == QLatin1String("others")) {
        comparison = QStringLiteral(" <> ?");
        binds.append(sessionId);
    } else {
        // An unknown scope returns before either DELETE, so nothing is removed.
        return authError(request, 400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unsupported logout scope \"%1\"").arg(scope));
    }
    // For the scope "local" and the column session_id this gives "user_id = ? AND session_id = ?";
    // for "others" and id it gives "user_id = ? AND id <> ?". The column becomes part of the SQL
    // text, so it has to be a fixed name from the code, never request data.
    const auto where = [&comparison](const char* column) {
        return comparison.isEmpty() ? QStringLiteral("user_id = ?")
                                    : QStringLiteral("user_id = ? AND ") + QLatin1String(column) + comparison;
    };
    // The same values fit both statements because only the column name differs. Both tables must
    // be cleared by the same condition, or refresh tokens would stay behind for sessions that are
    // gone.
    m_db.exec(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE ") + where("session_id"), binds);
    m_db.exec(QStringLiteral("DELETE FROM auth_sessions WHERE ") + where("id"), binds);
    HttpResponse response;
    // Success has no body, unlike the JSON answers of the other routes.
    response.status = 204;
    return response;
}

// Looks up the user first and the session second, so a deleted user is reported as user_not_found
// even if the session is gone too. After a logout, an access token that has not expired is refused
// here.
HttpResponse AuthService::user(const HttpRequest& request)
{
    HttpResponse error;
    const auto claims = requireUserToken(request, &error);
    if (!claims)
        return error;
    const QJsonObject user = userJson(claims->value(QStringLiteral("sub")).toString());
    if (user.isEmpty())
        return authError(request, 403, QStringLiteral("user_not_found"),
                         QStringLiteral("User from sub claim in JWT does not exist"));
    // A token without a session_id claim searches for an empty id, so it needs a matching row like
    // any other.
    auto session = m_db.exec(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"),
                             {claims->value(QStringLiteral("session_id")).toString()});
    if (!session || !session->next())
        return authError(request, 403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"));
    return okJson(user);
}

HttpResponse AuthService::outbox(const HttpRequest& request)
{
    // Mails can carry what lets someone into an account: only the service key lists them.
    Jwt::Failure failure = Jwt::Failure::None;
    // The service key may arrive as a bearer, in the apikey header or in the query, and is
    // recognised by its verified role claim.
    const auto caller = callerFromToken(bearerOrKey(request), &failure);
    if (!caller || caller->role != Caller::Role::Service)
        return authError(request, 403, QStringLiteral("not_admin"), QStringLiteral("User not allowed"));
    QJsonArray mails;
    // Oldest first, so the latest mail is at the end. If the query fails, the answer is an empty
    // list.
    if (auto rows =
            m_db.exec(QStringLiteral("SELECT id, email, kind, created_at FROM auth_outbox ORDER BY created_at"))) {
        while (rows->next()) {
            mails.append(QJsonObject{{QStringLiteral("id"), rows->value(0).toString()},
                                     {QStringLiteral("email"), rows->value(1).toString()},
                                     {QStringLiteral("kind"), rows->value(2).toString()},
                                     {QStringLiteral("created_at"), rows->value(3).toString()}});
        }
    }
    // Serialised here because okJson() takes an object and this answer is an array.
    return HttpResponse::json(200, QJsonDocument(mails).toJson(QJsonDocument::Compact));
}

} // namespace tolvin::devserver
