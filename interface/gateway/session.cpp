/*
 * Converts a session between the auth service's JSON object and the struct, keeping members the
 * program does not know in `raw`.
 */
#include "session.h"

namespace tolvin {

QJsonObject Session::toJson() const
{
    // Starts from the received object and then overwrites the known members, so that the struct's
    // current values win over older ones in `raw`.
    QJsonObject object = raw;
    object.insert(QStringLiteral("access_token"), accessToken);
    object.insert(QStringLiteral("refresh_token"), refreshToken);
    object.insert(QStringLiteral("expires_at"), expiresAt);
    object.insert(QStringLiteral("user"), user);
    return object;
}

std::optional<Session> Session::fromJson(const QJsonObject& object, qint64 nowSeconds)
{
    Session session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // An absolute expiry is preferred; a lifetime is counted from the given time, so 3600 at
    // second 1000 gives 4600.
    if (expiresAt.isDouble())
        session.expiresAt = qint64(expiresAt.toDouble());
    else if (expiresIn.isDouble())
        session.expiresAt = nowSeconds + qint64(expiresIn.toDouble());
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresAt <= 0)
        return std::nullopt;
    session.user = object.value(QStringLiteral("user")).toObject();
    session.raw = object;
    // Stores the computed expiry, so that reading `raw` again later does not start the lifetime
    // anew from `expires_in`.
    session.raw.insert(QStringLiteral("expires_at"), session.expiresAt);
    return session;
}

} // namespace tolvin
