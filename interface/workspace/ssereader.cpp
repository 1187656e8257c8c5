/*
 * Splits a byte stream into server-sent events. feed decodes each piece and passes it to take,
 * which collects complete lines across pieces; line gathers the fields, and a blank line hands the
 * event to the sink. The decoder, the pending line and the event fields carry over between calls,
 * so pieces may break anywhere, even inside a character.
 */
#include "ssereader.h"

namespace tolvin {

void SseReader::feed(QByteArrayView bytes, const Sink& sink)
{
    const QString text = m_decoder.decode(bytes);
    take(text, sink);
}

void SseReader::finish(const Sink& sink)
{
    // Whatever the decoder still holds is an unfinished sequence: U+FFFD, as any other bad byte.
    const QString rest = m_decoder.decode(QByteArrayView());
    take(rest, sink);
    // An event still without its closing blank line is dropped here. The last event id and the
    // retry time are kept.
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
        // When "data: a" and a CR end one piece and the LF opens the next, counting that LF as a
        // line of its own would be a blank line and send the event too early. An LF further on is
        // past start and ends a line as usual.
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
        // Tracks that a data line came, even an empty one: "data:" alone sends an event with empty
        // text, while an event name without data sends nothing.
        if (m_hasData) {
            m_data.chop(1); // the line feed after the last data line
            if (sink)
                sink({m_type.isEmpty() ? QStringLiteral("message") : m_type, m_data, m_lastEventId});
        }
        // Data and type belong to one event; the last event id stays for those that follow.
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
    // Only one space is dropped, so "data:  x" keeps the second.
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
        // toInt alone would also accept a sign or surrounding spaces. Its ok flag catches numbers
        // too large for an int, which leave the retry time as it was.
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
