// An update's signature check: the input is the public key file, the signature file and the
// message, separated by NUL bytes.

#include "minisign.h"

#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    QString error;
    (void)tolvin::shell::minisign::verify(parts.value(0), parts.value(1), parts.value(2), &error);
    (void)tolvin::shell::minisign::decodeFileSetting(QString::fromLatin1(parts.value(0)));
    return 0;
}
