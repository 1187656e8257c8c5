// The answer stream: read whole and read in pieces cut where the input's first bytes say, the
// events must be the same; then every event is folded into the assistant message.

#include "ssereader.h"
#include "streamfolder.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tolvin;

namespace {

QList<SseReader::Event> readAll(const QList<QByteArrayView>& pieces)
{
    QList<SseReader::Event> events;
    SseReader reader;
    const auto sink = [&events](const SseReader::Event& event) { events.append(event); };
    for (QByteArrayView piece : pieces)
        reader.feed(piece, sink);
    reader.finish(sink);
    return events;
}

bool same(const QList<SseReader::Event>& a, const QList<SseReader::Event>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].data != b[i].data || a[i].lastEventId != b[i].lastEventId)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first four bytes choose the cuts; the rest is the stream.
    if (size < 4)
        return 0;
    const uint32_t seed =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    QList<QByteArrayView> pieces;
    uint32_t state = seed | 1;
    for (qsizetype at = 0; at < stream.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype length = qMin<qsizetype>(stream.size() - at, 1 + qsizetype(state % 16));
        pieces.append(QByteArrayView(stream.data() + at, length));
        at += length;
    }
    const QList<SseReader::Event> whole = readAll({stream});
    if (!same(whole, readAll(pieces)))
        std::abort();

    StreamFolder folder(QStringLiteral("fuzzfuzzfuzzfuzz"));
    try {
        for (const SseReader::Event& event : whole)
            folder.apply(event.data);
    } catch (const TurnFailure&) {
        // A failed turn is an answer too.
    }
    (void)StreamFolder::toJson(folder.message());
    return 0;
}
