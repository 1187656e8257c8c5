// What an answer shows and how it was rated.
#include "conversationcontroller.h"

#include "conversationrules.h"
#include "desktopbridge.h"
#include "tablesclient.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace tolvin {

// An answer over the limit is fetched with one character more than kShownChars, 131073 instead of
// 131072. The extra character makes shownPart see a text longer than its limit and look for a good
// place to cut. Fetched at exactly the limit, the text would come back as it is, possibly ending
// in the middle of a word or of a surrogate pair.
QString ConversationController::renderedText(const UiMessage& message) const
{
    // Only what is drawn is read: an answer of many megabytes costs what a megabyte does.
    const QString text = conversation::displayLength(message) > kShownChars
                             ? conversation::shownPart(conversation::displayText(message, kShownChars + 1), kShownChars)
                             : conversation::displayText(message);
    return conversation::imageUrls(message).isEmpty() ? text : markdown::removeImageEchoes(text, m_parts.imageCdnUrl);
}

void ConversationController::saveWhole(const QString& messageId)
{
    const auto row =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&messageId](const Row& r) { return r.id == messageId; });
    if (row == m_rows.cend() || !m_parts.bridge)
        return;
    // No limit is passed, so the file gets the whole text even when the screen shows a cut one.
    // The coroutine takes both strings by value, so they stay valid while it waits, whatever
    // happens to the rows.
    m_tasks.add(writeWhole(messageId, conversation::displayText(messageOf(*row))));
}

QCoro::Task<> ConversationController::writeWhole(QString messageId, QString text)
{
    // The controller can be destroyed while the save is pending. Members are read only before the
    // wait, and the signal goes out only if this pointer is still set.
    QPointer self(this);
    const QString fileName = QStringLiteral("tolvin-respuesta-%1.md")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    QString path;
    QString error;
    try {
        path = (co_await m_parts.bridge->saveFile(fileName, text.toUtf8())).value_or(QString());
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (self)
        Q_EMIT wholeSaved(messageId, path, error);
}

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
    // The document gets the same cut and echo-free text that renderedText gives, so the blocks
    // never hold more than is drawn.
    document->setMarkdown(renderedText(messageOf(*row)));
    m_documents.insert(messageId, document);
    return document;
}

void ConversationController::setNoteOpen(const QString& feedbackId)
{
    if (feedbackId == m_noteOpen)
        return;
    m_noteOpen = feedbackId;
    // Two rows can change at once, the one whose note closes and the one whose note opens, so the
    // role is announced for the whole range.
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

void ConversationController::cancelNote(const QString& feedbackId)
{
    rate(feedbackId, -1);
    setNoteOpen({});
}

void ConversationController::rate(const QString& feedbackId, int rating, const QString& note)
{
    // An id that is not a UUID is neither remembered nor written.
    if (!conversation::isUuid(feedbackId))
        return;
    m_ratings.insert(feedbackId, rating);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (conversation::feedbackId(messageOf(m_rows.at(i))) == feedbackId)
            Q_EMIT dataChanged(index(i), index(i), {RatingRole});
    }
    // The note is trimmed first and then cut to 500 UTF-16 units. A note of nothing but spaces is
    // sent as no note.
    const QString trimmed = note.trimmed().left(500);
    QCoro::Task<bool> write = m_parts.tables->setMessageFeedback(
        m_inputs.school, feedbackId, rating, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    // The lambda captures nothing and takes the task as a parameter, so the task lives in the
    // coroutine's own frame. A capture would die with the temporary lambda at the first
    // suspension.
    m_tasks.add([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(std::move(write)));
}

} // namespace tolvin
