#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>

#include <optional>

namespace tolvin::devserver {

class HttpExchange;

// The image CDN's stand-in under /cdn/: posters drawn on first request (PNG or JPEG, portrait
// 4:5, or 9:16 when the name holds "story"), a short WAV tone for audio and a two-second Motion
// JPEG clip in AVI for video. Byte ranges are honoured, as media players ask for them.
class CdnService
{
public:
    struct File {
        QByteArray type;
        QByteArray bytes;
    };

    // Files are drawn again when asked for after falling out of a cache of `cacheBytes`: every name
    // is a new file, and anyone may ask for any number of names.
    explicit CdnService(qsizetype cacheBytes = 32 * 1024 * 1024);

    void handle(HttpExchange& exchange);
    // The file a name stands for, if its kind is known.
    [[nodiscard]] std::optional<File> file(const QString& name);
    [[nodiscard]] qsizetype cachedBytes() const { return m_files.totalCost(); }

private:
    QCache<QString, File> m_files;
};

} // namespace tolvin::devserver
