#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tolvin {

// A signed-in session as the auth service answers it. The program relies on the tokens, the expiry
// and the user's id; the rest of the object is carried along as it came.
struct Session {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0; // Unix seconds
    QJsonObject user;
    QJsonObject raw;

    [[nodiscard]] QString userId() const { return user.value(QStringLiteral("id")).toString(); }
    [[nodiscard]] QString email() const { return user.value(QStringLiteral("email")).toString(); }
    [[nodiscard]] QJsonObject toJson() const;
    // None unless the object has an access token, a refresh token and an expiry.
    [[nodiscard]] static std::optional<Session> fromJson(const QJsonObject& object, qint64 nowSeconds);
};

} // namespace tolvin
