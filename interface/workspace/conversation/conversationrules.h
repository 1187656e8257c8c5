#pragma once

#include "records.h"
#include "textfold.h"
#include "turntransport.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolvin {

// The conversation view's decisions that need no screen: what is shown of a message and in which
// list, the time separators, feedback targets, mentions and attachments. Pure functions.
namespace conversation {

inline constexpr int kSeparatorGapSeconds = 15 * 60;
inline constexpr int kMaxAttachments = 5;
inline const QString kAttachmentText = QStringLiteral("Te adjunto esto.");

// The text parts joined by line feeds; with a limit, at most that many characters of it, so that a
// huge answer costs no more than what is kept.
[[nodiscard]] QString displayText(const UiMessage& message, qsizetype limit = -1);
// How long displayText() is, without joining anything.
[[nodiscard]] qsizetype displayLength(const UiMessage& message);
// The part of a text too long to draw that is drawn: at most `limit` characters, ending at a line
// break in its last fifth when there is one, and never inside a surrogate pair.
[[nodiscard]] QString shownPart(const QString& text, qsizetype limit);
// Every part whose output is an object with a text `url`.
[[nodiscard]] QStringList imageUrls(const UiMessage& message);
[[nodiscard]] bool hasVisibleContent(const UiMessage& message);
// How the transcript draws a message: "user", "handoff" (an answer that hands the work to a
// teammate) or "answer".
[[nodiscard]] QString entryKind(const UiMessage& message);
// A hand-off notice's text: without its leading "🤝" and the spaces after it.
[[nodiscard]] QString handOffText(const QString& text);
// The stored id to rate: the metadata's dbMessageId when it is a UUID, else the id when it is one.
[[nodiscard]] std::optional<QString> feedbackId(const UiMessage& message);
[[nodiscard]] bool isUuid(const QString& text);

// The history, then the streamed messages it does not already hold (by stored id or id, and user
// messages by their trimmed text).
[[nodiscard]] QList<UiMessage> displayedList(const QList<UiMessage>& history, const QList<UiMessage>& chat);
// How many streamed messages, from the first, a fresh history makes unneeded: up to the last one it
// holds a stored copy of. What follows (a stopped answer, a failed turn) has no copy and stays.
[[nodiscard]] qsizetype storedChatCount(const QList<UiMessage>& history, const QList<UiMessage>& chat);

// A row of the transcript: the message it shows (at `index` of the history, or of the streamed
// messages when `live`), the separator above it and which delegate draws it.
struct TranscriptRow {
    QString id;
    bool live = false;
    int index = 0;
    QString separator;
    QString kind;

    friend bool operator==(const TranscriptRow&, const TranscriptRow&) = default;
};

// The rows shown, by the merge rule; messages without visible content get none.
[[nodiscard]] QList<TranscriptRow> transcriptRows(const QList<UiMessage>& history, const QList<UiMessage>& chat,
                                                  const QDateTime& now);
// How many rows at the start keep their delegates when `before` becomes `after`: the same message
// drawn by the same kind of delegate. The rest is replaced.
[[nodiscard]] qsizetype keptRows(const QList<TranscriptRow>& before, const QList<TranscriptRow>& after);
// How many rows at the start of `before` are gone from `after` while the rest follows on: the
// history holds the newest messages only, so the oldest leave as new ones come. 0 when the first
// row of `after` is not a row of `before` drawn by the same kind of delegate.
[[nodiscard]] qsizetype droppedRows(const QList<TranscriptRow>& before, const QList<TranscriptRow>& after);

// One entry per message: the separator text above it, or empty. Messages without visible content,
// or whose time cannot be read, get none and do not count.
[[nodiscard]] QStringList separators(const QList<UiMessage>& messages, const QDateTime& now);
// "Hoy 09:05", "Ayer 18:30", or "mar 3 mar · 09:05".
[[nodiscard]] QString separatorText(const QDateTime& time, const QDateTime& now);

// The phrases of the thinking indicator, in order.
[[nodiscard]] const QStringList& thinkingPhrases();

// The query after the last "@" that starts the text or follows white space; none otherwise, or
// when there is nothing to mention.
[[nodiscard]] std::optional<QString> mentionQuery(const QString& text);
// For an empty query the first 5 agents and 3 connectors; else the first 8 whose name contains it.
[[nodiscard]] QList<Mentionable> mentionMatches(const QList<Mentionable>& all, const QString& query);
// The "@" and query at the end replaced by "@name ".
[[nodiscard]] QString pickMention(const QString& text, const QString& name);
// Escape: the last "@" and what follows go.
[[nodiscard]] QString dropMention(const QString& text);
// The text without the white space at its end.
[[nodiscard]] QString withoutTrailingSpace(const QString& text);
// A connector from the "+" menu: " @name " after the text without its trailing spaces.
[[nodiscard]] QString invokeConnector(const QString& text, const QString& name);

// The attachments after adding files: dropped files only when images or PDF; never more than five.
[[nodiscard]] QList<Attachment> addAttachments(const QList<Attachment>& current, const QList<Attachment>& incoming,
                                               bool dropped);

} // namespace conversation
} // namespace tolvin
