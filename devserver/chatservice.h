#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "chatscript.h"
#include "httpserver.h"

#include <optional>

namespace tolvin::devserver {

class AuthService;
class ChangeFeed;
class Database;
class HttpExchange;
struct Caller;

// The demo agent behind POST /api/mobile/agent/chat: it stores the user's message in its
// conversation (a new one when asked), opens a run, streams a scripted answer in the UI message
// stream format at a steady pace, then stores the answer and finishes the run. A client that goes
// away ends the stream; its run is left as it was.
class ChatService : public QObject
{
    Q_OBJECT

public:
    ChatService(Database& db, AuthService& auth, ChangeFeed& feed, int deltaDelayMs, QObject* parent = nullptr);

    // Where generated images and media are served, for the answers that show them.
    void setCdnBase(const QUrl& base) { m_cdnBase = base; }

    void handle(HttpExchange& exchange);
    // POST /dev/faults {"chat": "402" | "401" | "503" | "500" | "error-chunk" | "malformed" | "cut" |
    // "slow" | null}: every later answer of the demo agent fails that way until it is set to null.
    void handleFaults(HttpExchange& exchange);

private:
    struct Turn;

    void answer(HttpExchange& exchange, const Caller& caller, const QJsonObject& body);
    // The answer a switched-on fault gives before anything is stored.
    [[nodiscard]] std::optional<HttpResponse> faultRefusal() const;
    // The turn's school, channel and conversation, all the caller's own; otherwise the refusal.
    std::optional<Turn> resolveTurn(const Caller& caller, const QJsonObject& body, HttpResponse* refusal);
    // Opens the conversation (when new), stores the user's message and starts the run.
    bool storeTurn(Turn& turn);
    void propose(const Turn& turn, const QString& teammateId);
    // Streams the answer at the steady pace, then stores it and finishes the run.
    void streamAnswer(HttpExchange& exchange, const Turn& turn, Script script, const std::optional<Channel>& delegate);
    void publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old = {});

    Database& m_db;
    AuthService& m_auth;
    ChangeFeed& m_feed;
    QUrl m_cdnBase;
    int m_deltaDelayMs;
    QString m_fault;
};

} // namespace tolvin::devserver
