#pragma once

#include <QByteArray>
#include <QString>

namespace tolvin::shell::minisign {

// Checks a minisign signature (prehashed "ED" or legacy "Ed") of `message` against a public key.
// Both are given as the text of their files. On failure `error` says which step refused.
[[nodiscard]] bool verify(const QByteArray& publicKeyFile, const QByteArray& signatureFile, const QByteArray& message,
                          QString* error);

// Update settings and manifests carry the whole key or signature file as base64.
[[nodiscard]] QByteArray decodeFileSetting(const QString& base64);

} // namespace tolvin::shell::minisign
