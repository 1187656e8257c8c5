/*
 * Talks to the backend's auth and table endpoints for one session, held in memory and mirrored in
 * the bridge's credential store. Requests go through send(), which applies a live impersonation,
 * tracks reachability and parses the answer. Code that needs a token asks session(), which loads
 * the stored session and refreshes it when little time is left. Sign-in, refresh and sign-out pass
 * their outcome to store(), which updates memory, ticker, marker and credential store, and they
 * emit authStateChanged only afterwards, so listeners find the new state in place.
 */
#include "backendclient.h"

#include "desktopbridge.h"
#include "impersonationstore.h"
#include "restquery.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <memory>

namespace tolvin {

namespace {

// The client refreshes before a request when less than this is left, and on its ticker when less
// than kTickMarginSeconds is left.
constexpr qint64 kExpiryMarginSeconds = 90;
// Larger than kExpiryMarginSeconds so that the ticker renews first: with 110 seconds left a tick
// refreshes, while session() would still hand out the token as it is.
constexpr qint64 kTickMarginSeconds = 120;

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// An empty body, broken JSON and anything that is not an object or array all become null. Callers
// then use toObject() or toArray() on it and get an empty result, so missing fields read as empty
// instead of failing; the raw bytes stay available in Reply::text.
QJsonValue parseBody(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        return QJsonValue::Null;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue::Null;
}

// The order of the keys is their priority, and empty or non-string values are passed over: with
// msg before message, {"msg":"","message":"Bad"} gives "Bad". A null string means no key matched.
QString firstText(const QJsonObject& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

} // namespace

// Leaves the ticker stopped; loadStoredSession() and store() start it once there is a session. The
// credential store is not read here but when a caller first needs the session.
BackendClient::BackendClient(const AppSettings& settings, QNetworkAccessManager& network, DesktopBridge& bridge,
                             ImpersonationStore& impersonation, Options options, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
    , m_bridge(bridge)
    , m_impersonation(impersonation)
    , m_options(std::move(options))
{
    m_ticker.setInterval(m_options.refreshTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &BackendClient::tick);
}

BackendClient::~BackendClient() = default;

// Uses the first label of the host, so abc.example.com gives "sb-abc-auth-token". The same key
// names the credential account and the marker entry, so changing its form would leave sessions
// already saved unfound.
QString BackendClient::storageKey() const
{
    return QStringLiteral("sb-") + m_settings.backendUrl.host().section(QLatin1Char('.'), 0, 0)
           + QStringLiteral("-auth-token");
}

QString BackendClient::defaultSessionMarkerPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/com.tolvin.agents/session.json");
}

// An empty bearer falls back to the anonymous key, which is how calls made without a session, such
// as sign-in and sign-up, are authorised. The path is joined to the base address as text, so it
// must begin with a slash.
QNetworkRequest BackendClient::authRequest(const QString& pathAndQuery, const QByteArray& bearer) const
{
    QNetworkRequest request(QUrl(m_settings.backendUrl.toString() + QStringLiteral("/auth/v1") + pathAndQuery));
    request.setRawHeader("apikey", m_settings.backendAnonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_settings.backendAnonKey.toUtf8() : bearer));
    request.setRawHeader("Content-Type", "application/json;charset=UTF-8");
    // authError() looks for this header in the answer to decide which field holds the error code.
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    return request;
}

// Takes its arguments by value because the coroutine outlives the call that started it. A network
// failure does not throw: it comes back as status 0, which callers have to handle themselves.
QCoro::Task<BackendClient::Reply> BackendClient::send(QByteArray method, QNetworkRequest request, QByteArray body)
{
    // While an impersonation is live, table requests are authorised as the impersonated school;
    // the auth API and other hosts keep the caller's own bearer.
    const QString address = request.url().toString();
    if (address.startsWith(m_settings.backendUrl.toString()) && !address.contains(QLatin1String("/auth/v1"))) {
        // Replaces the bearer the caller has set, so execute() need not know about impersonation.
        if (const std::optional<QString> token = m_impersonation.currentToken())
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    std::unique_ptr<QNetworkReply> reply(method == "HEAD" ? m_network.head(request)
                                                          : m_network.sendCustomRequest(request, method, body));
    // The client may be destroyed while the answer is awaited. After that only locals may be
    // touched, and the check of self below comes first so that the member reads behind it are
    // skipped.
    QPointer self(this);
    co_await reply.get();
    Reply result;
    // Without an HTTP answer the attribute is missing and converts to 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A request given up here says nothing about the server.
    if (self && reply->error() != QNetworkReply::OperationCanceledError
        && address.startsWith(m_settings.backendUrl.toString()) && m_reachable != (result.status != 0)) {
        // Any HTTP status counts as reachable, a 500 included. The signal marks changes only:
        // starting from reachable, the statuses 200, 500, 0, 0, 401 emit twice, at the first 0 and
        // at the 401.
        m_reachable = result.status != 0;
        Q_EMIT reachableChanged(m_reachable);
    }
    result.text = reply->readAll();
    result.body = parseBody(result.text);
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

// Builds the error without throwing it, so attemptSignIn() can return it as a value while the
// other auth calls throw it.
BackendError BackendClient::authError(const Reply& reply)
{
    const QJsonObject body = reply.body.toObject();
    if (reply.status == 0)
        return BackendError(0, QStringLiteral("network"), QStringLiteral("Failed to fetch"), body);
    bool versioned = false;
    // Dates written year first sort as text in date order, so a plain comparison is enough:
    // "2024-06-01" passes and "2023-06-01" does not. Answers that pass carry their code in "code",
    // the others in "error_code".
    for (const auto& [name, value] : reply.headers)
        versioned =
            versioned || (name.compare("x-supabase-api-version", Qt::CaseInsensitive) == 0 && value >= "2024-01-01");
    const QString code =
        versioned ? body.value(QStringLiteral("code")).toString() : body.value(QStringLiteral("error_code")).toString();
    QString message = firstText(body, {"msg", "message", "error_description", "error"});
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(reply.status);
    return BackendError(reply.status, code, message, body);
}

// Loads once. Later calls return at once, and calls made during the load wait for
// authStateChanged. That is why INITIAL_SESSION is emitted even when no session was found, and
// only after m_session and m_loaded are set: without it those callers would keep waiting.
QCoro::Task<> BackendClient::loadStoredSession()
{
    if (m_loaded)
        co_return;
    if (m_loading) {
        co_await qCoro(this, &BackendClient::authStateChanged);
        co_return;
    }
    m_loading = true;
    // Only ask the credential store when a session was noted as kept there.
    bool noted = m_options.sessionMarkerPath.isEmpty();
    // With no marker path the credential store is asked straight away. Otherwise a marker that is
    // missing, unreadable or without this backend's key leaves noted false, and the load ends with
    // no session.
    QFile marker(m_options.sessionMarkerPath);
    if (!noted && marker.open(QIODevice::ReadOnly))
        noted = QJsonDocument::fromJson(marker.readAll()).object().contains(storageKey());
    if (noted) {
        const std::optional<QString> stored = co_await m_bridge.readCredential(storageKey());
        if (stored)
            m_session = Session::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object(), nowSeconds());
    }
    m_loaded = true;
    m_loading = false;
    if (m_session)
        m_ticker.start();
    Q_EMIT authStateChanged(QStringLiteral("INITIAL_SESSION"));
}

// An empty session means signing out: the ticker stops, the marker entry goes and the credential
// is deleted. No signal is sent from here, so each caller emits the event that fits once this has
// finished.
QCoro::Task<> BackendClient::store(std::optional<Session> session)
{
    // The session is taken in before the first suspension; the rest works from the member.
    m_session = std::move(session);
    // Keeps a later loadStoredSession() from reading an older credential over the session just
    // set.
    m_loaded = true;
    if (m_session)
        m_ticker.start();
    else
        m_ticker.stop();
    const QString key = storageKey();
    const QString value =
        m_session ? QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact)) : QString();
    writeMarker(!value.isEmpty());
    if (value.isEmpty())
        co_await m_bridge.deleteCredential(key);
    else
        co_await m_bridge.saveCredential(key, value);
}

// Reads the existing object and changes one entry, so entries for other backends in the same file
// survive: removing "sb-abc-auth-token" leaves "sb-xyz-auth-token" alone. An empty path turns the
// marker off.
void BackendClient::writeMarker(bool present)
{
    if (m_options.sessionMarkerPath.isEmpty())
        return;
    QJsonObject marker;
    QFile existing(m_options.sessionMarkerPath);
    if (existing.open(QIODevice::ReadOnly))
        marker = QJsonDocument::fromJson(existing.readAll()).object();
    existing.close();
    if (present)
        marker.insert(storageKey(), QStringLiteral("credential-store"));
    else
        marker.remove(storageKey());
    // The marker holds no secret; it is still the user's own business.
    QDir().mkpath(QFileInfo(m_options.sessionMarkerPath).absolutePath());
    QSaveFile file(m_options.sessionMarkerPath);
    if (file.open(QIODevice::WriteOnly)) {
        // Set before commit() puts the file in place, so it does not appear under its final name
        // with wider permissions.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(marker).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Runs one request at a time. The first caller sends it and learns whether a new session was
// stored; callers arriving meanwhile wait for refreshFinished and learn only whether a session is
// held.
QCoro::Task<bool> BackendClient::refresh()
{
    if (m_refreshing) {
        co_await qCoro(this, &BackendClient::refreshFinished);
        co_return m_session.has_value();
    }
    if (!m_session)
        co_return false;
    m_refreshing = true;
    // Arguments are built before co_await: GCC 12 cannot keep string literals inside its operand.
    const QNetworkRequest request = authRequest(QStringLiteral("/token?grant_type=refresh_token"), {});
    // Kept as a local to recognise, after the wait, whether the member still holds the session
    // this request was made for.
    const QString refreshed = m_session->refreshToken;
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshed}}).toJson(QJsonDocument::Compact);
    const Reply reply = co_await send("POST", request, body);
    bool ok = false;
    const std::optional<Session> fresh = Session::fromJson(reply.body.toObject(), nowSeconds());
    // A 500, or a 2xx answer without a readable session, leads to no store() call: ok stays false
    // and the held session is kept.
    if (!m_session || m_session->refreshToken != refreshed) {
        // Signed out, or another session came in meanwhile: this answer belongs to neither.
    } else if (reply.status >= 200 && reply.status < 300) {
        if (fresh) {
            co_await store(fresh);
            ok = true;
            const QString event = QStringLiteral("TOKEN_REFRESHED");
            Q_EMIT authStateChanged(event);
        }
    } else if (reply.status >= 400 && reply.status < 500) {
        // The refresh token no longer works: the session is over.
        co_await store(std::nullopt);
        const QString event = QStringLiteral("SIGNED_OUT");
        Q_EMIT authStateChanged(event);
    }
    // A network failure keeps the session for the next try.
    m_refreshing = false;
    // Emitted on each of the outcomes above, because waiting callers resume only on this signal.
    // The flag is cleared first so that one of them can start a new refresh at once.
    Q_EMIT refreshFinished();
    co_return ok;
}

// With expiresAt at 1000, a tick at 880 leaves exactly 120 seconds and does nothing, while one at
// 881 starts the refresh. The returned task can be dropped: QCoro starts a coroutine at the call
// and lets it run on without its task object.
void BackendClient::tick()
{
    if (m_session && !m_refreshing && m_session->expiresAt - nowSeconds() < kTickMarginSeconds)
        refresh();
}

// With 60 seconds left this refreshes first. If the server cannot be reached, the old token is
// still handed out until those 60 seconds have passed; after that the answer is empty, though the
// member is kept for a later try. A refused refresh clears the member, so the copy is empty too.
QCoro::Task<std::optional<Session>> BackendClient::session()
{
    co_await loadStoredSession();
    if (m_session && m_session->expiresAt - nowSeconds() < kExpiryMarginSeconds) {
        co_await refresh();
        // A refresh that could not reach the server leaves a session that may still be usable.
        if (m_session && m_session->expiresAt <= nowSeconds())
            co_return std::nullopt;
    }
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<Session> copy = m_session;
    co_return copy;
}

// The error in the pair has meaning only when the session is empty; on success it is a filler with
// status 0. A failed attempt returns before store(), so a session already held stays untouched.
QCoro::Task<std::pair<std::optional<Session>, BackendError>> BackendClient::attemptSignIn(QString email,
                                                                                          QString password)
{
    const QNetworkRequest request = authRequest(QStringLiteral("/token?grant_type=password"), {});
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("gotrue_meta_security"), QJsonObject()}})
                                .toJson(QJsonDocument::Compact);
    const Reply reply = co_await send("POST", request, body);
    if (reply.status < 200 || reply.status >= 300)
        co_return std::make_pair(std::optional<Session>(), authError(reply));
    const std::optional<Session> session = Session::fromJson(reply.body.toObject(), nowSeconds());
    // The server accepted the request but its answer holds no usable session, so the 500 is made
    // up here and is not the HTTP status received.
    if (!session)
        co_return std::make_pair(std::optional<Session>(),
                                 BackendError(500, QString(), QStringLiteral("Auth session or user missing")));
    co_await store(session);
    Q_EMIT authStateChanged(QStringLiteral("SIGNED_IN"));
    co_return std::make_pair(session, BackendError(0, QString(), QString()));
}

// Drops the error, so a wrong password and a lost connection both give an empty result;
// signInWithPassword() throws the cause instead.
QCoro::Task<std::optional<Session>> BackendClient::trySignInWithPassword(QString email, QString password)
{
    const auto attempt = co_await attemptSignIn(email, password);
    co_return attempt.first;
}

QCoro::Task<Session> BackendClient::signInWithPassword(QString email, QString password)
{
    const auto attempt = co_await attemptSignIn(email, password);
    if (!attempt.first)
        throw attempt.second;
    co_return *attempt.first;
}

QCoro::Task<Session> BackendClient::setSession(QString accessToken, QString refreshToken)
{
    // The access token's own expiry decides whether it can be used as it is.
    const QList<QString> parts = accessToken.split(QLatin1Char('.'));
    // The claims are the second of the token's dot-separated parts, in base64url. For text without
    // a dot, value(1) is empty, exp reads as 0 and the token is handled as expired.
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts.value(1).toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    const qint64 expiresAt = qint64(claims.value(QStringLiteral("exp")).toDouble());
    if (expiresAt <= nowSeconds()) {
        // Only carries the refresh token to refresh(), which reads it from the member; a
        // successful answer replaces the whole session through store().
        m_session = Session{accessToken, refreshToken, 0, {}, {}};
        m_loaded = true;
        // The result is taken first: GCC 12 miscompiles co_await inside a condition.
        const bool refreshed = co_await refresh();
        if (!refreshed)
            throw BackendError(401, QStringLiteral("session_expired"), QStringLiteral("Auth session missing!"));
        Session copy = *m_session;
        co_return copy;
    }
    // The claims above were only decoded, so the server judges the token here; its answer also
    // supplies the user record for the session.
    const QNetworkRequest userRequest = authRequest(QStringLiteral("/user"), accessToken.toUtf8());
    const Reply user = co_await send("GET", userRequest, {});
    if (user.status < 200 || user.status >= 300)
        throw authError(user);
    // Shaped like the answer of the token endpoint, so that Session::fromJson() can read it as it
    // does after a sign-in.
    QJsonObject raw{{QStringLiteral("access_token"), accessToken},
                    {QStringLiteral("refresh_token"), refreshToken},
                    {QStringLiteral("token_type"), QStringLiteral("bearer")},
                    {QStringLiteral("expires_in"), expiresAt - nowSeconds()},
                    {QStringLiteral("expires_at"), expiresAt},
                    {QStringLiteral("user"), user.body.toObject()}};
    const std::optional<Session> session = Session::fromJson(raw, nowSeconds());
    co_await store(session);
    Q_EMIT authStateChanged(QStringLiteral("SIGNED_IN"));
    co_return *session;
}

QCoro::Task<SignUpResult> BackendClient::signUp(QString email, QString password, QJsonObject data)
{
    const QNetworkRequest request = authRequest(QStringLiteral("/signup"), {});
    // A default QJsonValue is JSON null, so the two challenge fields are sent as null and not left
    // out.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                      {QStringLiteral("password"), password},
                                                      {QStringLiteral("data"), data},
                                                      {QStringLiteral("gotrue_meta_security"), QJsonObject()},
                                                      {QStringLiteral("code_challenge"), QJsonValue()},
                                                      {QStringLiteral("code_challenge_method"), QJsonValue()}})
                                .toJson(QJsonDocument::Compact);
    const Reply reply = co_await send("POST", request, body);
    if (reply.status < 200 || reply.status >= 300)
        throw authError(reply);
    const QJsonObject answer = reply.body.toObject();
    SignUpResult result;
    result.session = Session::fromJson(answer, nowSeconds());
    // When the answer opens no session, its whole body is taken as the user. In that case nothing
    // is stored and no event is emitted, and the caller sees an empty result.session.
    result.user = result.session ? result.session->user : answer;
    if (result.session) {
        co_await store(result.session);
        Q_EMIT authStateChanged(QStringLiteral("SIGNED_IN"));
    }
    co_return result;
}

// Leaves the session alone and returns nothing: a 2xx answer ends it quietly, anything else, a
// network failure included, throws.
QCoro::Task<> BackendClient::resetPasswordForEmail(QString email)
{
    const QNetworkRequest request = authRequest(QStringLiteral("/recover"), {});
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                                      {QStringLiteral("code_challenge"), QJsonValue()},
                                                      {QStringLiteral("code_challenge_method"), QJsonValue()},
                                                      {QStringLiteral("gotrue_meta_security"), QJsonObject()}})
                                .toJson(QJsonDocument::Compact);
    const Reply reply = co_await send("POST", request, body);
    if (reply.status < 200 || reply.status >= 300)
        throw authError(reply);
}

// Loads first so that a session saved by an earlier run is also ended on the server and not just
// forgotten here. SIGNED_OUT is emitted even when there was no session to end.
QCoro::Task<> BackendClient::signOut()
{
    co_await loadStoredSession();
    if (m_session) {
        // The server may already have ended it: whatever it answers, the session ends here.
        const QNetworkRequest request =
            authRequest(QStringLiteral("/logout?scope=global"), m_session->accessToken.toUtf8());
        co_await send("POST", request, {});
    }
    co_await store(std::nullopt);
    Q_EMIT authStateChanged(QStringLiteral("SIGNED_OUT"));
}

QCoro::Task<std::optional<QString>> BackendClient::sessionAccessToken()
{
    const std::optional<Session> current = co_await session();
    co_return current ? std::optional<QString>(current->accessToken) : std::nullopt;
}

// A live impersonation wins, and the user's own session is then neither loaded nor refreshed;
// sessionAccessToken() ignores impersonation.
QCoro::Task<std::optional<QString>> BackendClient::effectiveAccessToken()
{
    if (const std::optional<QString> token = m_impersonation.currentToken())
        co_return token;
    co_return co_await sessionAccessToken();
}

// Throws BackendError for any answer outside 2xx and for a network failure, so a returned result
// means success. Without a session the query still goes out, with the anonymous key as bearer.
QCoro::Task<RestResult> BackendClient::execute(RestQuery query)
{
    const std::optional<Session> current = co_await session();
    // Strict parsing does not repair the address, so query.target() must come already
    // percent-encoded.
    QNetworkRequest request(
        QUrl(m_settings.backendUrl.toString() + QStringLiteral("/rest/v1/") + query.target(), QUrl::StrictMode));
    request.setRawHeader("apikey", m_settings.backendAnonKey.toUtf8());
    request.setRawHeader("Authorization",
                         "Bearer " + (current ? current->accessToken.toUtf8() : m_settings.backendAnonKey.toUtf8()));
    const bool write = query.method() != RestQuery::Method::Get && query.method() != RestQuery::Method::Head;
    // PostgREST takes the schema from Accept-Profile on reads and from Content-Profile on writes.
    request.setRawHeader(write ? "Content-Profile" : "Accept-Profile", "public");
    if (write)
        request.setRawHeader("Content-Type", "application/json");
    if (!query.preferences().isEmpty())
        request.setRawHeader("Prefer", query.preferences().join(QStringLiteral(", ")).toUtf8());
    // Asks PostgREST for a bare object, which it refuses unless exactly one row matches. One
    // therefore needs no row check here, while AtMostOne receives an array and is checked at the
    // end.
    if (query.rows() == RestQuery::Rows::One)
        request.setRawHeader("Accept", "application/vnd.pgrst.object+json");

    static const QHash<RestQuery::Method, QByteArray> verbs{{RestQuery::Method::Get, "GET"},
                                                            {RestQuery::Method::Head, "HEAD"},
                                                            {RestQuery::Method::Post, "POST"},
                                                            {RestQuery::Method::Patch, "PATCH"},
                                                            {RestQuery::Method::Delete, "DELETE"}};
    const Reply reply = co_await send(verbs.value(query.method()), request, query.body());
    const QJsonObject error = reply.body.toObject();
    if (reply.status == 0)
        throw BackendError(0, QStringLiteral("network"), QStringLiteral("Failed to fetch"));
    if (reply.status < 200 || reply.status >= 300)
        throw BackendError(reply.status, error.value(QStringLiteral("code")).toString(),
                           error.value(QStringLiteral("message")).toString(), error);

    RestResult result;
    result.status = reply.status;
    result.body = reply.body;
    result.text = reply.text;
    for (const auto& [name, value] : reply.headers) {
        if (name.compare("content-range", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 total = value.mid(value.indexOf('/') + 1).toLongLong(&ok);
            if (ok)
                result.count = total;
        }
    }
    // No rows give null, one row gives that row, and two or more throw a 406. Only body is
    // unwrapped; result.text still holds the array as received.
    if (query.rows() == RestQuery::Rows::AtMostOne) {
        const QJsonArray rows = reply.body.toArray();
        if (rows.size() > 1)
            throw BackendError(406, QStringLiteral("PGRST116"),
                               QStringLiteral("JSON object requested, multiple (or no) rows returned"));
        result.body = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
    }
    co_return result;
}

} // namespace tolvin
