#pragma once

#include "records.h"
#include "runningtasks.h"
#include "ssereader.h"
#include "streamfolder.h"
#include "turnerror.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tolvin {

// One conversation's turns: sends the user's message to the agent and folds its streamed answer
// into the assistant message, part by part, as it arrives. Lives on the GUI thread with its view;
// one turn at a time; Ready until the first send.
class TurnTransport : public QObject
{
    Q_OBJECT

public:
    // Sent and waiting for the first chunk, reading the answer, done (or stopped), or failed.
    enum class Status { Ready, Submitted, Streaming, Error };
    Q_ENUM(Status)

public:
    // Each read once, when a request is built.
    struct Providers {
        std::function<std::optional<QString>()> conversationId;
        std::function<std::optional<QString>()> teammateId;
        // Whether this turn opens a new conversation; reading it resets it.
        std::function<bool()> takeNewThread;
        std::function<QCoro::Task<std::optional<QString>>()> token;
    };

    TurnTransport(QNetworkAccessManager& network, QUrl webApiBase, Providers providers, QObject* parent = nullptr);
    ~TurnTransport() override;

    // False, and nothing sent, while a turn is running.
    bool send(const QString& text, const QList<Attachment>& files = {});
    // After a failed turn: its message and whatever came of it leave the list, and the same message
    // (text and files) is sent again. False when the last turn did not fail or one is running.
    bool retry();
    // The user's message of the turn that failed last, while it can be sent again.
    [[nodiscard]] std::optional<QString> failedMessageId() const;
    // Ends the running turn where it is: status "ready", no error, the message as far as it got.
    void stop();
    // Forgets the first `count` messages of this view (the stored history holds them), or all of
    // them; a streaming answer stays.
    void dropChat(qsizetype count);
    void clearChat() { dropChat(m_messages.size()); }

    [[nodiscard]] int count() const;
    // The streaming answer is read in place, never copied.
    [[nodiscard]] const UiMessage& at(int row) const;
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool busy() const { return m_status == Status::Submitted || m_status == Status::Streaming; }

    [[nodiscard]] static UiMessage userMessage(const QString& text, const QList<Attachment>& files);
    [[nodiscard]] static QJsonObject requestBody(const UiMessage& user, const std::optional<QString>& conversationId,
                                                 const std::optional<QString>& teammateId, bool newThread);

Q_SIGNALS:
    void messageAdded(int row);
    // `part` is the part that changed, or -1 for the message as a whole.
    void messageChanged(int row, int part);
    void statusChanged();
    void failed(const tolvin::TurnError& error);
    void finished(const tolvin::UiMessage& message);

private:
    void begin(UiMessage user);
    QCoro::Task<> start(UiMessage user, quint64 turn);
    void onReadyRead();
    void onFinished();
    void fail(const TurnError& error);
    void end();
    void setStatus(Status status);
    void apply(const SseReader::Event& event);

    QNetworkAccessManager& m_network;
    QUrl m_base;
    Providers m_providers;
    QList<UiMessage> m_messages; // finished ones, and the user's side of the running turn
    std::unique_ptr<StreamFolder> m_folder;
    int m_liveRow = -1; // the streaming answer's row, once written
    SseReader m_reader;
    QPointer<QNetworkReply> m_reply;
    bool m_httpFailure = false;
    bool m_gotBody = false;
    QByteArray m_errorBody;
    Status m_status = Status::Ready;
    std::optional<UiMessage> m_sending; // the running turn's message, kept when it fails
    std::optional<UiMessage> m_failed;
    quint64 m_turn = 0;
    RunningTasks m_tasks;
};

} // namespace tolvin
