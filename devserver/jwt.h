#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tolvin::devserver {

// HS256 JSON Web Tokens, as the auth service issues them.
class Jwt
{
public:
    enum class Failure { None, Malformed, BadSignature, Expired };

    explicit Jwt(QByteArray secret);

    // Signs the payload bytes exactly as given, so that well-known keys come out identical.
    [[nodiscard]] QByteArray signPayload(const QByteArray& payloadJson) const;
    [[nodiscard]] QByteArray sign(const QJsonObject& payload) const;

    // The claims of a token signed with our secret that has not expired at `nowSeconds`.
    [[nodiscard]] std::optional<QJsonObject> verify(const QByteArray& token, qint64 nowSeconds,
                                                    Failure* failure = nullptr) const;

private:
    QByteArray m_secret;
};

} // namespace tolvin::devserver
