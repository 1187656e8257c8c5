#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include "runningtasks.h"

#include <QCoroTask>

#include <functional>

namespace tolvin {

class BackendClient;

// The backend's realtime feed: Phoenix channels over one WebSocket (2.0.0 array frames) carrying
// `postgres_changes` subscriptions. Joins with the session's own token (the anonymous key when
// signed out) and pushes every refreshed token to its channels; answers heartbeats; after a lost
// connection it reconnects with growing pauses and joins its channels again. Lives on the GUI
// thread; after unsubscribe() no callback of that channel runs.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    struct Options {
        int heartbeatMs = 25000;
        QList<int> reconnectDelaysMs{1000, 2000, 5000, 10000};
    };

    struct Binding {
        QString event; // "*", "INSERT", "UPDATE", "DELETE"
        QString table;
        QString filter; // "column=eq.value", or empty
        // The event's `data`, its record values typed by its column list.
        std::function<void(const QJsonObject& data)> callback;
    };

    using StatusCallback = std::function<void(const QString& status)>; // SUBSCRIBED, CHANNEL_ERROR, CLOSED

    RealtimeClient(BackendClient& backend, Options options, QObject* parent = nullptr);
    explicit RealtimeClient(BackendClient& backend, QObject* parent = nullptr);
    ~RealtimeClient() override;

    int subscribe(const QString& channelName, QList<Binding> bindings, StatusCallback onStatus = {});
    void unsubscribe(int channel);

    [[nodiscard]] bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    // Turns the string forms some servers send (booleans as t/f, numbers and JSON as text) into values.
    [[nodiscard]] static QJsonObject typedRecord(const QJsonObject& record, const QJsonArray& columns);

private:
    struct Channel {
        QString topic;
        QList<Binding> bindings;
        QList<qint64> ids;
        StatusCallback onStatus;
        QString joinRef;
        bool joined = false;
        int refusals = 0;    // joins refused in a row, for the back-off
        quint64 attempt = 0; // the join asked for last; an older one that finishes late is dropped
    };

    void open();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString& text);
    // Joins with a token renewed first: one that lapsed while the connection was down is refused.
    void join(int id);
    QCoro::Task<> joinFresh(int id, quint64 attempt);
    void sendJoin(int id);
    // Tries a refused or failed join again after the reconnection back-off.
    void retryJoin(int id);
    void push(const QString& joinRef, const QString& ref, const QString& topic, const QString& event,
              const QJsonObject& payload);
    void heartbeat();
    void pushToken();
    [[nodiscard]] QString accessToken() const;
    [[nodiscard]] QString nextRef();
    void report(Channel& channel, const QString& status);

    BackendClient& m_backend;
    Options m_options;
    QWebSocket m_socket;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QHash<int, Channel> m_channels;
    int m_nextChannel = 0;
    qint64 m_ref = 0;
    QString m_pendingHeartbeat;
    int m_attempt = 0;
    RunningTasks m_joins;
    bool m_wanted = false;
};

} // namespace tolvin
