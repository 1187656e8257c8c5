#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>

namespace tolvin {

// A server-sent events stream read as the HTML standard says: UTF-8 (a sequence may be split between
// two reads), CR, LF or CRLF line ends, comment lines, the data, event, id and retry fields, and an
// event dispatched at each blank line with its data lines joined by line feeds. An event left
// without its blank line when the stream ends is dropped.
class SseReader
{
public:
    struct Event {
        QString type; // "message" unless the event named another
        QString data;
        QString lastEventId;
    };
    using Sink = std::function<void(const Event&)>;

    // Reads the next bytes, handing each complete event to `sink` in order.
    void feed(QByteArrayView bytes, const Sink& sink);
    // The end of the stream.
    void finish(const Sink& sink);

    [[nodiscard]] std::optional<int> retryMs() const { return m_retry; }
    [[nodiscard]] QString lastEventId() const { return m_lastEventId; }

private:
    void take(QStringView text, const Sink& sink);
    void line(QStringView text, const Sink& sink);

    // Each piece is decoded on its own, a byte order mark kept as text: the reader cuts the pieces.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QByteArray m_held; // the start of a UTF-8 sequence that the next bytes may finish
    bool m_bomChecked = false;
    QString m_pending;            // the current line, not yet ended
    bool m_afterCarriage = false; // the last character read was a CR: a LF right after it is the same end
    QString m_data;
    bool m_hasData = false;
    QString m_type;
    QString m_lastEventId;
    std::optional<int> m_retry;
};

} // namespace tolvin
