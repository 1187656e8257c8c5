#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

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
    void answer(HttpExchange& exchange, const Caller& caller, const QJsonObject& body);
    [[nodiscard]] QString schoolOf(const QString& userId);
    void publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old = {});

    Database& m_db;
    AuthService& m_auth;
    ChangeFeed& m_feed;
    QUrl m_cdnBase;
    int m_deltaDelayMs;
    QString m_fault;
};

} // namespace tolvin::devserver
