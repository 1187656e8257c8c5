#pragma once

#include "caller.h"
#include "jwt.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvin::devserver {

class Database;
class HttpExchange;
struct HttpRequest;
struct HttpResponse;

struct AuthSettings {
    QUrl issuerBase; // the backend base URL; tokens name "<base>/auth/v1" as issuer
    qint64 accessTokenTtl = 3600;
    bool confirmSignups = false;
};

// The auth API under /auth/v1 (password and refresh-token grants, sign-up, recover, logout, user),
// the project's API keys, and the reading of bearer tokens for the other services.
class AuthService
{
public:
    AuthService(Database& db, const QByteArray& jwtSecret, AuthSettings settings);

    [[nodiscard]] const QByteArray& anonKey() const { return m_anonKey; }
    [[nodiscard]] const QByteArray& serviceKey() const { return m_serviceKey; }
    [[nodiscard]] const Jwt& jwt() const { return m_jwt; }

    // The API key gate every backend request passes: a missing or unknown key is refused.
    [[nodiscard]] bool checkApiKey(const HttpRequest& request, HttpResponse* refusal) const;
    // The caller a token speaks for: the anonymous or service key, or a user's access token.
    [[nodiscard]] std::optional<Caller> callerFromToken(const QByteArray& token, Jwt::Failure* failure) const;
    // The signed-in user an "Authorization: Bearer" header speaks for; none for keys, bad tokens or
    // no header, as the web API sees them.
    [[nodiscard]] std::optional<Caller> bearerUser(const HttpRequest& request) const;
    // The bearer of a request, or its API key when it has none.
    // The token after "Authorization: Bearer", empty when there is none.
    [[nodiscard]] static QByteArray bearerToken(const HttpRequest& request);
    [[nodiscard]] static QByteArray bearerOrKey(const HttpRequest& request);

    void handle(HttpExchange& exchange);
    // What a request to the auth routes is answered, worked out now.
    [[nodiscard]] HttpResponse answer(const HttpRequest& request);

    // For seeding: a password hash to share between accounts, and the accounts themselves.
    [[nodiscard]] static QString hashPassword(const QString& password);
    QString createUser(const QString& email, const QString& passwordHash, bool confirmed, bool supportAdmin,
                       const QString& fixedId = {}, const QJsonObject& metadata = {});
    [[nodiscard]] bool isSupportAdmin(const QString& userId);

    // The password grant's checks, for other sign-in doors (the pairing approval page).
    struct PasswordCheck {
        QString userId; // empty when refused
        QString errorCode;
        QString message;
    };
    [[nodiscard]] PasswordCheck checkPassword(const QString& email, const QString& password);
    // A new session for the user, as the token endpoint answers it.
    QJsonObject openSession(const QString& userId);

private:
    HttpResponse passwordGrant(const HttpRequest& request);
    HttpResponse refreshGrant(const HttpRequest& request);
    HttpResponse signUp(const HttpRequest& request);
    HttpResponse recover(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse user(const HttpRequest& request);
    HttpResponse outbox(const HttpRequest& request);

    // A user's access token for the request's bearer, or the error answer for /user and /logout.
    std::optional<QJsonObject> requireUserToken(const HttpRequest& request, HttpResponse* error) const;
    [[nodiscard]] QJsonObject userJson(const QString& userId);
    [[nodiscard]] QJsonObject sessionJson(const QString& userId, const QString& sessionId);
    [[nodiscard]] QString issueRefreshToken(const QString& userId, const QString& sessionId, const QString& parent);
    void sendMail(const QString& email, const QString& kind);

    Database& m_db;
    Jwt m_jwt;
    AuthSettings m_settings;
    QByteArray m_anonKey;
    QByteArray m_serviceKey;
};

} // namespace tolvin::devserver
