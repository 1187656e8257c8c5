/*
 * Turns the stored history and the streamed messages into the rows a conversation shows, and holds
 * the text rules for mentions, attachments and ratings. transcriptRows joins the main steps:
 * displayedList merges the two lists, separators dates the merged list, and messages with nothing
 * to show are then left out. StoredCopies gives displayedList and storedChatCount the same notion
 * of a message already stored. Nothing is kept between calls except constant tables, and the
 * current time is passed in by the caller.
 */
#include "conversationrules.h"

#include "markdownblocks.h"

#include "spanishtime.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace tolvin::conversation {

namespace {

// Trimmed, so that two copies of a message differing only in outer whitespace compare equal in
// StoredCopies.
QString userText(const UiMessage& message)
{
    return displayText(message).trimmed();
}

} // namespace

// Joins the text parts with line breaks. A negative limit takes everything; otherwise reading
// stops once the limit is reached and later parts are not touched. Parts "abc" and "def" with
// limit 5 give "abc", a line break and "d".
QString displayText(const UiMessage& message, qsizetype limit)
{
    QString text;
    bool first = true;
    for (const MessagePart& part : message.parts) {
        if (part.type != QLatin1String("text"))
            continue;
        if (!first)
            text.append(QLatin1Char('\n'));
        // A flag rather than a test for empty text: an empty first part still gets its line break
        // after it, which keeps the length equal to what displayLength counts.
        first = false;
        if (limit < 0) {
            text.append(part.text);
            continue;
        }
        text.append(QStringView(part.text).left(std::max<qsizetype>(0, limit - text.size())));
        if (text.size() >= limit)
            return text.left(limit);
    }
    return text;
}

qsizetype displayLength(const UiMessage& message)
{
    // Each text part counts one line break too many, and starting at -1 takes it back: "abc" and
    // "def" give -1 + 4 + 4 = 7. Without text parts the -1 remains and is raised to 0 below.
    qsizetype length = -1;
    for (const MessagePart& part : message.parts) {
        if (part.type == QLatin1String("text"))
            length += 1 + part.text.size();
    }
    return std::max<qsizetype>(0, length);
}

QString shownPart(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The cut prefers a line break in the last fifth of the limit. With limit 100, a break at
    // index 80 to 99 ends the text just before it. An earlier break would lose too much, so the
    // text is cut at 100, or at 99 when 100 would split a surrogate pair.
    qsizetype end = limit;
    const qsizetype lineBreak = text.lastIndexOf(QLatin1Char('\n'), limit - 1);
    if (lineBreak >= limit - limit / 5)
        end = lineBreak;
    else if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QStringList imageUrls(const UiMessage& message)
{
    QStringList urls;
    for (const MessagePart& part : message.parts) {
        // Any part whose output is an object with a string "url" counts as an image; the part's
        // type is not looked at.
        const QJsonValue url = part.output.toObject().value(QStringLiteral("url"));
        if (part.output.isObject() && url.isString())
            urls.append(url.toString());
    }
    return urls;
}

bool hasVisibleContent(const UiMessage& message)
{
    return !displayText(message).trimmed().isEmpty() || !imageUrls(message).isEmpty();
}

bool isUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

QList<TranscriptRow> transcriptRows(const QList<UiMessage>& history, const QList<UiMessage>& chat, const QDateTime& now)
{
    const QList<UiMessage> shown = displayedList(history, chat);
    // Computed on the merged list before rows are skipped, with one entry per message, so
    // above.at(i) belongs to shown.at(i).
    const QStringList above = separators(shown, now);
    QList<TranscriptRow> rows;
    int chatIndex = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const UiMessage& message = shown.at(i);
        if (!hasVisibleContent(message))
            continue;
        TranscriptRow row{.id = message.id, .separator = above.at(i), .kind = entryKind(message)};
        // The merged list begins with the entire history, so below history.size() the position is
        // also the index in the history. Later entries come from the chat.
        if (i < history.size()) {
            row.index = i;
        } else {
            // Merged chat messages keep their order, so the search only moves forward. With three
            // stored messages and a chat of two whose first is already stored, the entry at
            // position 3 skips chat index 0 and gets index 1.
            while (chatIndex < chat.size() && chat.at(chatIndex).id != message.id)
                ++chatIndex;
            row.live = true;
            row.index = chatIndex;
        }
        rows.append(row);
    }
    return rows;
}

// Length of the common start of both lists. The kind is compared as well as the id, because it
// decides which delegate draws the row.
qsizetype keptRows(const QList<TranscriptRow>& before, const QList<TranscriptRow>& after)
{
    qsizetype kept = 0;
    while (kept < before.size() && kept < after.size() && before.at(kept).id == after.at(kept).id
           && before.at(kept).kind == after.at(kept).kind)
        ++kept;
    return kept;
}

// How many rows at the front of the old list come before the new list's first row: A B C followed
// by B C D gives 1. When that row is not found, or the new list is empty, the answer is 0.
qsizetype droppedRows(const QList<TranscriptRow>& before, const QList<TranscriptRow>& after)
{
    if (after.isEmpty())
        return 0;
    const TranscriptRow& first = after.first();
    const auto found = std::find_if(before.cbegin(), before.cend(), [&first](const TranscriptRow& row) {
        return row.id == first.id && row.kind == first.kind;
    });
    return found == before.cend() ? 0 : found - before.cbegin();
}

QString entryKind(const UiMessage& message)
{
    if (message.role == QLatin1String("user"))
        return QStringLiteral("user");
    // A delegate that already carries a result is not a handoff and falls through to "answer".
    if (message.role == QLatin1String("assistant") && message.metadata.delegate && !message.metadata.delegate->result)
        return QStringLiteral("handoff");
    return QStringLiteral("answer");
}

QString handOffText(const QString& text)
{
    // The line is plain text: emphasis the agent wrote would otherwise show as asterisks.
    static const QString handshake = QStringLiteral("🤝");
    if (!text.startsWith(handshake))
        return markdown::plainText(text);
    // The emoji takes two UTF-16 units, so the start comes from the string's size and not from
    // counting one character.
    qsizetype start = handshake.size();
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return markdown::plainText(text.mid(start));
}

// The database id wins over the message's own id. A message with a UUID in neither place cannot be
// rated.
std::optional<QString> feedbackId(const UiMessage& message)
{
    if (message.metadata.dbMessageId && isUuid(*message.metadata.dbMessageId))
        return message.metadata.dbMessageId;
    if (isUuid(message.id))
        return message.id;
    return std::nullopt;
}

namespace {

// Whether the history holds a stored copy of a streamed message, by the merge rule.
class StoredCopies
{
public:
    explicit StoredCopies(const QList<UiMessage>& history)
    {
        for (const UiMessage& message : history) {
            m_ids.insert(message.id);
            if (message.role == QLatin1String("user"))
                m_userTexts.insert(userText(message));
        }
    }

    [[nodiscard]] bool holds(const UiMessage& message) const
    {
        if (m_ids.contains(message.id)
            || (message.metadata.dbMessageId && m_ids.contains(*message.metadata.dbMessageId)))
            return true;
        // User messages also match by text, so a copy stored under another id still counts as
        // stored.
        return message.role == QLatin1String("user") && m_userTexts.contains(userText(message));
    }

private:
    QSet<QString> m_ids;
    QSet<QString> m_userTexts;
};

} // namespace

QList<UiMessage> displayedList(const QList<UiMessage>& history, const QList<UiMessage>& chat)
{
    const StoredCopies stored(history);
    QList<UiMessage> shown = history;
    for (const UiMessage& message : chat) {
        if (!stored.holds(message))
            shown.append(message);
    }
    return shown;
}

// Gives the position just after the last stored chat message, not the number of matches: if only
// the second of three is stored, the result is 2.
qsizetype storedChatCount(const QList<UiMessage>& history, const QList<UiMessage>& chat)
{
    const StoredCopies stored(history);
    for (qsizetype i = chat.size(); i > 0; --i) {
        if (stored.holds(chat.at(i - 1)))
            return i;
    }
    return 0;
}

// The time must be valid, since the weekday and month index the tables below; separators checks
// this before calling. Days are compared as local dates, so a message from 23:59 reads "Ayer" one
// minute later.
QString separatorText(const QDateTime& time, const QDateTime& now)
{
    const QDateTime local = time.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    if (day == today)
        return QStringLiteral("Hoy ") + clock;
    if (day == today.addDays(-1))
        return QStringLiteral("Ayer ") + clock;
    static const char* const weekdays[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    static const char* const months[] = {"ene", "feb", "mar",  "abr", "may", "jun",
                                         "jul", "ago", "sept", "oct", "nov", "dic"};
    // Weekdays go through UTF-8 because of their accents, while the months are plain ASCII. A
    // Wednesday 5 March at 09:30 gives "mié 5 mar · 09:30".
    return QString::fromUtf8(weekdays[day.dayOfWeek() - 1]) + QLatin1Char(' ') + QString::number(day.day())
           + QLatin1Char(' ') + QLatin1String(months[day.month() - 1]) + QStringLiteral(" · ") + clock;
}

QStringList separators(const QList<UiMessage>& messages, const QDateTime& now)
{
    QStringList out;
    QDateTime previous;
    for (const UiMessage& message : messages) {
        QString text;
        if (hasVisibleContent(message)) {
            // A message without a creation time counts as sent now. One whose time cannot be
            // parsed gets no separator and leaves the previous time as it was.
            const QDateTime time =
                message.metadata.createdAt ? spanishtime::parseInstant(*message.metadata.createdAt) : now;
            if (time.isValid()) {
                // The gap is measured from the previous visible message, not from the last
                // separator, so a long run of closely spaced messages has just one at its top.
                if (!previous.isValid() || previous.secsTo(time) > kSeparatorGapSeconds)
                    text = separatorText(time, now);
                previous = time;
            }
        }
        out.append(text);
    }
    return out;
}

const QStringList& thinkingPhrases()
{
    static const QStringList phrases{
        QStringLiteral("Pensando…"),
        QStringLiteral("Consultando los datos del club…"),
        QStringLiteral("Repasando fichas de alumnos…"),
        QStringLiteral("Haciendo números…"),
        QStringLiteral("Dándole al coco…"),
        QStringLiteral("Redactando la respuesta…"),
    };
    return phrases;
}

// The last "@" opens a mention only at the start of the text or after whitespace: "hola @an" gives
// "an", while "ana@club" gives none. A bare "@" gives an empty query, which is different from no
// mention.
std::optional<QString> mentionQuery(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    if (at > 0 && !text.at(at - 1).isSpace())
        return std::nullopt;
    return text.mid(at + 1);
}

QList<Mentionable> mentionMatches(const QList<Mentionable>& all, const QString& query)
{
    QList<Mentionable> out;
    // With nothing typed yet, up to five agents are offered and then up to three connectors,
    // whatever their order in the list. A typed query searches both kinds together and stops at
    // eight matches.
    if (query.trimmed().isEmpty()) {
        int agents = 0;
        int connectors = 0;
        for (const Mentionable& entry : all) {
            if (entry.kind == QLatin1String("agent") && agents < 5) {
                out.append(entry);
                ++agents;
            }
        }
        for (const Mentionable& entry : all) {
            if (entry.kind == QLatin1String("connector") && connectors < 3) {
                out.append(entry);
                ++connectors;
            }
        }
        return out;
    }
    const QString wanted = foldForSearch(query);
    for (const Mentionable& entry : all) {
        if (foldForSearch(entry.name).contains(wanted))
            out.append(entry);
        if (out.size() == 8)
            break;
    }
    return out;
}

// Replaces everything from the last "@" on: "hola @an" with the name Ana becomes "hola @Ana" and a
// space. That space ends the mention for further typing.
QString pickMention(const QString& text, const QString& name)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    return (at < 0 ? text : text.left(at)) + QLatin1Char('@') + name + QLatin1Char(' ');
}

QString dropMention(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? text : text.left(at);
}

QString withoutTrailingSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Adds a mention at the end and leaves earlier ones alone. Trailing whitespace is removed first so
// that exactly one space comes before the "@", or none when the text is blank.
QString invokeConnector(const QString& text, const QString& name)
{
    const QString head = withoutTrailingSpace(text);
    return head.isEmpty() ? QLatin1Char('@') + name + QLatin1Char(' ')
                          : head + QStringLiteral(" @") + name + QLatin1Char(' ');
}

QList<Attachment> addAttachments(const QList<Attachment>& current, const QList<Attachment>& incoming, bool dropped)
{
    QList<Attachment> out = current;
    for (const Attachment& file : incoming) {
        // Only dropped files are filtered by type here; files that come in another way are added
        // as they are.
        if (dropped && !file.mediaType.startsWith(QLatin1String("image/"))
            && file.mediaType != QLatin1String("application/pdf"))
            continue;
        out.append(file);
    }
    // The surplus is cut from the end, so files attached earlier keep their place and the newest
    // ones are left out.
    if (out.size() > kMaxAttachments)
        out.resize(kMaxAttachments);
    return out;
}

} // namespace tolvin::conversation
