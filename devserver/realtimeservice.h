#pragma once

#include "caller.h"
#include "changefeed.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace tolvin::devserver {

class AuthService;
class Database;
struct HttpRequest;
struct HttpResponse;

// The realtime feed under /realtime/v1/websocket: Phoenix channels with `postgres_changes`
// subscriptions, in the 1.0.0 (objects) and 2.0.0 (arrays) frame formats, fed by every committed
// write. Each subscriber receives only rows its token may read.
class RealtimeService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIdleTimeoutMs = 60000;

    RealtimeService(Database& db, AuthService& auth, ChangeFeed& feed, QObject* parent = nullptr);
    ~RealtimeService() override;

    [[nodiscard]] QWebSocketServer* server() const { return m_server; }
    // Refuses upgrades without a valid API key, with the service's plain HTTP errors.
    bool acceptUpgrade(const HttpRequest& request, HttpResponse* refusal) const;

private:
    struct Binding {
        QString event;
        QString table;
        QString filterColumn; // empty: no filter
        QString filterValue;
        QJsonObject reply;
        qint64 id = 0;
    };
    struct Channel {
        QString topic;
        QString joinRef;
        QList<Binding> bindings;
        Caller caller;
        QTimer* expiry = nullptr;
    };
    struct Connection {
        QWebSocket* socket = nullptr;
        bool arrays = true; // frame format 2.0.0
        QByteArray apiKey;
        QHash<QString, std::shared_ptr<Channel>> channels;
        QTimer* idle = nullptr;
    };

    void accept(QWebSocket* socket);
    void receive(Connection& connection, const QString& text);
    void join(Connection& connection, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QJsonObject& payload);
    void updateToken(Connection& connection, const QString& topic, const QJsonObject& payload);
    void closeChannel(Connection& connection, const QString& topic, const QString& reason);
    void armExpiry(Connection& connection, Channel& channel);
    void send(Connection& connection, const QJsonValue& joinRef, const QJsonValue& ref, const QString& topic,
              const QString& event, const QJsonObject& payload);
    void deliver(const RowChange& change);

    Database& m_db;
    AuthService& m_auth;
    QWebSocketServer* m_server;
    QHash<QWebSocket*, std::shared_ptr<Connection>> m_connections;
};

} // namespace tolvin::devserver
