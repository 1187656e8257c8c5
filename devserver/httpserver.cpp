/*
 * Reads HTTP/1.x requests off TCP sockets, hands each to the handler with the longest matching
 * path prefix, and writes the answer back whole or in chunks. HttpServer creates an HttpConnection
 * per accepted socket; its process() peeks at the bytes until readHttpHead() finds a full head,
 * waits for the body, and passes the request on as an HttpExchange. A handler may answer at once
 * or much later, and the exchange's done() signal tells the connection to log it and then close or
 * read on. A connection therefore has at most one routed request open at a time. WebSocket
 * handshakes leave this path early, with the socket given away unread.
 */
#include "httpserver.h"

#include <QJsonDocument>

#include <optional>

#include "requestlog.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>

namespace tolvin::devserver {

namespace {

// Counts the blank line that ends the head. process() peeks one byte more than this, which lets
// readHttpHead() tell a full buffer from an oversized head.
constexpr qsizetype kMaxHead = 64 * 1024;

// A status not listed here is still sent with its right number and the neutral word "Status";
// clients act on the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Narrower than HTTP itself: only capital letters pass, so "get" or "M-SEARCH" makes the request
// malformed.
bool isToken(const QByteArray& method)
{
    if (method.isEmpty())
        return false;
    for (char c : method) {
        if (!(c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

} // namespace

// Replaces a header of the same name in any letter case and keeps its first spelling, so setting
// "content-type" after json() changes the value and adds no second line.
HttpResponse& HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& [key, current] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            current = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::json(int status, const QJsonObject& body)
{
    return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpExchange::HttpExchange(QTcpSocket* socket, HttpRequest request, bool keepAlive, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_request(std::move(request))
    , m_keepAlive(keepAlive)
{}

// A body pointer means the length is known and announced; null means a stream, sent with chunked
// encoding. An empty body is not null and is announced as Content-Length: 0.
void HttpExchange::writeHead(int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                             const QByteArray* body)
{
    // Kept before the socket is tested, because finish() reports this status to the log even when
    // the peer has gone.
    m_status = status;
    if (!m_socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
        hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (body) {
        head += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    } else {
        head += "Transfer-Encoding: chunked\r\n";
    }
    head += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);
    // A HEAD answer announces the length of the body it leaves out.
    if (body && m_request.method != "HEAD")
        m_socket->write(*body);
}

// Only the first answer counts: a call after an answer or during a stream is ignored. finish()
// comes after the writing because its listener may start closing the socket.
void HttpExchange::respond(const HttpResponse& response)
{
    if (m_finished || m_streaming)
        return;
    writeHead(response.status, response.headers, &response.body);
    finish();
}

void HttpExchange::beginStream(int status, const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    if (m_finished || m_streaming)
        return;
    m_streaming = true;
    writeHead(status, headers, nullptr);
}

// Each chunk starts with its size in hexadecimal, so 26 bytes go out after "1a". Empty data is
// skipped, since a chunk of size zero would tell the client that the stream is over.
void HttpExchange::writeChunk(const QByteArray& data)
{
    if (!m_streaming || m_finished || !m_socket || data.isEmpty())
        return;
    m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
}

// The zero-sized chunk marks a complete answer. With the socket gone the exchange still finishes,
// so that the request is logged and the exchange released.
void HttpExchange::endStream()
{
    if (!m_streaming || m_finished)
        return;
    if (m_socket)
        m_socket->write("0\r\n\r\n");
    finish();
}

// Breaks the answer off on purpose: flush() pushes out what it can, and abort() drops the
// connection without the closing chunk, so the client can tell that a stream was cut. finish()
// follows abort() so that the disconnect handler still finds the exchange unfinished and emits
// aborted().
void HttpExchange::cutOff()
{
    if (m_finished)
        return;
    if (m_socket) {
        m_socket->flush();
        m_socket->abort();
    }
    finish();
}

// The flag is set before the signal, so a listener of done() already sees the exchange as
// finished. The callers test it first.
void HttpExchange::finish()
{
    m_finished = true;
    Q_EMIT done(m_status);
}

// Reads requests off one socket, one at a time; the next is read once the current one is answered.
class HttpConnection : public QObject
{
public:
    // The connection belongs to the server and owns the socket, so deleting itself on disconnect
    // frees both. It ends by calling process(), because bytes that came in before readyRead was
    // connected would not be announced again.
    HttpConnection(HttpServer* server, QTcpSocket* socket)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
        // Tells a handler that is still working that nobody is listening any more. Deletion is
        // deferred because this runs inside a signal of the socket, which is a child of the
        // connection.
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (m_current && !m_current->finished())
                Q_EMIT m_current->aborted();
            deleteLater();
        });
        m_stall.setSingleShot(true);
        m_stall.setInterval(server->m_requestTimeoutMs);
        // The unfinished request is answered with an empty HttpRequest, so its log entry has no
        // method, and the connection closes because the rest of the request could still arrive and
        // be taken for a new one.
        connect(&m_stall, &QTimer::timeout, this, [this] {
            m_head.reset();
            answerAndMaybeClose({}, HttpResponse::json(408, R"({"message":"request timed out"})"), true);
        });
        // A peer that connects and sends nothing holds nothing but its socket; one that starts a
        // request has to finish it in time.
        process();
    }

private:
    void process();
    void answerAndMaybeClose(const HttpRequest& request, const HttpResponse& response, bool close);
    void startExchange(HttpRequest request, bool keepAlive);

    HttpServer* m_server;
    QTcpSocket* m_socket;
    // Becomes null when the exchange is deleted, which process() treats like a finished one.
    QPointer<HttpExchange> m_current;
    // Once set, process() reads nothing more, even if further requests are already in the socket.
    bool m_closing = false;
    std::optional<HttpHead> m_head; // read while its body is still arriving
    QTimer m_stall;                 // runs while a request is partly read
};

// For requests settled here without a route. The exchange serves only to write the response and is
// not stored in m_current, since it is finished before this returns. disconnectFromHost() lets the
// written bytes go out before it closes.
void HttpConnection::answerAndMaybeClose(const HttpRequest& request, const HttpResponse& response, bool close)
{
    auto* exchange = new HttpExchange(m_socket, request, !close, this);
    if (m_server->m_log)
        m_server->m_log->record(m_server->m_name, request.method, request.target(), response.status, 0);
    exchange->respond(response);
    exchange->deleteLater();
    if (close) {
        m_closing = true;
        m_socket->disconnectFromHost();
    }
}

// Works on peeked bytes and consumes none; the caller uses headSize to take the head off the
// socket. The outcome tells whether to wait, refuse or go on.
HttpHead readHttpHead(const QByteArray& available)
{
    HttpHead head;
    const qsizetype headEnd = available.indexOf("\r\n\r\n");
    // A head of 65536 bytes including its blank line passes and one of 65537 is too large. Without
    // a blank line, 65536 bytes still mean waiting and one more means too large.
    if (headEnd < 0 || headEnd + 4 > kMaxHead) {
        // Too large whether it came in pieces or in one packet.
        head.outcome =
            headEnd >= 0 || available.size() > kMaxHead ? HttpHead::Outcome::TooLarge : HttpHead::Outcome::NeedMore;
        return head;
    }
    head.headSize = headEnd + 4;
    const QList<QByteArray> lines = available.left(headEnd).split('\n');

    HttpRequest& request = head.request;
    // Exactly three parts are required, so a doubled space, which yields an empty fourth part, is
    // malformed. The target has to begin with a slash, which rules out "*" and full URLs.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    bool malformed = requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/')
                     || !requestLine[2].startsWith("HTTP/1.");
    if (!malformed) {
        request.method = requestLine[0];
        const QByteArray& target = requestLine[1];
        // Only the first question mark separates: "/a?x=1?y" gives the path "/a" and the query
        // "x=1?y". Both stay percent-encoded, so routes match the raw path and handlers decode for
        // themselves.
        const qsizetype q = target.indexOf('?');
        request.path = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Rejects a line with no colon (-1) as well as one with an empty name (0). Later
            // colons stay in the value.
            if (colon <= 0) {
                malformed = true;
                break;
            }
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    if (malformed) {
        head.outcome = HttpHead::Outcome::Malformed;
        return head;
    }
    // HTTP/1.0 closes unless the client asks for keep-alive; later 1.x versions stay open unless
    // it asks for close.
    const bool http10 = requestLine[2] == "HTTP/1.0";
    const QByteArray connection = request.header("connection").toLower();
    head.keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    head.upgrade = request.method == "GET" && request.header("upgrade").toLower().contains("websocket");
    // Chunked request bodies are not read, so the end of such a request cannot be found. This is
    // tested before Content-Length, which therefore does not count when both are present.
    if (request.headers.contains("transfer-encoding")) {
        head.outcome = HttpHead::Outcome::LengthRequired;
        return head;
    }
    if (request.headers.contains("content-length")) {
        bool ok = false;
        // Text such as "abc" fails to parse and "-5" is below zero; both are refused. A body of
        // exactly kMaxBody bytes is still accepted below.
        head.bodyLength = request.header("content-length").toLongLong(&ok);
        if (!ok || head.bodyLength < 0) {
            head.bodyLength = 0;
            head.outcome = HttpHead::Outcome::BadLength;
            return head;
        }
    }
    head.outcome = head.bodyLength > HttpServer::kMaxBody ? HttpHead::Outcome::BodyTooLarge : HttpHead::Outcome::Ready;
    return head;
}

// Runs when the connection is set up, when bytes arrive and after each finished exchange. Each
// pass either completes a request whose head is stored in m_head or parses a new head, and the
// loop pauses while an exchange is unanswered.
void HttpConnection::process()
{
    while (!m_closing && (!m_current || m_current->finished())) {
        // The head was only peeked at, so bytesAvailable() still includes it: a head of 120 bytes
        // with a body of 30 is complete at 150.
        if (m_head) {
            // The head is read; only the rest of its body is awaited.
            if (m_socket->bytesAvailable() < m_head->headSize + m_head->bodyLength)
                return;
            HttpHead head = std::move(*m_head);
            // Moving the value out leaves the optional filled, so without the reset the next pass
            // would take the old head again.
            m_head.reset();
            m_stall.stop();
            m_socket->read(head.headSize);
            head.request.body = m_socket->read(head.bodyLength);
            startExchange(std::move(head.request), head.keepAlive);
            continue;
        }
        // An idle connection between requests has no time limit.
        if (m_socket->bytesAvailable() == 0) {
            m_stall.stop();
            return;
        }
        // Started once per request and not restarted by further bytes, so a client sending one
        // byte at a time still has to finish head and body within the single limit.
        if (!m_stall.isActive())
            m_stall.start();
        HttpHead head = readHttpHead(m_socket->peek(std::min<qint64>(m_socket->bytesAvailable(), kMaxHead + 1)));
        HttpRequest& request = head.request;
        // Takes the refused head off the socket; if the connection stays open, the same bytes
        // would otherwise be parsed and refused again.
        const auto refuse = [&](int status, const char* message, bool close) {
            m_socket->read(head.headSize);
            answerAndMaybeClose(request, HttpResponse::json(status, QByteArray(R"({"message":")") + message + "\"}"),
                                close);
        };
        // Settles the cases where no usable request was parsed. Trouble with the body length waits
        // until after the WebSocket check, which needs only the head.
        switch (head.outcome) {
        case HttpHead::Outcome::NeedMore:
            return;
        case HttpHead::Outcome::TooLarge:
            answerAndMaybeClose({}, HttpResponse::json(431, R"({"message":"request head too large"})"), true);
            return;
        case HttpHead::Outcome::Malformed:
            refuse(400, "malformed request", false);
            continue;
        default:
            break;
        }
        if (head.upgrade && !m_server->m_wsPath.isEmpty() && request.path == m_server->m_wsPath
            && m_server->m_wsServer) {
            HttpResponse refusal;
            // With no check installed every upgrade on this path is accepted. Otherwise the check
            // fills in the refusal that is sent before closing.
            if (!m_server->m_wsCheck || m_server->m_wsCheck(request, &refusal)) {
                if (m_server->m_log)
                    m_server->m_log->record(m_server->m_name, request.method, request.target(), 101, 0);
                // The WebSocket server reads the handshake itself: hand the socket over untouched.
                m_stall.stop();
                // Cuts the connection's own slots first, so that process() does not read WebSocket
                // frames as requests, and then its ownership, so that deleting the connection does
                // not take the socket along.
                disconnect(m_socket, nullptr, this, nullptr);
                m_socket->setParent(nullptr);
                m_server->m_wsServer->handleConnection(m_socket);
                deleteLater();
                return;
            }
            m_socket->read(head.headSize);
            answerAndMaybeClose(request, refusal, true);
            return;
        }
        // These all close, because the body is left unread and its bytes would be taken for the
        // next request.
        switch (head.outcome) {
        case HttpHead::Outcome::LengthRequired:
            refuse(411, "a Content-Length is required", true);
            return;
        case HttpHead::Outcome::BadLength:
            refuse(400, "bad Content-Length", true);
            return;
        case HttpHead::Outcome::BodyTooLarge:
            refuse(413, "request body too large", true);
            return;
        default:
            break;
        }
        // The loop goes round again at once: a request without a body needs no more bytes, and a
        // body that came with its head may raise no further readyRead.
        m_head = std::move(head);
    }
    // Busy answering: what arrives meanwhile waits, and its time starts once it is read.
    m_stall.stop();
}

// m_current and the done() connection are set before dispatch(), because a handler may answer
// inside that call.
void HttpConnection::startExchange(HttpRequest request, bool keepAlive)
{
    auto* exchange = new HttpExchange(m_socket, std::move(request), keepAlive, this);
    m_current = exchange;
    // Shared so that the copyable lambda can keep it alive until the answer is finished.
    // Nanoseconds divided by 1000 give the log microseconds, and a stream is measured to its end.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // The exchange is deleted later because this runs inside its own signal. The next process()
    // call is queued for the same reason: it starts from the event loop and not from within the
    // handler that just answered.
    connect(exchange, &HttpExchange::done, this, [this, exchange, keepAlive, timer](int status) {
        if (m_server->m_log)
            m_server->m_log->record(m_server->m_name, exchange->request().method, exchange->request().target(), status,
                                    timer->nsecsElapsed() / 1000);
        exchange->deleteLater();
        if (!keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        // Requests that arrived while this one was answered wait in the socket.
        QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
    });
    m_server->dispatch(*exchange);
}

HttpServer::HttpServer(QString name, RequestLog* log, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_log(log)
{
    // One signal can stand for several waiting connections, so the loop takes them until none is
    // left.
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_tcp.nextPendingConnection())
            new HttpConnection(this, socket);
    });
}

// Prefixes may nest in any order. For two equal ones the first registered wins, because dispatch()
// replaces its choice only with a longer prefix.
void HttpServer::route(const QByteArray& pathPrefix, HttpHandler handler)
{
    m_routes.append({pathPrefix, std::move(handler)});
}

// There is one WebSocket path per server, and a second call replaces the first.
void HttpServer::upgradeWebSockets(const QByteArray& path, QWebSocketServer* server, UpgradeCheck check)
{
    m_wsPath = path;
    m_wsServer = server;
    m_wsCheck = std::move(check);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    return m_tcp.listen(address, port);
}

void HttpServer::dispatch(HttpExchange& exchange)
{
    const QByteArray& path = exchange.request().path;
    const HttpHandler* best = nullptr;
    qsizetype bestLength = -1;
    for (const auto& [prefix, handler] : m_routes) {
        // The prefix must end at a path boundary: "/cdn" matches "/cdn" and "/cdn/a" but not
        // "/cdnx". Equality is tested first, so the path is longer than the prefix when at() looks
        // at the next character.
        const bool matches =
            path == prefix || (path.startsWith(prefix) && (prefix.endsWith('/') || path.at(prefix.size()) == '/'));
        // For "/api/mobile/agent/chat" the prefix of 22 characters beats "/api/mobile" with 11.
        if (matches && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    if (!best) {
        exchange.respond(HttpResponse::json(404, R"({"message":"no route matched with those values"})"));
        return;
    }
    (*best)(exchange);
}

} // namespace tolvin::devserver
