/*
 * Verifies minisign signatures with libsodium and reads items from the signed comment. verify
 * first checks the layout of both files and that their key ids agree, then the signature over the
 * message, and last the global signature over that signature and its comment. The first step that
 * fails ends the check with its reason. commentItem does no checking itself, so its input should
 * be a comment that verify has handed out.
 */
#include "minisign.h"

#include <QList>

#include <sodium.h>

namespace tolvin::shell::minisign {

namespace {

QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> result;
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        result.append(line);
    }
    return result;
}

// Returns false in each case, so a caller can report and leave in one statement; a null error is
// allowed.
bool fail(QString* error, const char* why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

} // namespace

QByteArray decodeFileSetting(const QString& base64)
{
    return QByteArray::fromBase64(base64.trimmed().toLatin1());
}

bool verify(const QByteArray& publicKeyFile, const QByteArray& signatureFile, const QByteArray& message, QString* error,
            QByteArray* trustedComment)
{
    if (sodium_init() < 0)
        return fail(error, "libsodium no arranca");
    const QList<QByteArray> keyLines = lines(publicKeyFile);
    // value(1) gives an empty array when the second line is missing, which the size check below
    // then refuses.
    const QByteArray key = QByteArray::fromBase64(keyLines.value(1));
    // 42 bytes: 2 of algorithm, 8 of key id and 32 of public key, which therefore starts at offset
    // 10.
    if (key.size() != 42 || !key.startsWith("Ed"))
        return fail(error, "clave pública no válida");

    const QList<QByteArray> signatureLines = lines(signatureFile);
    if (signatureLines.size() < 4 || !signatureLines[0].startsWith("untrusted comment: ")
        || !signatureLines[2].startsWith("trusted comment: "))
        return fail(error, "firma con formato no válido");
    const QByteArray signature = QByteArray::fromBase64(signatureLines[1]);
    const QByteArray global = QByteArray::fromBase64(signatureLines[3]);
    // 74 bytes: 2 of algorithm, 8 of key id and 64 of signature. The global signature is the bare
    // 64.
    if (signature.size() != 74 || global.size() != 64)
        return fail(error, "firma con formato no válido");
    const QByteArray algorithm = signature.left(2);
    if (algorithm != "Ed" && algorithm != "ED")
        return fail(error, "algoritmo de firma desconocido");
    if (signature.mid(2, 8) != key.mid(2, 8))
        return fail(error, "la firma es de otra clave");

    const auto* publicKey = reinterpret_cast<const unsigned char*>(key.constData() + 10);
    QByteArray signed_ = message;
    // In the prehashed form the signature covers the 64-byte BLAKE2b hash of the message; in the
    // legacy form, the message itself.
    if (algorithm == "ED") {
        signed_.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(signed_.data()), crypto_generichash_BYTES_MAX,
                           reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                           nullptr, 0);
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData() + 10),
                                    reinterpret_cast<const unsigned char*>(signed_.constData()),
                                    quint64(signed_.size()), publicKey)
        != 0)
        return fail(error, "la firma no corresponde al fichero");

    const QByteArray comment = signatureLines[2].mid(QByteArray("trusted comment: ").size());
    // Signing the 64 signature bytes together with the comment ties the two: a comment taken from
    // another signature fails here.
    const QByteArray trusted = signature.mid(10) + comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.constData()),
                                    reinterpret_cast<const unsigned char*>(trusted.constData()),
                                    quint64(trusted.size()), publicKey)
        != 0)
        return fail(error, "el comentario de confianza no está firmado");
    // Written only after both signatures hold, so on failure the caller's value stays untouched.
    if (trustedComment)
        *trustedComment = comment;
    return true;
}

std::optional<QByteArray> commentItem(const QByteArray& trustedComment, const QByteArray& name)
{
    // The colon keeps longer names from matching: "file" finds "a.zip" in "filename:b file:a.zip".
    // The first match wins, and a value ends at the next space or tab.
    const QByteArray prefix = name + ':';
    QByteArray spaced = trustedComment;
    spaced.replace('\t', ' ');
    for (const QByteArray& item : spaced.split(' ')) {
        if (item.startsWith(prefix))
            return item.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace tolvin::shell::minisign
