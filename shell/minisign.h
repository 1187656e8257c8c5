#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvin::shell::minisign {

// Checks a minisign signature (prehashed "ED" or legacy "Ed") of `message` against a public key.
// Both are given as the text of their files. On failure `error` says which step refused; on success
// `trustedComment`, when given, receives the signed comment.
[[nodiscard]] bool verify(const QByteArray& publicKeyFile, const QByteArray& signatureFile, const QByteArray& message,
                          QString* error, QByteArray* trustedComment = nullptr);

// The value of a "name:value" item of a trusted comment (items are separated by tabs or spaces).
[[nodiscard]] std::optional<QByteArray> commentItem(const QByteArray& trustedComment, const QByteArray& name);

// Update settings and manifests carry the whole key or signature file as base64.
[[nodiscard]] QByteArray decodeFileSetting(const QString& base64);

} // namespace tolvin::shell::minisign
