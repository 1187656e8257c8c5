/*
 * Fetches generated pictures, sound and video from the server's CDN address and checks types,
 * contents, byte ranges and refusals. One server, started in initTestCase(), serves all the HTTP
 * tests, which only read from it or expect to be refused. Their requests go through get(), with
 * the cases supplied by the data functions. The cache test leaves HTTP aside and builds CdnService
 * objects in this process, because it needs to choose the budget and read cachedBytes().
 */
#include "cdnservice.h"
#include "devserverprocess.h"
#include "testhttp.h"

#include <QImage>
#include <QTest>
#include <QtEndian>

// The image CDN's stand-in: the files it makes up, their types, and the byte ranges players ask for.
class TestDevServerCdn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void files_data();
    void files();
    void ranges_data();
    void ranges();
    void refusals_data();
    void refusals();
    void cacheStaysWithinItsBudget();

private:
    TestReply get(const QString& path, const QByteArray& range = {}, const QByteArray& method = "GET");

    DevServerProcess m_server;
    TestHttp m_http;
};

// Qt Test runs this once before the other tests, and a failure here skips them all, so none runs
// against a server that did not start.
void TestDevServerCdn::initTestCase()
{
    QVERIFY(m_server.start(QStringLiteral("empty")));
}

// The Range header is sent only when a range is given, since its absence is what asks for the
// whole file.
TestReply TestDevServerCdn::get(const QString& path, const QByteArray& range, const QByteArray& method)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    return m_http.send(method, QUrl(m_server.cdnUrl().toString() + path), headers);
}

void TestDevServerCdn::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<QSize>("size"); // pictures only

    QTest::newRow("png poster") << "/generadas/cartel.png" << QByteArray("image/png") << QByteArray("\x89PNG")
                                << QSize(540, 675);
    QTest::newRow("jpeg story") << "/galeria/story-clinic.jpg" << QByteArray("image/jpeg") << QByteArray("\xFF\xD8\xFF")
                                << QSize(540, 960);
    QTest::newRow("wav tone") << "/audio/aviso.wav" << QByteArray("audio/wav") << QByteArray("RIFF") << QSize();
    QTest::newRow("avi clip") << "/videos/jugada.avi" << QByteArray("video/x-msvideo") << QByteArray("RIFF") << QSize();
}

void TestDevServerCdn::files()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, magic);
    QFETCH(QSize, size);
    const TestReply reply = get(path);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), type);
    QCOMPARE(reply.header("Accept-Ranges"), QByteArray("bytes"));
    QVERIFY(reply.body.startsWith(magic));
    // The audio and video rows hold a default QSize, which is invalid, so they are not decoded as
    // pictures.
    if (size.isValid())
        QCOMPARE(QImage::fromData(reply.body).size(), size);
    // Asked twice, the same bytes: players read a file in several requests.
    QCOMPARE(get(path).body, reply.body);
    if (type == "video/x-msvideo") {
        // A RIFF file begins with a 4-byte tag and a 4-byte size, so the form type is at offset 8.
        // The size leaves out those first 8 bytes: a file of 1000 bytes must state 992.
        QCOMPARE(reply.body.mid(8, 4), QByteArray("AVI "));
        // The RIFF size covers the whole file, and the stream is Motion JPEG.
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData() + 4), quint32(reply.body.size() - 8));
        QVERIFY(reply.body.contains("vidsMJPG"));
        QVERIFY(reply.body.contains("idx1"));
    }
    if (type == "audio/wav")
        QCOMPARE(qFromLittleEndian<quint32>(reply.body.constData() + 4), quint32(reply.body.size() - 8));
    // HEAD must announce the length that GET delivers while sending no body.
    const TestReply head = get(path, {}, "HEAD");
    QCOMPARE(head.status, 200);
    QVERIFY(head.body.isEmpty());
    QCOMPARE(head.header("Content-Length"), QByteArray::number(reply.body.size()));
}

void TestDevServerCdn::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("first"); // -1: none
    QTest::addColumn<qsizetype>("last");  // -1: the file's last byte

    QTest::newRow("head of the file") << QByteArray("bytes=0-99") << 206 << qsizetype(0) << qsizetype(99);
    QTest::newRow("open end") << QByteArray("bytes=1000-") << 206 << qsizetype(1000) << qsizetype(-1);
    // A suffix range asks for the final 16 bytes. The negative first is turned into a real offset
    // in ranges(), once the file's size is known.
    QTest::newRow("last bytes") << QByteArray("bytes=-16") << 206 << qsizetype(-16) << qsizetype(-1);
    QTest::newRow("end past the file") << QByteArray("bytes=10-99999999") << 206 << qsizetype(10) << qsizetype(-1);
    QTest::newRow("start past the file") << QByteArray("bytes=99999999-") << 416 << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("reversed") << QByteArray("bytes=50-10") << 416 << qsizetype(-1) << qsizetype(-1);
    // An unknown unit is ignored and not refused, so the whole file is expected.
    QTest::newRow("not bytes") << QByteArray("lines=0-10") << 200 << qsizetype(-1) << qsizetype(-1);
}

void TestDevServerCdn::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    // The full file is fetched first, as the source for both the expected size and the expected
    // bytes.
    const QByteArray whole = get(QStringLiteral("/videos/jugada.avi")).body;
    const qsizetype size = whole.size();
    const TestReply reply = get(QStringLiteral("/videos/jugada.avi"), range);
    QCOMPARE(reply.status, status);
    if (status == 200) {
        QCOMPARE(reply.body, whole);
        return;
    }
    // An unsatisfiable range still reports the total size, with a star in place of the positions.
    if (status == 416) {
        QCOMPARE(reply.header("Content-Range"), "bytes */" + QByteArray::number(size));
        return;
    }
    // Resolves the negative markers. For a file of 5000 bytes, bytes=-16 gives first 4984 and last
    // 4999.
    if (first < 0)
        first += size;
    if (last < 0)
        last = size - 1;
    QCOMPARE(reply.header("Content-Range"),
             "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size));
    // Both ends of a range are inclusive, hence the added 1: 0-99 is 100 bytes.
    QCOMPARE(reply.body, whole.mid(first, last - first + 1));
}

void TestDevServerCdn::refusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");

    QTest::newRow("unknown kind") << "/notas/leeme.txt" << QByteArray("GET") << 404;
    QTest::newRow("encoded dots") << "/%2E%2E/cartel.png" << QByteArray("GET") << 404;
    QTest::newRow("odd characters") << "/cartel%20del%20torneo.png" << QByteArray("GET") << 404;
    // The path has a picture's extension, so the refusal concerns the method and not the name.
    QTest::newRow("writing") << "/cartel.png" << QByteArray("PUT") << 405;
}

void TestDevServerCdn::refusals()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QCOMPARE(get(path, {}, method).status, status);
}

void TestDevServerCdn::cacheStaysWithinItsBudget()
{
    // Every name is a new poster: what is kept stays within the budget, and a poster that fell out
    // is drawn again the same.
    const qsizetype budget = 256 * 1024;
    tolvin::devserver::CdnService cdn(budget);
    const std::optional<tolvin::devserver::CdnService::File> first = cdn.file(QStringLiteral("generadas/cartel-0.png"));
    QVERIFY(first);
    // The first poster fits the budget, so it could be kept until later ones push it out.
    QVERIFY(first->bytes.size() < budget);
    // Checking after every request, and not once at the end, also catches a budget exceeded for a
    // moment.
    for (int i = 1; i < 40; ++i) {
        QVERIFY(cdn.file(QStringLiteral("generadas/cartel-%1.png").arg(i)));
        QVERIFY(cdn.cachedBytes() <= budget);
    }
    QCOMPARE(cdn.file(QStringLiteral("generadas/cartel-0.png"))->bytes, first->bytes);
    QVERIFY(!cdn.file(QStringLiteral("leeme.txt")));
    // A file larger than the whole cache is still served.
    tolvin::devserver::CdnService tiny(16);
    QVERIFY(tiny.file(QStringLiteral("videos/jugada.avi"))->bytes.startsWith("RIFF"));
    // With a budget of 16 bytes the clip can't be kept, so nothing may be counted as cached.
    QCOMPARE(tiny.cachedBytes(), 0);
}

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application object when Qt Gui is linked; the
// cache test makes its pictures in this process and not in the server's.
QTEST_MAIN(TestDevServerCdn)
#include "tst_devserver_cdn.moc"
