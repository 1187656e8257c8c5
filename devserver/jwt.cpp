/*
 * Builds and checks compact HS256 tokens: header, payload and signature, each in base64url and
 * joined by dots. Signing turns a JSON object into compact bytes, encodes them and appends an
 * HMAC. Verifying goes from shape to decoding, algorithm, signature and last the claims, and the
 * first check that fails decides the reason reported. Both directions share the secret given at
 * construction.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <sodium.h>

namespace tolvin::devserver {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray header()
{
    return QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(kBase64Url);
}

// A segment of a compact JWS: base64url letters only, no padding, nothing else.
bool isSegment(const QByteArray& segment)
{
    // split('.') keeps empty parts, so "a..b" has three segments and is refused here for its empty
    // middle one.
    return !segment.isEmpty() && std::all_of(segment.cbegin(), segment.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

Jwt::Jwt(QByteArray secret)
    : m_secret(std::move(secret))
{}

QByteArray Jwt::signPayload(const QByteArray& payloadJson) const
{
    // The MAC covers the encoded text, not the raw JSON, so verify() can recompute it from the
    // segments as received.
    const QByteArray signingInput = header() + '.' + payloadJson.toBase64(kBase64Url);
    const QByteArray mac = QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
    return signingInput + '.' + mac.toBase64(kBase64Url);
}

QByteArray Jwt::sign(const QJsonObject& payload) const
{
    return signPayload(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> Jwt::verify(const QByteArray& token, qint64 nowSeconds, Failure* failure) const
{
    auto fail = [failure](Failure why) -> std::optional<QJsonObject> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    const QList<QByteArray> parts = token.split('.');
    // The decoder skips characters it does not know, so anything past the signature would pass.
    if (parts.size() != 3 || !std::all_of(parts.cbegin(), parts.cend(), isSegment))
        return fail(Failure::Malformed);
    const auto headerJson = QByteArray::fromBase64Encoding(parts[0], kBase64Url);
    const auto payloadJson = QByteArray::fromBase64Encoding(parts[1], kBase64Url);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], kBase64Url);
    if (!headerJson || !payloadJson || !signature)
        return fail(Failure::Malformed);
    // Bytes that are no JSON object give an empty object, whose alg reads as "", so such a header
    // ends as BadSignature, not Malformed.
    const QJsonObject head = QJsonDocument::fromJson(*headerJson).object();
    if (head.value(QStringLiteral("alg")).toString() != QLatin1String("HS256"))
        return fail(Failure::BadSignature);

    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256);
    // sodium_memcmp reads the same number of bytes from both sides, so the sizes must match first;
    // its time does not depend on where they differ.
    if (expected.size() != signature.decoded.size()
        || sodium_memcmp(expected.constData(), signature.decoded.constData(), size_t(expected.size())) != 0)
        return fail(Failure::BadSignature);

    const QJsonDocument payload = QJsonDocument::fromJson(*payloadJson);
    if (!payload.isObject())
        return fail(Failure::Malformed);
    const QJsonObject claims = payload.object();
    const QJsonValue exp = claims.value(QStringLiteral("exp"));
    // With exp 1000 a token passes at 999 and is Expired at 1000.
    if (exp.isDouble() && qint64(exp.toDouble()) <= nowSeconds)
        return fail(Failure::Expired);
    if (failure)
        *failure = Failure::None;
    return claims;
}

} // namespace tolvin::devserver
