#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;
class QWebSocketServer;

namespace tolvin::devserver {

class RequestLog;

struct HttpRequest {
    QByteArray method;
    QByteArray path;                       // percent-encoded, without the query
    QByteArray rawQuery;                   // everything after '?', as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    [[nodiscard]] QByteArray target() const { return rawQuery.isEmpty() ? path : path + '?' + rawQuery; }
};

struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    HttpResponse& setHeader(const QByteArray& name, const QByteArray& value);
    [[nodiscard]] static HttpResponse json(int status, const QByteArray& body);
    [[nodiscard]] static HttpResponse json(int status, const QJsonObject& body);
};

// One request being answered. A handler answers at once with respond(), or later, or as a stream
// (chunked transfer: an event stream, say). Dropped when the peer goes away; writes then do nothing.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    HttpExchange(QTcpSocket* socket, HttpRequest request, bool keepAlive, QObject* parent);

    [[nodiscard]] const HttpRequest& request() const { return m_request; }
    [[nodiscard]] bool finished() const { return m_finished; }
    [[nodiscard]] bool peerGone() const { return m_socket.isNull(); }

    void respond(const HttpResponse& response);
    void beginStream(int status, const QList<std::pair<QByteArray, QByteArray>>& headers);
    void writeChunk(const QByteArray& data);
    void endStream();
    // Ends a stream without its last chunk and drops the connection, as a network failure would.
    void cutOff();

Q_SIGNALS:
    void done(int status);
    // The peer closed the connection before the answer ended.
    void aborted();

private:
    void writeHead(int status, const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray* body);
    void finish();

    QPointer<QTcpSocket> m_socket;
    HttpRequest m_request;
    bool m_keepAlive = true;
    bool m_streaming = false;
    bool m_finished = false;
    int m_status = 0;

    friend class HttpConnection;
};

// What the bytes at the start of a connection's input say: a request head (the body follows it,
// bodyLength bytes), too few bytes yet, or a request to refuse.
struct HttpHead {
    enum class Outcome { NeedMore, TooLarge, Malformed, LengthRequired, BadLength, BodyTooLarge, Ready };

    Outcome outcome = Outcome::NeedMore;
    HttpRequest request; // no body
    qsizetype headSize = 0;
    qint64 bodyLength = 0;
    bool keepAlive = true;
    bool upgrade = false; // asks for a WebSocket
};

[[nodiscard]] HttpHead readHttpHead(const QByteArray& available);

using HttpHandler = std::function<void(HttpExchange&)>;
// Answers whether an upgrade request may become a WebSocket; on refusal fills the HTTP answer.
using UpgradeCheck = std::function<bool(const HttpRequest&, HttpResponse* refusal)>;

// A small HTTP/1.1 server: keep-alive, bodies by Content-Length (up to 16 MiB), streamed answers,
// and WebSocket upgrades on one path handed to a QWebSocketServer. Malformed requests get 400 and
// the connection stays usable; a request that has not arrived in full within the request timeout
// gets 408 and its connection is closed.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;

    explicit HttpServer(QString name, RequestLog* log, QObject* parent = nullptr);

    // Longest matching prefix wins.
    void route(const QByteArray& pathPrefix, HttpHandler handler);
    void upgradeWebSockets(const QByteArray& path, QWebSocketServer* server, UpgradeCheck check);

    bool listen(const QHostAddress& address, quint16 port);
    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    [[nodiscard]] quint16 port() const { return m_tcp.serverPort(); }
    [[nodiscard]] QString errorString() const { return m_tcp.errorString(); }

private:
    void dispatch(HttpExchange& exchange);

    QString m_name;
    RequestLog* m_log;
    QTcpServer m_tcp;
    QList<std::pair<QByteArray, HttpHandler>> m_routes;
    QByteArray m_wsPath;
    QPointer<QWebSocketServer> m_wsServer;
    UpgradeCheck m_wsCheck;
    int m_requestTimeoutMs = 30000;

    friend class HttpConnection;
};

} // namespace tolvin::devserver
