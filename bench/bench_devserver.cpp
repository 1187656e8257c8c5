// REST read throughput and the delay from a REST write to its realtime event, against a real
// tolvin-devserver with the demo seed, over keep-alive loopback connections.

#include "devserverprocess.h"
#include "testhttp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>
#include <QWebSocket>

#include <algorithm>

namespace {

constexpr int kReads = 2000;
constexpr int kWrites = 300;

// Takes a copy, so sorting leaves the caller's list in order of arrival. The index is the count
// times p, rounded down: 2000 values at 0.5 give index 1000, and 300 at 0.95 give index 285. qMin
// keeps p = 1 on the last value, and an empty list gives 0.
double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(qMin(values.size() - 1, qsizetype(values.size() * p)));
}

// One request on a kept-alive socket; answers the status, reading exactly one response.
int roundTrip(QTcpSocket& socket, const QByteArray& request, QByteArray& buffer)
{
    // Small writes are buffered; waitForReadyRead() below also pushes them out, so this works
    // without an event loop.
    socket.write(request);
    // Looks at the buffer before waiting, because an earlier read may already have brought in part
    // of this response. The buffer belongs to the socket: pass the same one on each call.
    while (true) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = buffer.left(end);
            // Stays 0 when there is no Content-Length, so a reply without a body, such as a 204,
            // ends at its blank line.
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n')) {
                // Header names are case-insensitive, hence toLower(). The prefix is 15 characters
                // long, and trimmed() also drops the '\r' left by splitting at '\n'.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // A head of 120 bytes and a body of 500 need 120 + 4 + 500 = 624 bytes, the 4 being
            // the blank line's "\r\n\r\n". Removing exactly that many leaves any later bytes for
            // the next call.
            if (buffer.size() >= end + 4 + length) {
                buffer.remove(0, end + 4 + length);
                return head.split(' ').value(1).toInt();
            }
        }
        // Ten seconds of silence or a closed connection answers 0, which is no HTTP status. The
        // limit applies to each wait, not to the whole response.
        if (!socket.waitForReadyRead(10000))
            return 0;
        buffer += socket.readAll();
    }
}

} // namespace

// Signs in once, then runs two measurements over the same raw socket: reads one after another, and
// writes that are each timed until their event arrives on a websocket.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    DevServerProcess server;
    QString error;
    if (!server.start(QStringLiteral("demo"), {}, &error)) {
        out << "devserver did not start: " << error << Qt::endl;
        return 1;
    }
    TestHttp http;
    const TestReply session = http.send(
        "POST", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/token?grant_type=password")),
        {{"apikey", server.anonKey()}, {"Content-Type", "application/json"}},
        R"({"email":"direccion@lasencinas.es","password":")" + DevServerProcess::kDemoPassword.toUtf8() + "\"}");
    const QByteArray token = session.json().object().value(QStringLiteral("access_token")).toString().toUtf8();
    // The owner's user id stands for both school_id and user_id in the queries below, and filters
    // the realtime subscription too.
    const QByteArray school =
        server.account(QStringLiteral("owner")).value(QStringLiteral("userId")).toString().toUtf8();

    // The open-runs query of the run tracker.
    const QByteArray target =
        "/rest/v1/agent_runs?select=id%2Cconversation_id%2Cteammate_id%2Cstatus%2Cpartial_text%2Csteps%2C"
        "assistant_message_id%2Cupdated_at%2Cseen_at&school_id=eq."
        + school + "&user_id=eq." + school
        + "&or=%28status.eq.running%2Cand%28status.in.%28done%2Cerror%29%2Cseen_at.is.null%29%29"
          "&order=started_at.desc&limit=50";
    // Built once, outside the timed loop. HTTP/1.1 keeps a connection open unless told otherwise,
    // so no Connection header is needed.
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey()
                               + "\r\nAuthorization: Bearer " + token + "\r\nAccept-Profile: public\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.backendPort());
    // Connecting before the clocks start keeps the TCP handshake out of the first latency.
    socket.waitForConnected(5000);
    QByteArray buffer;
    QList<double> latencies;
    // The total gives the rate, the inner timer each latency. One request is in flight at a time,
    // so the two are tied: 2000 reads in 0.5 s are 4000 req/s, or 0.25 ms each on average.
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < kReads; ++i) {
        QElapsedTimer one;
        one.start();
        if (roundTrip(socket, request, buffer) != 200) {
            out << "read failed" << Qt::endl;
            return 1;
        }
        latencies.append(double(one.nsecsElapsed()) / 1e6);
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    out << "REST open-runs read, one keep-alive connection: " << kReads << " requests, "
        << QString::number(kReads / seconds, 'f', 0) << " req/s, median "
        << QString::number(percentile(latencies, 0.5), 'f', 3) << " ms, p95 "
        << QString::number(percentile(latencies, 0.95), 'f', 3) << " ms" << Qt::endl;

    // Write-to-event delay: PATCH a run, wait for its postgres_changes frame.
    QWebSocket ws;
    // Started timers wait here in the order of their writes, and each event takes the oldest. The
    // pairing holds because the loop below waits for one event before it sends the next write.
    QList<QElapsedTimer> pending;
    QList<double> delays;
    bool joined = false;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& text) {
        joined = joined || text.contains(QLatin1String("\"phx_reply\""));
        // The comma and brace match an event frame, where the event's name is followed by its
        // payload object. A reply that merely has "postgres_changes" as a key has a colon there.
        // An event with no write pending is ignored.
        if (text.contains(QLatin1String("\"postgres_changes\",{")) && !pending.isEmpty())
            delays.append(double(pending.takeFirst().nsecsElapsed()) / 1e6);
    });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=2.0.0")
                     .arg(server.backendPort())
                     .arg(QString::fromLatin1(server.anonKey()))));
    // qWaitFor() runs the event loop, which QWebSocket needs to connect and to deliver messages.
    if (!QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 10000)) {
        out << "realtime did not connect" << Qt::endl;
        return 1;
    }
    // Phoenix's array form: join reference, message reference, topic, event, payload. Both values
    // go into one arg() call, so a '%' inside the first is not taken for a placeholder.
    ws.sendTextMessage(
        QStringLiteral(
            R"(["1","1","realtime:bench","phx_join",{"config":{"postgres_changes":[{"event":"UPDATE","schema":"public","table":"agent_runs","filter":"school_id=eq.%1"}]},"access_token":"%2"}])")
            .arg(QString::fromLatin1(school), QString::fromLatin1(token)));
    const QJsonArray runs =
        http.send("GET",
                  QUrl(server.backendUrl().toString() + QStringLiteral("/rest/v1/agent_runs?select=id&user_id=eq.")
                       + QString::fromLatin1(school) + QStringLiteral("&limit=1")),
                  {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + token}})
            .json()
            .array();
    const QByteArray run = runs.first().toObject().value(QStringLiteral("id")).toString().toUtf8();
    // The writes must not start before the join is answered: an event sent before the subscription
    // stands could be lost, and its write would then time out.
    if (!QTest::qWaitFor([&] { return joined; }, 10000)) {
        out << "realtime join was not answered" << Qt::endl;
        return 1;
    }
    for (int i = 0; i < kWrites; ++i) {
        // The number makes each body differ from the one before, so every write changes the row.
        const QByteArray body = "{\"partial_text\":\"paso " + QByteArray::number(i) + "\"}";
        const QByteArray patch =
            "PATCH /rest/v1/agent_runs?id=eq." + run + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey()
            + "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QElapsedTimer timer;
        timer.start();
        // Queued before the request goes out, so the event finds its timer however early it comes.
        // The delay thus covers the whole way from sending the PATCH to handling its event.
        pending.append(timer);
        roundTrip(socket, patch, buffer);
        // Reading the count after the round trip is still in time: roundTrip() blocks on its own
        // socket and runs no event loop, so the handler cannot have recorded this write's event
        // yet. If it ran events, the count could already include it and the wait below would fail.
        // It also means that no delay is shorter than its PATCH's round trip.
        const qsizetype before = delays.size();
        if (!QTest::qWaitFor([&] { return delays.size() > before; }, 5000)) {
            out << "no realtime event for write " << i << Qt::endl;
            return 1;
        }
    }
    out << "REST write to realtime event: " << kWrites << " writes, median "
        << QString::number(percentile(delays, 0.5), 'f', 3) << " ms, p95 "
        << QString::number(percentile(delays, 0.95), 'f', 3) << " ms" << Qt::endl;
    return 0;
}
