#pragma once

#include "composercontroller.h"
#include "conversationrules.h"
#include "dictationcontroller.h"
#include "messageactions.h"
#include "messagedocument.h"
#include "proposalscontroller.h"
#include "records.h"
#include "runningtasks.h"
#include "turntransport.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QNetworkAccessManager;

namespace tolvin {

class BackendClient;
class DesktopBridge;
class TablesClient;
class WebApiOperations;

// One channel's conversation: its stored history merged with the turns of this view, history
// reloads and polling while the agent works, sending, stopping, ratings and the error of the last
// turn. A list model of the messages shown; the streaming answer is read in place. Made when the
// channel is selected; lives on the GUI thread.
class ConversationController : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QString channelName READ channelName CONSTANT)
    Q_PROPERTY(QString channelColor READ channelColor CONSTANT)
    Q_PROPERTY(QString avatarId READ avatarId CONSTANT)
    Q_PROPERTY(QString teammateId READ teammateId CONSTANT)
    Q_PROPERTY(bool golden READ golden CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(bool showThinking READ showThinking NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(bool sessionRefused READ sessionRefused NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY stateChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY stateChanged)
    Q_PROPERTY(QStringList thinkingPhrases READ thinkingPhrases CONSTANT)
    Q_PROPERTY(tolvin::ComposerController* composer READ composer CONSTANT)
    Q_PROPERTY(tolvin::DictationController* dictation READ dictation CONSTANT)
    Q_PROPERTY(tolvin::ProposalsController* proposals READ proposals CONSTANT)
    Q_PROPERTY(tolvin::MessageActions* actions READ actions CONSTANT)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoleRole,
        TextRole,
        ImagesRole,
        SeparatorRole,
        FeedbackIdRole,
        RatingRole,
        StreamingRole,
        LastRateableRole, // the last message that can be rated; its bar stays once rated
        NoteOpenRole,
        DelegateRole, // {kind: "handoff" or "result", id, name, color}, or empty
        KindRole,     // "user", "handoff" or "answer": which delegate draws it
        FailedRole,   // the user's message of the failed turn, which can be sent again
        CutRole,      // an answer too long to draw whole: only its first kShownChars are drawn
    };

    struct Inputs {
        QString school;
        QString user;
        std::optional<Teammate> teammate;
        std::optional<ThreadSummary> thread;
        bool running = false;
        std::optional<QString> runningRunId;
        QList<Suggestion> suggestions;
        QList<Mentionable> mentionables;
    };
    struct Parts {
        TablesClient* tables = nullptr;
        BackendClient* backend = nullptr;
        QNetworkAccessManager* network = nullptr;
        QUrl webApiUrl;
        DesktopBridge* bridge = nullptr; // offers dictation where the platform can
        QUrl webSiteUrl;
        QUrl imageCdnUrl;
        WebApiOperations* operations = nullptr; // proposals are decided through it
    };

    static constexpr int kPollMs = 2500;
    // Streamed changes are drawn about ten times a second, whatever the rate of deltas: each draw
    // lays the growing block out again and repaints what it covers. The end of a turn is drawn at
    // once.
    static constexpr int kDrawEveryMs = 100;
    // The most of an answer drawn, about a megabyte of text: past it the answer stops growing on
    // screen, says so, and offers the whole of it as a file.
    static constexpr qsizetype kShownChars = 1 << 17;

    ConversationController(Parts parts, Inputs inputs, QObject* parent = nullptr);
    ~ConversationController() override;

    // The workspace's roster load gives a new thread value every time, even when unchanged.
    void setThread(const std::optional<ThreadSummary>& thread);
    void setRunning(bool running, const std::optional<QString>& runningRunId);
    // The roster changed: the agents to mention, and the suggestions of this channel.
    void setRoster(const QList<Mentionable>& mentionables, const QList<Suggestion>& suggestions);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString channelName() const;
    [[nodiscard]] QString channelColor() const;
    [[nodiscard]] QString avatarId() const;
    // Empty in the general channel.
    [[nodiscard]] QString teammateId() const { return m_inputs.teammate ? m_inputs.teammate->id : QString(); }
    [[nodiscard]] bool golden() const { return m_inputs.teammate && m_inputs.teammate->directChannel; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_transport.busy(); }
    [[nodiscard]] bool working() const { return m_inputs.running || busy(); }
    [[nodiscard]] bool showThinking() const;
    [[nodiscard]] bool empty() const { return !m_loading && m_rows.isEmpty(); }
    // The last turn failed because the session was refused: the banner offers to sign in again.
    [[nodiscard]] bool sessionRefused() const { return m_error == TurnError::Kind::Auth; }
    [[nodiscard]] QString errorText() const;
    // The last turn failed for a reason other than the session, and its message can go again.
    [[nodiscard]] bool canRetry() const;
    [[nodiscard]] QVariantList suggestions() const;
    [[nodiscard]] QStringList thinkingPhrases() const;
    [[nodiscard]] std::optional<QString> conversationId() const { return m_conversationId; }
    [[nodiscard]] const QList<UiMessage>& history() const { return m_history; }
    [[nodiscard]] TurnTransport& transport() { return m_transport; }
    [[nodiscard]] bool idle() const { return m_tasks.idle() && !m_transport.busy(); }

    // The composer's send: the trimmed text with the attachments, which are taken.
    Q_INVOKABLE bool send(const QString& text);
    bool send(const QString& text, const QList<Attachment>& files);
    Q_INVOKABLE void stop();
    // Sends the failed turn's message again, text and files, in its place.
    Q_INVOKABLE bool retry();
    // Thumbs up (1) or down (-1), with the note of the thumbs-down input when given.
    Q_INVOKABLE void rate(const QString& feedbackId, int rating, const QString& note = {});
    // The feedback bar: thumbs up rates 1; thumbs down rates -1 at once and opens the note, which
    // Enter sends and Escape closes (both rating -1 again, with the note or without).
    Q_INVOKABLE void thumbsUp(const QString& feedbackId);
    Q_INVOKABLE void thumbsDown(const QString& feedbackId);
    Q_INVOKABLE void submitNote(const QString& feedbackId, const QString& note);
    Q_INVOKABLE void cancelNote(const QString& feedbackId);
    // The whole text of an answer, cut on screen or not, saved as a Markdown file in the downloads;
    // `wholeSaved` tells how it went.
    Q_INVOKABLE void saveWhole(const QString& messageId);

    void setPollInterval(int ms) { m_poll.setInterval(ms); }

    // What the composer holds besides its text.
    [[nodiscard]] ComposerController* composer() const { return m_composer; }
    [[nodiscard]] DictationController* dictation() const { return m_dictation; }
    [[nodiscard]] ProposalsController* proposals() const { return m_proposals; }
    // The channel's colour as hex for the proposals' dots; empty for the neutral one.
    [[nodiscard]] QString channelHex() const;

    // What an answer's text becomes on screen: without the echoes of the images it carries.
    [[nodiscard]] QString renderedText(const UiMessage& message) const;
    // What the blocks of its answers may do.
    [[nodiscard]] MessageActions* actions() const { return m_actions; }
    // The blocks of a shown answer, made when its delegate first asks; none for other messages.
    Q_INVOKABLE tolvin::MessageDocument* blocksOf(const QString& messageId);

Q_SIGNALS:
    void stateChanged();
    // A turn ended (finished, stopped or failed): the workspace reloads.
    void turnSettled();
    // A history read went out; for tests.
    void historyRead();
    // `path` is empty when the file went elsewhere; `error` is set when nothing was saved.
    void wholeSaved(const QString& messageId, const QString& path, const QString& error);
    // A link asked for a place in the program ("routines", "setup", "teammate", "settings").
    void navigateRequested(const QString& kind, const QString& value);

private:
    using Row = conversation::TranscriptRow;

    QCoro::Task<> loadHistory(quint64 generation, bool poll);
    QCoro::Task<> writeWhole(QString messageId, QString text);
    void reloadHistory(bool threadChanged = false);
    // The rows again by the merge rule; rows of messages still shown keep their delegates, so a
    // selection or a note being typed survives. `reread`: the history's contents were read anew.
    void rebuild(bool reread = false);
    // Draws the streamed messages changed since the last frame.
    void drawChanged();
    void updatePolling();
    void setNoteOpen(const QString& feedbackId);
    // The proposals follow the conversation on display and whether the channel works.
    void syncProposals();
    [[nodiscard]] const UiMessage& messageOf(const Row& row) const;

    [[nodiscard]] std::optional<QString> displayConversationId() const;

    Parts m_parts;
    Inputs m_inputs;
    TurnTransport m_transport;
    QList<UiMessage> m_history;
    QList<Row> m_rows;
    QHash<QString, int> m_ratings;
    QString m_noteOpen;
    // The shown answers' blocks, by message id.
    QHash<QString, MessageDocument*> m_documents;
    ComposerController* m_composer = nullptr;
    DictationController* m_dictation = nullptr;
    MessageActions* m_actions = nullptr;
    ProposalsController* m_proposals = nullptr;
    bool m_loading = false;
    std::optional<TurnError::Kind> m_error;
    std::optional<QString> m_conversationId;
    bool m_newThread = false;
    quint64 m_generation = 0;
    QTimer m_poll;
    // Deltas arrive by the hundred a second; what they change is drawn once per interval.
    QTimer m_drawSoon;
    QList<int> m_changedLive;
    struct LiveExtras {
        QVariant images;
        QVariant delegate;
    };
    QHash<QString, LiveExtras> m_liveExtras;
    RunningTasks m_tasks;
};

} // namespace tolvin
