#pragma once

#include <QByteArray>
#include <QHash>

namespace tolvin::devserver {

class HttpExchange;

// The image CDN's stand-in under /cdn/: posters drawn on first request (PNG or JPEG, portrait
// 4:5, or 9:16 when the name holds "story"), a short WAV tone for audio and a two-second Motion
// JPEG clip in AVI for video. Byte ranges are honoured, as media players ask for them.
class CdnService
{
public:
    void handle(HttpExchange& exchange);

private:
    struct File {
        QByteArray type;
        QByteArray bytes;
    };
    const File* fileFor(const QString& name);

    QHash<QString, File> m_files;
};

} // namespace tolvin::devserver
