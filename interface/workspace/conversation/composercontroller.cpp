/*
 * Keeps the state behind a message composer: the list of mention suggestions and the files
 * attached. Text is not stored here; each text operation takes the current text, returns the new
 * one and passes it through edited, which rebuilds the suggestions. Attached files are read on a
 * worker thread and merged back into the list when read resumes. Views learn of changes through
 * the signals.
 */
#include "composercontroller.h"

#include "conversationrules.h"
#include "logging.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace tolvin {

namespace {

// Runs on a worker thread. The rule runs on paths and types first (a type may need the file's first
// bytes), so only the files that may join `current` are read; one that cannot be read comes back
// without a name.
QList<Attachment> readAll(QList<Attachment> current, QStringList paths, bool dropped)
{
    static const QMimeDatabase mimes;
    QList<Attachment> incoming;
    for (const QString& path : std::as_const(paths))
        incoming.append({path, mimes.mimeTypeForFile(path).name(), {}});
    // addAttachments gets the current files so that it can apply its rules to the whole, and mid
    // then keeps only the newcomers. This relies on the current files staying at the front of the
    // result.
    QList<Attachment> files = conversation::addAttachments(current, incoming, dropped).mid(current.size());
    for (Attachment& file : files) {
        QFile source(file.fileName);
        if (!source.open(QIODevice::ReadOnly)) {
            qCWarning(lcConversation).noquote()
                << "[attach] no se pudo leer" << QFileInfo(file.fileName).fileName() << source.errorString();
            // The empty name marks a failed file, which read() removes before merging.
            file.fileName.clear();
            continue;
        }
        file.bytes = source.readAll();
        // Until here fileName holds the full path, which opening needs; from now on it is the bare
        // name.
        file.fileName = QFileInfo(file.fileName).fileName();
    }
    return files;
}

} // namespace

ComposerController::ComposerController(QObject* parent)
    : QObject(parent)
{}

void ComposerController::setMentionables(const QList<Mentionable>& mentionables)
{
    m_mentionables = mentionables;
    // Suggestions already open are left as they are until the next call to edited.
    Q_EMIT connectorsChanged();
}

int ComposerController::mentionIndex() const
{
    // Clamped to the last row, because setMentionIndex stores whatever it is given.
    return m_mentionEntries.isEmpty() ? 0 : std::min(m_mentionIndex, int(m_mentionEntries.size()) - 1);
}

void ComposerController::setMentionIndex(int index)
{
    if (index == m_mentionIndex)
        return;
    m_mentionIndex = index;
    Q_EMIT mentionsChanged();
}

void ComposerController::edited(const QString& text)
{
    QVariantList entries;
    const std::optional<QString> query = conversation::mentionQuery(text);
    if (query && !m_mentionables.isEmpty()) {
        for (const Mentionable& entry : conversation::mentionMatches(m_mentionables, *query))
            entries.append(QVariantMap{{QStringLiteral("kind"), entry.kind},
                                       {QStringLiteral("name"), entry.name},
                                       {QStringLiteral("color"), entry.color},
                                       {QStringLiteral("blob"), entry.blob},
                                       {QStringLiteral("agentId"), entry.id},
                                       {QStringLiteral("hint"), entry.hint}});
    }
    // Ordinary typing without suggestions ends here, so it does not signal on every keystroke.
    if (entries.isEmpty() && m_mentionEntries.isEmpty() && m_mentionIndex == 0)
        return;
    m_mentionEntries = entries;
    // A rebuilt list puts the highlight back on its first row, as the old index may now point at
    // another entry.
    m_mentionIndex = 0;
    Q_EMIT mentionsChanged();
}

bool ComposerController::moveMention(int step)
{
    const int count = int(m_mentionEntries.size());
    if (count == 0)
        return false;
    // Wraps at both ends. The second modulo is needed because C++ keeps the sign: with 3 rows,
    // index 0 and step -1, -1 % 3 is -1, and (-1 + 3) % 3 gives 2, the last row.
    setMentionIndex(((mentionIndex() + step) % count + count) % count);
    return true;
}

QString ComposerController::pickMention(const QString& text, int row)
{
    // A negative row means the highlighted one. With no suggestions, chosen is at least 0 and the
    // size is 0, so the text comes back unchanged.
    const int chosen = row >= 0 ? row : mentionIndex();
    if (chosen >= m_mentionEntries.size())
        return text;
    const QString picked =
        conversation::pickMention(text, m_mentionEntries.at(chosen).toMap().value(QStringLiteral("name")).toString());
    // The suggestions must follow the new text, which the caller has to put in the field itself.
    edited(picked);
    return picked;
}

QString ComposerController::dropMention(const QString& text)
{
    const QString dropped = conversation::dropMention(text);
    edited(dropped);
    return dropped;
}

QVariantList ComposerController::connectors() const
{
    QVariantList out;
    for (const Mentionable& entry : m_mentionables) {
        if (entry.kind != QLatin1String("connector"))
            continue;
        out.append(QVariantMap{{QStringLiteral("name"), entry.name},
                               {QStringLiteral("color"), entry.color},
                               {QStringLiteral("hint"), entry.hint},
                               {QStringLiteral("enabled"), entry.available}});
    }
    return out;
}

QString ComposerController::invokeConnector(const QString& text, const QString& name)
{
    const QString invoked = conversation::invokeConnector(text, name);
    edited(invoked);
    return invoked;
}

void ComposerController::attachFiles(const QList<QUrl>& files, bool dropped)
{
    QStringList paths;
    for (const QUrl& url : files) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // Skips a pointless read when the list is already full; the exact limit is applied later, in
    // readAll and again in read.
    if (paths.isEmpty() || m_attachments.size() >= conversation::kMaxAttachments)
        return;
    // Counts the batches still being read; read() takes it down again once its batch has landed.
    ++m_reads;
    Q_EMIT attachmentsChanged();
    m_tasks.add(read(std::move(paths), dropped));
}

QCoro::Task<> ComposerController::read(QStringList paths, bool dropped)
{
    // The controller may be destroyed while the worker runs, so this guard is checked before any
    // member is touched. The worker gets its own copy of the attachments, as the list can change
    // meanwhile.
    QPointer self(this);
    QList<Attachment> done = co_await QtConcurrent::run(readAll, m_attachments, std::move(paths), dropped);
    if (!self)
        co_return;
    done.removeIf([](const Attachment& file) { return file.fileName.isEmpty(); });
    // Another batch may have landed meanwhile; the limit holds over both.
    m_attachments = conversation::addAttachments(m_attachments, done, dropped);
    --m_reads;
    Q_EMIT attachmentsChanged();
}

void ComposerController::removeAttachment(int index)
{
    if (index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    Q_EMIT attachmentsChanged();
}

QVariantList ComposerController::attachmentList() const
{
    QVariantList out;
    for (const Attachment& file : m_attachments)
        out.append(QVariantMap{{QStringLiteral("name"), file.fileName}, {QStringLiteral("mediaType"), file.mediaType}});
    return out;
}

// The exchange empties the list in the same step, so a file is handed over only once. A batch
// still being read is not included and joins the list when it lands.
QList<Attachment> ComposerController::takeAttachments()
{
    QList<Attachment> taken = std::exchange(m_attachments, {});
    if (!taken.isEmpty())
        Q_EMIT attachmentsChanged();
    return taken;
}

} // namespace tolvin
