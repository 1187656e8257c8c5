#pragma once

#include "records.h"
#include "runningtasks.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// What the composer holds besides its text: the "@" list for the text being typed, the connectors
// of the "+" menu, and the files attached to the next turn. Files are read off the GUI thread; a
// file joins the list once read. Owned by its conversation.
class ComposerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the conversation")
    Q_PROPERTY(QVariantList mentionEntries READ mentionEntries NOTIFY mentionsChanged)
    Q_PROPERTY(int mentionIndex READ mentionIndex WRITE setMentionIndex NOTIFY mentionsChanged)
    Q_PROPERTY(QVariantList connectors READ connectors NOTIFY connectorsChanged)
    Q_PROPERTY(QVariantList attachments READ attachmentList NOTIFY attachmentsChanged)
    Q_PROPERTY(bool reading READ reading NOTIFY attachmentsChanged)

public:
    explicit ComposerController(QObject* parent = nullptr);

    // The roster changed: the agents and connectors to mention.
    void setMentionables(const QList<Mentionable>& mentionables);

    // Mentions: the entries for the text, the highlighted one, and the keys that move it.
    [[nodiscard]] QVariantList mentionEntries() const { return m_mentionEntries; }
    [[nodiscard]] int mentionIndex() const;
    void setMentionIndex(int index);
    // Typing: the entries follow the text and the highlight goes back to the first.
    Q_INVOKABLE void edited(const QString& text);
    // Arrow keys move the highlight (wrapping); true when the list took the key.
    Q_INVOKABLE bool moveMention(int step);
    // The text after picking the highlighted entry (or `row`), or after Escape.
    Q_INVOKABLE QString pickMention(const QString& text, int row = -1);
    Q_INVOKABLE QString dropMention(const QString& text);

    // The connectors of the "+" menu: name, colour, hint, and whether they can be chosen yet.
    [[nodiscard]] QVariantList connectors() const;
    Q_INVOKABLE QString invokeConnector(const QString& text, const QString& name);

    // Files from the picker, or dropped on the view (then only images and PDF); five at most. Their
    // types and contents are read off the GUI thread.
    Q_INVOKABLE void attachFiles(const QList<QUrl>& files, bool dropped);
    Q_INVOKABLE void removeAttachment(int index);
    [[nodiscard]] QVariantList attachmentList() const;
    [[nodiscard]] const QList<Attachment>& attachments() const { return m_attachments; }
    // Files still being read.
    [[nodiscard]] bool reading() const { return m_reads > 0; }
    // The send takes the attachments; files still being read then join the next turn.
    [[nodiscard]] QList<Attachment> takeAttachments();

Q_SIGNALS:
    void mentionsChanged();
    void connectorsChanged();
    void attachmentsChanged();

private:
    QCoro::Task<> read(QStringList paths, bool dropped);

    QList<Mentionable> m_mentionables;
    QVariantList m_mentionEntries;
    int m_mentionIndex = 0;
    QList<Attachment> m_attachments;
    int m_reads = 0;
    RunningTasks m_tasks;
};

} // namespace tolvin
