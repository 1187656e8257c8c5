#pragma once

#include "authservice.h"
#include "changefeed.h"
#include "database.h"
#include "requestlog.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tolvin::devserver {

class HttpExchange;
class HttpServer;
class PairingService;
class CdnService;
class ChatService;
class RealtimeService;
class RestService;
class RoutineRunner;
class WebApiService;

struct DevServerOptions {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 backendPort = 54321;
    quint16 webPort = 54322;
    quint16 cdnPort = 54323;
    QString databasePath = QStringLiteral(":memory:");
    QString seed = QStringLiteral("demo");
    QByteArray jwtSecret;
    QString demoPassword;
    qint64 accessTokenTtl = 3600;
    qint64 pairingTtlMs = 5 * 60 * 1000;
    int streamDelayMs = 15;       // between the demo agent's stream chunks
    int requestTimeoutMs = 30000; // for a request's head and body to arrive
    bool devEndpoints = true;     // /dev/faults, /dev/hold, /dev/clock and /dev/routines on the web port
    bool confirmSignups = false;
    QString requestLogPath;
    QString releasesPath; // served as the public "desktop-releases" storage bucket
};

// The local stand-in for the hosted backend (auth, tables, realtime) and, later, the web API and
// the image CDN: three HTTP servers over one SQLite store, on the thread that creates it.
class DevServer : public QObject
{
    Q_OBJECT

public:
    explicit DevServer(DevServerOptions options, QObject* parent = nullptr);
    ~DevServer() override;

    bool start(QString* error);
    // What a test or script needs to talk to the running server, as printed at start.
    [[nodiscard]] QJsonObject statusLine() const;

    [[nodiscard]] Database& database() { return m_db; }
    [[nodiscard]] ChangeFeed& feed() { return m_feed; }
    [[nodiscard]] AuthService& auth() { return *m_auth; }

private:
    void serveRelease(HttpExchange& exchange);
    // POST /dev/hold {"table": name}: the next read of that table is answered as it is asked but
    // sent only on POST /dev/hold {"release": true}, so that answers can arrive out of order.
    // GET /dev/hold tells how many answers are held.
    void handleHold(HttpExchange& exchange);
    // POST /dev/clock {"advance_ms": n}: moves the clock that pairing codes age by n milliseconds
    // ahead, so that expiry is tested without waiting.
    void handleClock(HttpExchange& exchange);

    DevServerOptions m_options;
    Database m_db;
    ChangeFeed m_feed;
    RequestLog m_log;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<RestService> m_rest;
    std::unique_ptr<WebApiService> m_webApi;
    std::unique_ptr<PairingService> m_pairing;
    std::unique_ptr<ChatService> m_chat;
    std::unique_ptr<RoutineRunner> m_routines;
    std::unique_ptr<CdnService> m_cdnFiles;
    RealtimeService* m_realtime = nullptr;
    HttpServer* m_backend = nullptr;
    HttpServer* m_web = nullptr;
    HttpServer* m_cdn = nullptr;
    QJsonArray m_accounts;
    // The path whose next request is answered at once but sent only on release; a table's path
    // holds only reads.
    QByteArray m_holdPath;
    bool m_holdReadsOnly = false;
    [[nodiscard]] bool holds(const HttpRequest& request);
    void hold(HttpExchange& exchange, const HttpResponse& response);
    std::vector<std::function<void()>> m_held;
    qint64 m_clockOffsetMs = 0;
};

} // namespace tolvin::devserver
