// An answer's text, whatever it holds, becomes blocks, and a hand-off line's plain text; streamed
// in deltas of any size, it becomes the same blocks at every step as when parsed whole.

#include "markdownblocks.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl cdn(QStringLiteral("http://127.0.0.1:54323/cdn"));
    (void)tolvin::markdown::parseBlocks(text, cdn);
    (void)tolvin::markdown::removeImageEchoes(text, cdn);
    (void)tolvin::markdown::plainText(text);

    const int step = size > 0 ? 1 + data[0] % 16 : 1;
    tolvin::markdown::GrowingParse growing(cdn);
    for (qsizetype length = 0; length < text.size() + step; length += step) {
        const QString prefix = text.left(length);
        qsizetype kept = 0;
        if (growing.parse(prefix, kept) != tolvin::markdown::parseBlocks(prefix, cdn))
            std::abort();
    }
    return 0;
}
