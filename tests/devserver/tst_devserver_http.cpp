/*
 * Checks the development server's HTTP layer with raw socket bytes: request parsing, size limits,
 * timeouts, chunked streaming and the removal of secrets from the request log. Several tests share
 * one server started in initTestCase, while those that need special options or routes start their
 * own. A test writes its request by hand, then readResponse cuts one answer at a time out of
 * m_buffer and leaves any surplus for the next call. That buffer serves one connection at a time,
 * so it has to be empty when a test turns to another socket.
 */
#include "devserverprocess.h"
#include "httpserver.h"
#include "requestlog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The server's HTTP/1.1 layer spoken to byte by byte.
class TestDevServerHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs before each test and each data row, so bytes left over from one socket are not parsed
    // as the start of the next one's answer.
    void init() { m_buffer.clear(); }
    void keepAliveServesSeveralRequests();
    void malformedRequestGets400AndTheConnectionSurvives_data();
    void malformedRequestGets400AndTheConnectionSurvives();
    void oversizedBodyGets413();
    void bodyArrivingInPiecesIsReadWhole();
    void oversizedHeadGets431_data();
    void oversizedHeadGets431();
    void unfinishedRequestsAreDropped_data();
    void unfinishedRequestsAreDropped();
    void streamedAnswerArrivesInChunks();
    void redaction_data();
    void redaction();
    void requestLogRedactsKeys();

private:
    struct Response {
        // Stays 0 when no full answer arrived, which matches no expected status and so fails the
        // caller's comparison.
        int status = 0;
        QByteArray head;
        QByteArray body;
    };
    bool connectSocket(QTcpSocket& socket);
    Response readResponse(QTcpSocket& socket);
    QByteArray get(const QByteArray& target) const;

    DevServerProcess m_server;
    // Bytes received but not yet handed out as a response.
    QByteArray m_buffer;
};

void TestDevServerHttp::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("empty")));
}

bool TestDevServerHttp::connectSocket(QTcpSocket& socket)
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.backendPort());
    return socket.waitForConnected(5000);
}

// The target goes into the request line as it is, so it must already be encoded as a URL needs.
QByteArray TestDevServerHttp::get(const QByteArray& target) const
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + m_server.anonKey() + "\r\n\r\n";
}

// Polls for up to ten seconds until one whole response is buffered. The length comes from
// Content-Length alone, so a chunked answer can't be read with this.
TestDevServerHttp::Response TestDevServerHttp::readResponse(QTcpSocket& socket)
{
    Response response;
    // Bytes past the end of one response belong to the next one on the same socket.
    auto take = [&]() {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = m_buffer.left(end);
        qsizetype length = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. The header name with its colon is 15 characters long, hence mid(15). Without
        // the header the length stays 0 and the body is empty.
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With a 100-byte head and a length of 2, at least
        // 106 bytes must be there; until then nothing is taken and the buffer stays whole.
        if (m_buffer.size() < end + 4 + length)
            return false;
        response.head = head;
        response.body = m_buffer.mid(end + 4, length);
        // "HTTP/1.1 200 OK" splits into three parts and the second is the status.
        response.status = head.split(' ').value(1).toInt();
        m_buffer.remove(0, end + 4 + length);
        return true;
    };
    [[maybe_unused]] const bool arrived = QTest::qWaitFor(
        [&] {
            // The buffer is tried before waiting, because the previous read may already have
            // brought this whole response along and no further data would come.
            m_buffer += socket.readAll();
            if (take())
                return true;
            socket.waitForReadyRead(50);
            return false;
        },
        10000);
    return response;
}

void TestDevServerHttp::keepAliveServesSeveralRequests()
{
    QTcpSocket socket;
    QVERIFY(connectSocket(socket));
    // Two requests in one write: the second waits for the first to be answered.
    socket.write(get("/rest/v1/school?select=*") + get("/rest/v1/teacher?select=*"));
    const Response first = readResponse(socket);
    QCOMPARE(first.status, 200);
    // The "empty" scenario has no schools, so the list has no rows.
    QCOMPARE(first.body, QByteArray("[]"));
    const Response second = readResponse(socket);
    QCOMPARE(second.status, 200);
    QVERIFY(second.head.contains("Connection: keep-alive"));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

// Each request ends with a blank line, so its head is complete and the server has to judge it
// instead of waiting for more.
void TestDevServerHttp::malformedRequestGets400AndTheConnectionSurvives_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("garbage line") << QByteArray("HELLO THERE\r\n\r\n");
    // Method names are case-sensitive in HTTP, so "get" is not GET.
    QTest::newRow("lower-case method") << QByteArray("get /rest/v1/school HTTP/1.1\r\n\r\n");
    QTest::newRow("header without colon") << QByteArray("GET /rest/v1/school HTTP/1.1\r\nBroken header\r\n\r\n");
    QTest::newRow("no leading slash") << QByteArray("GET rest HTTP/1.1\r\n\r\n");
}

void TestDevServerHttp::malformedRequestGets400AndTheConnectionSurvives()
{
    QFETCH(QByteArray, request);
    QTcpSocket socket;
    QVERIFY(connectSocket(socket));
    socket.write(request);
    QCOMPARE(readResponse(socket).status, 400);
    // A valid request on the same socket shows that the parser found its place again after the bad
    // one.
    socket.write(get("/rest/v1/school?select=*"));
    QCOMPARE(readResponse(socket).status, 200);
}

void TestDevServerHttp::oversizedBodyGets413()
{
    QTcpSocket socket;
    QVERIFY(connectSocket(socket));
    // 16777217 is 16 * 1024 * 1024 + 1. Only one byte of the body is sent, so the refusal has to
    // come from the declared length, not from counting what arrives.
    socket.write("POST /rest/v1/teacher HTTP/1.1\r\napikey: " + m_server.anonKey()
                 + "\r\nContent-Type: application/json\r\nContent-Length: 16777217\r\n\r\n{");
    const Response response = readResponse(socket);
    QCOMPARE(response.status, 413);
}

void TestDevServerHttp::bodyArrivingInPiecesIsReadWhole()
{
    QTcpSocket socket;
    QVERIFY(connectSocket(socket));
    const QByteArray body = R"({"email":"nadie@ningun.sitio"})";
    socket.write("POST /auth/v1/recover HTTP/1.1\r\napikey: " + m_server.anonKey()
                 + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body.left(10));
    // Pushes out the head and the first 10 of the 30 body bytes before the other 20 are written,
    // so that the two parts are not merged into one write.
    QVERIFY(socket.waitForBytesWritten(5000));
    socket.write(body.mid(10));
    const Response response = readResponse(socket);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, QByteArray("{}"));
}

void TestDevServerHttp::oversizedHeadGets431_data()
{
    QTest::addColumn<bool>("inOneWrite");
    QTest::newRow("in one write") << true;
    QTest::newRow("in pieces") << false;
}

void TestDevServerHttp::oversizedHeadGets431()
{
    QFETCH(bool, inOneWrite);
    QTcpSocket socket;
    QVERIFY(connectSocket(socket));
    // Created before the request is sent so that the disconnect can't come before the spy exists.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    // A query string past the 64 KiB the head may take, whole with its blank line.
    const QByteArray request = get("/rest/v1/school?select=" + QByteArray(70 * 1024, 'a'));
    if (inOneWrite) {
        socket.write(request);
    } else {
        // The first 40 KiB are under the limit and hold no blank line; the remaining 30 KiB and
        // more take the unfinished head past 64 KiB.
        socket.write(request.left(40 * 1024));
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.write(request.mid(40 * 1024));
    }
    QCOMPARE(readResponse(socket).status, 431);
    // wait() counts only a signal emitted during the call, so the state covers a connection that
    // closed while the answer was being read.
    QVERIFY(closed.wait(10000) || socket.state() == QAbstractSocket::UnconnectedState);
}

void TestDevServerHttp::unfinishedRequestsAreDropped_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("a head that never ends") << QByteArray("GET /rest/v1/school HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    QTest::newRow("a body that never arrives") << QByteArray(
        "POST /auth/v1/recover HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
}

void TestDevServerHttp::unfinishedRequestsAreDropped()
{
    QFETCH(QByteArray, request);
    // A server of its own, because the shared one runs without this short request timeout.
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--request-timeout-ms"), QStringLiteral("200")}));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.backendPort());
    QVERIFY(socket.waitForConnected(5000));
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.write(request);
    QVERIFY(closed.wait(10000));
    // Data received before the disconnect can still be read after it. This bypasses m_buffer,
    // which is therefore still empty for readResponse below.
    const QByteArray answer = socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.constData());

    // The server itself goes on answering.
    QTcpSocket next;
    next.connectToHost(QStringLiteral("127.0.0.1"), server.backendPort());
    QVERIFY(next.waitForConnected(5000));
    next.write("GET /rest/v1/school?select=* HTTP/1.1\r\napikey: " + server.anonKey() + "\r\n\r\n");
    QCOMPARE(readResponse(next).status, 200);
}

void TestDevServerHttp::streamedAnswerArrivesInChunks()
{
    using namespace tolvin::devserver;
    // An HttpServer inside the test, so the test can register a route whose chunks and timing it
    // controls.
    HttpServer server(QStringLiteral("test"), nullptr);
    bool ended = false;
    server.route("/stream", [&ended](HttpExchange& exchange) {
        exchange.beginStream(200, {{"Content-Type", "text/event-stream"}});
        // The exchange is the timer's parent and the connection's context, so neither outlives the
        // exchange that the lambda refers to.
        auto* timer = new QTimer(&exchange);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, &exchange, [&exchange, timer, &ended, sent = 0]() mutable {
            // Ticks one to three send the numbers 0 to 2 and the fourth ends the stream. The flag
            // is set before endStream so that a chunk seen while it is still false really came
            // before the end.
            if (sent == 3) {
                timer->stop();
                ended = true;
                exchange.endStream();
                return;
            }
            exchange.writeChunk("data: " + QByteArray::number(sent++) + "\n\n");
        });
        timer->start();
    });
    server.route("/plain", [](HttpExchange& exchange) { exchange.respond(HttpResponse::json(200, "{}")); });
    // Port 0 lets the system pick a free port, which port() then reports.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray received;
    bool sawChunkBeforeEnd = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            sawChunkBeforeEnd = sawChunkBeforeEnd || (!ended && received.contains("data: 0"));
            // The zero-length chunk ends the stream. A data chunk can't match by accident: "data:
            // 0" is followed by two line feeds before its "\r\n".
            return received.endsWith("0\r\n\r\n");
        },
        10000));
    QVERIFY(sawChunkBeforeEnd);
    QVERIFY(received.contains("Transfer-Encoding: chunked\r\n"));
    QVERIFY(received.contains("Content-Type: text/event-stream\r\n"));
    const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
    // "data: 0" and two line feeds make 9 bytes, which is the size given in front of each chunk.
    QCOMPARE(body, QByteArray("9\r\ndata: 0\n\n\r\n9\r\ndata: 1\n\n\r\n9\r\ndata: 2\n\n\r\n0\r\n\r\n"));

    // The connection serves the next request once the stream has ended.
    m_buffer.clear();
    socket.write("GET /plain HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(readResponse(socket).status, 200);
}

// Values of the key, token and secret parameters are replaced, while names, order and the other
// parameters stay as they were.
void TestDevServerHttp::redaction_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("no query") << QByteArray("/rest/v1/school") << QByteArray("/rest/v1/school");
    QTest::newRow("api key") << QByteArray("/realtime/v1/websocket?apikey=eyJ.secret&vsn=2.0.0")
                             << QByteArray("/realtime/v1/websocket?apikey=[redacted]&vsn=2.0.0");
    QTest::newRow("tokens") << QByteArray("/x?access_token=a&refresh_token=b&select=*")
                            << QByteArray("/x?access_token=[redacted]&refresh_token=[redacted]&select=*");
    QTest::newRow("pairing secret") << QByteArray("/api/desktop/pair/status?secret=s3cr3t&code=1")
                                    << QByteArray("/api/desktop/pair/status?secret=[redacted]&code=1");
}

void TestDevServerHttp::redaction()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, logged);
    QCOMPARE(tolvin::devserver::RequestLog::redact(target), logged);
}

void TestDevServerHttp::requestLogRedactsKeys()
{
    // Declared before the server, so the directory is removed only after the server object is
    // gone.
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("requests.jsonl"));
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty"), {QStringLiteral("--request-log"), logPath}));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.backendPort());
    QVERIFY(socket.waitForConnected(5000));
    // The key travels in the query instead of a header, which gives the log something to redact.
    socket.write("GET /rest/v1/school?select=*&apikey=" + server.anonKey() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(readResponse(socket).status, 200);

    QFile log(logPath);
    // Polls, so the test does not depend on the line being written before the answer is sent.
    QTRY_VERIFY(log.size() > 0);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    // Searches the whole log, so the key may not turn up in another field either.
    QVERIFY(!content.contains(server.anonKey()));
    const QJsonObject line = QJsonDocument::fromJson(content.split('\n').first()).object();
    QCOMPARE(line.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(line.value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(line.value(QStringLiteral("path")).toString(),
             QStringLiteral("/rest/v1/school?select=*&apikey=[redacted]"));
    QVERIFY(line.value(QStringLiteral("durationMs")).isDouble());
    QVERIFY(!line.value(QStringLiteral("time")).toString().isEmpty());
}

// A console application object is enough here. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevServerHttp)
#include "tst_devserver_http.moc"
