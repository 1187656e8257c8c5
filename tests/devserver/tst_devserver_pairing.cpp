/*
 * Walks through signing in a desktop with a short code, using HTTP requests to a server that each
 * test starts for itself. start() yields a public code and a secret; approve() plays the person
 * who enters the code with email and password, and poll() plays the waiting device that asks with
 * the secret. A pairing goes from pending to ready, or to expired once its time is up, and the
 * tests follow it by polling between the steps. Expiry is reached by moving the server's clock,
 * not by waiting.
 */
#include "devserverprocess.h"
#include "testhttp.h"

#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

// Code sign-in against a real server: start, poll, the approval page, expiry.
class TestDevServerPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void approvedCodeHandsOutOneSession();
    void codesExpire();
    void approvalPageRefusals_data();
    void approvalPageRefusals();
    void startNeedsAJsonBody();

private:
    QJsonObject start(DevServerProcess& server);
    TestReply poll(DevServerProcess& server, const QString& secret);
    TestReply approve(DevServerProcess& server, const QString& code, const QString& email, const QString& password);

    TestHttp m_http;
};

// Does not check the status: if the start fails, the fields the caller reads come out empty and
// its own checks fail.
QJsonObject TestDevServerPairing::start(DevServerProcess& server)
{
    return m_http
        .send("POST", QUrl(server.webUrl().toString() + QStringLiteral("/api/desktop/pair/start")),
              {{"Content-Type", "application/json"}}, R"({"device_label":"un ordenador"})")
        .json()
        .object();
}

TestReply TestDevServerPairing::poll(DevServerProcess& server, const QString& secret)
{
    QUrl url(server.webUrl().toString() + QStringLiteral("/api/desktop/pair/poll"));
    // Encoded first because QUrlQuery leaves a plus sign alone, and a server may read that as a
    // space; "a+b" goes out as "a%2Bb".
    url.setQuery(QUrlQuery{{QStringLiteral("secret"), QString::fromLatin1(QUrl::toPercentEncoding(secret))}});
    return m_http.send("GET", url, {});
}

TestReply TestDevServerPairing::approve(DevServerProcess& server, const QString& code, const QString& email,
                                        const QString& password)
{
    QUrlQuery form;
    // Needs no encoding, as codes consist of capitals, digits and a dash.
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    form.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    return m_http.send("POST", QUrl(server.webUrl().toString() + QStringLiteral("/desktop/approve")),
                       {{"Content-Type", "application/x-www-form-urlencoded"}},
                       form.toString(QUrl::FullyEncoded).toUtf8());
}

// The order matters: a wrong password must leave the pairing open for another try, and the first
// poll after approval uses up the session, so a second one gets 404.
void TestDevServerPairing::approvedCodeHandsOutOneSession()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("demo")));
    const QJsonObject pairing = start(server);
    const QString code = pairing.value(QStringLiteral("code")).toString();
    const QString secret = pairing.value(QStringLiteral("poll_secret")).toString();
    // Two groups of four without the digits 0 and 1, for example "AB2C-9XYZ".
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z2-9]{4}-[A-Z2-9]{4}$")).match(code).hasMatch());
    QVERIFY(secret.size() >= 40);

    const QUrl approveUrl(pairing.value(QStringLiteral("approve_url")).toString());
    // Compares the host only, not the port.
    QCOMPARE(approveUrl.host(), server.webUrl().host());
    QCOMPARE(QUrlQuery(approveUrl).queryItemValue(QStringLiteral("code")), code);

    // The QR picture is a real PNG: square, black on white, with a quiet border.
    const QString dataUrl = pairing.value(QStringLiteral("qr_data_url")).toString();
    const QString prefix = QStringLiteral("data:image/png;base64,");
    QVERIFY(dataUrl.startsWith(prefix));
    QImage qr;
    // Naming the format makes the load fail if the data is not a PNG.
    QVERIFY(qr.loadFromData(QByteArray::fromBase64(dataUrl.mid(prefix.size()).toLatin1()), "PNG"));
    QCOMPARE(qr.width(), qr.height());
    // The smallest QR code has 21 modules a side; at 6 pixels each that is 126 pixels, before any
    // border.
    QVERIFY(qr.width() >= 21 * 6);
    // Pixel (0, 0) lies in the white border. Four modules of 6 pixels put the first dark module at
    // (24, 24).
    QCOMPARE(qGray(qr.pixel(0, 0)), 255);
    QCOMPARE(qGray(qr.pixel(4 * 6, 4 * 6)), 0); // the finder pattern's corner

    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("pending"));

    const TestReply page = m_http.send("GET", approveUrl, {});
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(code.toUtf8()));
    QVERIFY(page.header("content-type").startsWith("text/html"));

    const QString email = server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    const TestReply wrong = approve(server, code, email, QStringLiteral("not-the-password"));
    QCOMPARE(wrong.status, 400);
    QVERIFY(wrong.body.contains("Invalid login credentials"));
    // Still pending, so the failed attempt did not consume the code.
    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("pending"));

    QCOMPARE(approve(server, code, email, DevServerProcess::kDemoPassword).status, 200);
    const QJsonObject ready = poll(server, secret).json().object();
    QCOMPARE(ready.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
    const QByteArray access = ready.value(QStringLiteral("access_token")).toString().toLatin1();
    QVERIFY(!ready.value(QStringLiteral("refresh_token")).toString().isEmpty());

    // The tokens came from the web address; using one at the backend address shows that it is a
    // working session for the account that approved.
    const TestReply user = m_http.send("GET", QUrl(server.backendUrl().toString() + QStringLiteral("/auth/v1/user")),
                                       {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + access}});
    QCOMPARE(user.status, 200);
    QCOMPARE(user.json()[QStringLiteral("email")].toString(), email);

    // The session is handed out once.
    QCOMPARE(poll(server, secret).status, 404);
}

// Moves the clock by 240000 and then 60000 milliseconds, so the second step lands exactly on five
// minutes and shows that the limit itself already counts as expired.
void TestDevServerPairing::codesExpire()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("demo")));
    const QJsonObject pairing = start(server);
    const QString secret = pairing.value(QStringLiteral("poll_secret")).toString();
    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("pending"));
    // A code lives five minutes by default: a minute short, it still waits; at five it is gone.
    QCOMPARE(server.advanceClock(m_http, 4 * 60 * 1000), 200);
    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("pending"));
    QCOMPARE(server.advanceClock(m_http, 60 * 1000), 200);
    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("expired"));
    // The clock only moves forward.
    QCOMPARE(server.advanceClock(m_http, -1), 400);

    const QString email = server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    // The password is right, so the refusal is due to the code's age alone.
    const TestReply late =
        approve(server, pairing.value(QStringLiteral("code")).toString(), email, DevServerProcess::kDemoPassword);
    QCOMPARE(late.status, 404);
    // The page answers in Spanish; "caducado" means expired.
    QVERIFY(late.body.contains("caducado"));
    // The late approval must not bring the pairing back to life.
    QCOMPARE(poll(server, secret).json()[QStringLiteral("status")].toString(), QStringLiteral("expired"));
}

void TestDevServerPairing::approvalPageRefusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");

    // Has the shape of a real code, but no pairing was started on this server.
    QTest::newRow("unknown code") << QByteArray("GET") << QStringLiteral("ABCD-EFGH") << 404;
    QTest::newRow("markup in the code") << QByteArray("GET") << QStringLiteral("<script>x</script>") << 404;
    // Refused for its method, so the code can stay empty.
    QTest::newRow("other method") << QByteArray("DELETE") << QString() << 405;
}

void TestDevServerPairing::approvalPageRefusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, code);
    QFETCH(int, status);
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    QUrl url(server.webUrl().toString() + QStringLiteral("/desktop/approve"));
    // Encoding carries the angle brackets to the server as part of the value instead of letting
    // them disturb the URL.
    url.setQuery(QUrlQuery{{QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code))}});
    const TestReply reply = m_http.send(method, url, {});
    QCOMPARE(reply.status, status);
    // The page may not repeat the code as live markup, whatever the status.
    QVERIFY(!reply.body.contains("<script>"));
}

void TestDevServerPairing::startNeedsAJsonBody()
{
    DevServerProcess server;
    QVERIFY(server.start(QStringLiteral("empty")));
    // The header promises JSON and the body breaks that promise, so the refusal has to come from
    // parsing.
    const TestReply reply =
        m_http.send("POST", QUrl(server.webUrl().toString() + QStringLiteral("/api/desktop/pair/start")),
                    {{"Content-Type", "application/json"}}, "not json");
    QCOMPARE(reply.status, 400);
    // An unknown secret gets 404, unlike an expired one, which is still answered with a status.
    QCOMPARE(poll(server, QStringLiteral("no-such-secret")).status, 404);
}

// QImage works without a GUI application, so the console main is enough.
QTEST_GUILESS_MAIN(TestDevServerPairing)
#include "tst_devserver_pairing.moc"
