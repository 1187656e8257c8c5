// The composer's side of a conversation (mentions, connectors, attachments) and the ratings of
// its answers.
#include "conversationcontroller.h"

#include "conversationrules.h"
#include "tablesclient.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <exception>

namespace tolvin {

// setMentionIndex stores whatever it is given, so the upper bound is applied on reading: a stored
// 4 over 3 entries reads as 2. An empty list reads as 0, which is then no valid row.
int ConversationController::mentionIndex() const
{
    return m_mentionEntries.isEmpty() ? 0 : std::min(m_mentionIndex, int(m_mentionEntries.size()) - 1);
}

void ConversationController::setMentionIndex(int index)
{
    if (index == m_mentionIndex)
        return;
    m_mentionIndex = index;
    Q_EMIT mentionsChanged();
}

// Rebuilds the whole mention list from the text. Without an open "@" query, or with nobody to
// mention, the list ends up empty. The highlight returns to the first entry because the old index
// meant a row of the old list.
void ConversationController::composerEdited(const QString& text)
{
    QVariantList entries;
    const std::optional<QString> query = conversation::mentionQuery(text);
    if (query && !m_inputs.mentionables.isEmpty()) {
        // pickMention reads the "name" key back from these maps, so the two must agree on it.
        for (const Mentionable& entry : conversation::mentionMatches(m_inputs.mentionables, *query))
            entries.append(QVariantMap{{QStringLiteral("kind"), entry.kind},
                                       {QStringLiteral("name"), entry.name},
                                       {QStringLiteral("color"), entry.color},
                                       {QStringLiteral("blob"), entry.blob},
                                       {QStringLiteral("agentId"), entry.id},
                                       {QStringLiteral("hint"), entry.hint}});
    }
    m_mentionEntries = entries;
    m_mentionIndex = 0;
    Q_EMIT mentionsChanged();
}

bool ConversationController::moveMention(int step)
{
    const int count = int(m_mentionEntries.size());
    if (count == 0)
        return false;
    // Adding count before the second remainder makes a negative step wrap: from 0 of 3, step -1
    // gives -1, then 2. From 2, step 1 gives 0.
    setMentionIndex(((mentionIndex() + step) % count + count) % count);
    return true;
}

// A negative row means the highlighted entry. With no entries that reads as 0, which the bounds
// test rejects, and the text comes back unchanged.
QString ConversationController::pickMention(const QString& text, int row)
{
    const int chosen = row >= 0 ? row : mentionIndex();
    if (chosen >= m_mentionEntries.size())
        return text;
    const QString picked =
        conversation::pickMention(text, m_mentionEntries.at(chosen).toMap().value(QStringLiteral("name")).toString());
    // The entries are recomputed from the new text, so they match what the caller receives.
    composerEdited(picked);
    return picked;
}

QString ConversationController::dropMention(const QString& text)
{
    const QString dropped = conversation::dropMention(text);
    composerEdited(dropped);
    return dropped;
}

QString ConversationController::renderedText(const UiMessage& message) const
{
    const QString text = conversation::displayText(message);
    return conversation::imageUrls(message).isEmpty() ? text : markdown::removeImageEchoes(text, m_parts.imageCdnUrl);
}

MessageDocument* ConversationController::documentOf(const UiMessage& message) const
{
    // The reference is to the map's own slot, created null on first use, so assigning the new
    // document also caches it. A document already cached is returned as it is; its markdown is not
    // set again here.
    MessageDocument*& document = m_documents[message.id];
    if (!document) {
        document = new MessageDocument(m_parts.imageCdnUrl, m_actions, const_cast<ConversationController*>(this));
        document->setMarkdown(renderedText(message));
    }
    return document;
}

// Connectors that are not available are listed too, with "enabled" false.
QVariantList ConversationController::connectors() const
{
    QVariantList out;
    for (const Mentionable& entry : m_inputs.mentionables) {
        if (entry.kind != QLatin1String("connector"))
            continue;
        out.append(QVariantMap{{QStringLiteral("name"), entry.name},
                               {QStringLiteral("color"), entry.color},
                               {QStringLiteral("hint"), entry.hint},
                               {QStringLiteral("enabled"), entry.available}});
    }
    return out;
}

QString ConversationController::invokeConnector(const QString& text, const QString& name) const
{
    return conversation::invokeConnector(text, name);
}

void ConversationController::attachFiles(const QList<QUrl>& files, bool dropped)
{
    // The rule runs on paths and types first, so only the files that stay are read.
    static const QMimeDatabase mimes;
    QList<TurnTransport::Attachment> incoming;
    for (const QUrl& url : files) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        incoming.append({path, mimes.mimeTypeForFile(path).name(), {}});
    }
    // The limit applies before anything is opened: with 4 files attached and 3 chosen, only the
    // first of the 3 is read.
    QList<TurnTransport::Attachment> next = conversation::addAttachments(m_attachments, incoming, dropped);
    // New files sit after the current ones, so the loop stops at the old size and leaves loaded
    // bytes alone. It runs backwards because removeAt shifts the later entries, which have been
    // handled by then.
    for (qsizetype i = next.size() - 1; i >= m_attachments.size(); --i) {
        TurnTransport::Attachment& file = next[i];
        QFile source(file.fileName);
        if (!source.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "[attach] no se pudo leer" << QFileInfo(file.fileName).fileName()
                                 << source.errorString();
            next.removeAt(i);
            continue;
        }
        file.bytes = source.readAll();
        // The full path is needed until the file is read; from here on only the bare name is kept.
        file.fileName = QFileInfo(file.fileName).fileName();
    }
    if (next.size() == m_attachments.size())
        return;
    m_attachments = std::move(next);
    Q_EMIT attachmentsChanged();
}

void ConversationController::removeAttachment(int index)
{
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    Q_EMIT attachmentsChanged();
}

QVariantList ConversationController::attachmentList() const
{
    QVariantList out;
    for (const TurnTransport::Attachment& file : m_attachments)
        out.append(QVariantMap{{QStringLiteral("name"), file.fileName}, {QStringLiteral("mediaType"), file.mediaType}});
    return out;
}

// A single id says which note is open, so opening one closes another. The whole range is announced
// because the row that closes and the row that opens both change. An empty model has no last row
// to name, hence the check.
void ConversationController::setNoteOpen(const QString& feedbackId)
{
    if (feedbackId == m_noteOpen)
        return;
    m_noteOpen = feedbackId;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {NoteOpenRole});
}

void ConversationController::thumbsUp(const QString& feedbackId)
{
    setNoteOpen({});
    rate(feedbackId, 1);
}

// The vote is recorded before the note opens, so it counts even if no note is ever written.
// submitNote then rates the same id again, this time with the text.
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
    if (!conversation::isUuid(feedbackId))
        return;
    // The rating is stored and its rows refreshed before the write is started, so the view does
    // not wait for the server.
    m_ratings.insert(feedbackId, rating);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (conversation::feedbackId(messageOf(m_rows.at(i))) == feedbackId)
            Q_EMIT dataChanged(index(i), index(i), {RatingRole});
    }
    // Trimming comes before the cut, so outer white space does not use up the 500 characters. A
    // note of spaces alone is sent as no note.
    const QString trimmed = note.trimmed().left(500);
    QCoro::Task<bool> write = m_parts.tables->setMessageFeedback(
        m_inputs.school, feedbackId, rating, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
    // The task is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while captures would die with this temporary lambda at the end of the statement.
    m_tasks.add([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(std::move(write)));
}

} // namespace tolvin
