// An answer's text, whatever it holds, becomes blocks, and a hand-off line's plain text.

#include "markdownblocks.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl cdn(QStringLiteral("http://127.0.0.1:54323/cdn"));
    (void)tolvin::markdown::parseBlocks(text, cdn);
    (void)tolvin::markdown::removeImageEchoes(text, cdn);
    (void)tolvin::markdown::plainText(text);
    return 0;
}
