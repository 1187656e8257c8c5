#include "ssereader.h"

namespace tolvin {

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 sequence that the next bytes may still
// complete: a lead byte and the continuation bytes it allows, fewer than it needs.
qsizetype unfinishedTail(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto lead = uchar(bytes.at(bytes.size() - back));
        if ((lead & 0xC0) == 0x80)
            continue; // a continuation byte: the lead is further back
        const int needed = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead <= 0xDF ? 1 : 0;
        if (needed < back)
            return 0; // ASCII, an invalid lead, or a sequence already complete
        if (back >= 2) {
            // The second byte's range depends on the lead (no overlong forms, no surrogates, nothing
            // past U+10FFFF).
            const auto second = uchar(bytes.at(bytes.size() - back + 1));
            const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high)
                return 0;
        }
        return back;
    }
    return 0;
}

} // namespace

void SseReader::feed(QByteArrayView bytes, const Sink& sink)
{
    // Decoded up to the last sequence boundary the next bytes cannot move, so that a stream reads
    // the same however it is cut into pieces, bad bytes included.
    m_held.append(bytes.data(), bytes.size());
    if (!m_bomChecked) {
        // Only the stream's first bytes may be a byte order mark; anywhere else U+FEFF is text.
        static const QByteArray bom("\xEF\xBB\xBF");
        if (m_held.size() < bom.size() && bom.startsWith(m_held))
            return;
        if (m_held.startsWith(bom))
            m_held.remove(0, bom.size());
        m_bomChecked = true;
    }
    const qsizetype keep = unfinishedTail(m_held);
    const QString text = m_decoder.decode(QByteArrayView(m_held).first(m_held.size() - keep));
    m_held.remove(0, m_held.size() - keep);
    take(text, sink);
}

void SseReader::finish(const Sink& sink)
{
    // What is still held is an unfinished sequence: U+FFFD, as any other bad byte.
    m_bomChecked = true;
    const QString rest = m_decoder.decode(m_held);
    m_held.clear();
    take(rest, sink);
    m_pending.clear();
    m_data.clear();
    m_hasData = false;
    m_type.clear();
}

void SseReader::take(QStringView text, const Sink& sink)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n') && m_afterCarriage && i == start) {
            // The LF of a CRLF whose CR ended the previous piece.
            m_afterCarriage = false;
            start = i + 1;
            continue;
        }
        m_pending.append(text.mid(start, i - start));
        line(m_pending, sink);
        m_pending.clear();
        m_afterCarriage = c == QLatin1Char('\r');
        if (m_afterCarriage && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            m_afterCarriage = false;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        m_afterCarriage = false;
        m_pending.append(text.mid(start));
    }
}

void SseReader::line(QStringView text, const Sink& sink)
{
    if (text.isEmpty()) {
        if (m_hasData) {
            m_data.chop(1); // the line feed after the last data line
            if (sink)
                sink({m_type.isEmpty() ? QStringLiteral("message") : m_type, m_data, m_lastEventId});
        }
        m_data.clear();
        m_hasData = false;
        m_type.clear();
        return;
    }
    if (text.front() == QLatin1Char(':'))
        return;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QStringView field = colon < 0 ? text : text.left(colon);
    QStringView value = colon < 0 ? QStringView() : text.mid(colon + 1);
    if (value.startsWith(QLatin1Char(' ')))
        value = value.mid(1);
    if (field == QLatin1String("data")) {
        m_data.append(value);
        m_data.append(QLatin1Char('\n'));
        m_hasData = true;
    } else if (field == QLatin1String("event")) {
        m_type = value.toString();
    } else if (field == QLatin1String("id")) {
        if (!value.contains(QChar(0)))
            m_lastEventId = value.toString();
    } else if (field == QLatin1String("retry")) {
        const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar ch) {
            return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        });
        bool ok = false;
        const int ms = value.toInt(&ok);
        if (digits && ok)
            m_retry = ms;
    }
}

} // namespace tolvin
