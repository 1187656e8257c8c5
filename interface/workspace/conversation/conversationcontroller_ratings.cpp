// What an answer shows and how it was rated.
#include "conversationcontroller.h"

#include "conversationrules.h"
#include "tablesclient.h"

#include <algorithm>
#include <exception>

namespace tolvin {

QString ConversationController::renderedText(const UiMessage& message) const
{
    const QString text = conversation::displayText(message);
    return conversation::imageUrls(message).isEmpty() ? text : markdown::removeImageEchoes(text, m_parts.imageCdnUrl);
}

// Looks the document up with value(), which adds no entry on a miss, so an unknown id or a user's
// message returns null and leaves the cache untouched. A document is built once per message id and
// reused while it stays cached.
MessageDocument* ConversationController::blocksOf(const QString& messageId)
{
    if (MessageDocument* document = m_documents.value(messageId))
        return document;
    const auto row =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&messageId](const Row& r) { return r.id == messageId; });
    if (row == m_rows.cend() || messageOf(*row).role != QLatin1String("assistant"))
        return nullptr;
    // Parented here: the views use it, this owns it, and drops it when its message is no longer shown.
    auto* document = new MessageDocument(m_parts.imageCdnUrl, m_actions, this);
    document->setMarkdown(renderedText(messageOf(*row)));
    m_documents.insert(messageId, document);
    return document;
}

void ConversationController::setNoteOpen(const QString& feedbackId)
{
    if (feedbackId == m_noteOpen)
        return;
    m_noteOpen = feedbackId;
    // Both the row losing the open note and the one gaining it may lie anywhere, so all rows are
    // told, for this role only.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {NoteOpenRole});
}

void ConversationController::thumbsUp(const QString& feedbackId)
{
    setNoteOpen({});
    rate(feedbackId, 1);
}

void ConversationController::thumbsDown(const QString& feedbackId)
{
    rate(feedbackId, -1);
    setNoteOpen(feedbackId);
}

void ConversationController::submitNote(const QString& feedbackId, const QString& note)
{
    rate(feedbackId, -1, note);
    setNoteOpen({});
}

// Closing without a note still leaves the answer rated -1, and the rating is written again with no
// text.
void ConversationController::cancelNote(const QString& feedbackId)
{
    rate(feedbackId, -1);
    setNoteOpen({});
}

// An id that is not a UUID is dropped before any state changes.
void ConversationController::rate(const QString& feedbackId, int rating, const QString& note)
{
    if (!conversation::isUuid(feedbackId))
        return;
    m_ratings.insert(feedbackId, rating);
    // The loop does not stop at the first match: each row that resolves to this id is refreshed.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (conversation::feedbackId(messageOf(m_rows.at(i))) == feedbackId)
            Q_EMIT dataChanged(index(i), index(i), {RatingRole});
    }
    const QString trimmed = note.trimmed().left(500);
    QCoro::Task<bool> write = m_parts.tables->setMessageFeedback(
        m_inputs.school, feedbackId, rating, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    // Handing the write to m_tasks lets this method return without waiting for it.
    m_tasks.add([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(std::move(write)));
}

} // namespace tolvin
