/*
 * Answers GET and HEAD requests under /cdn/ with pictures, sound and video made in memory from the
 * requested name. handle() checks the method and the name, asks file() for the bytes, then cuts
 * out the byte range the client wants. file() looks in the cache first; on a miss the name's
 * folder and ending choose a drawing function, and the result is stored at a cost equal to its
 * size. Riff builds the WAV and AVI containers: a chunk's size is filled in when it is closed, so
 * inner chunks must be closed before outer ones.
 */
#include "cdnservice.h"

#include "httpserver.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtEndian>

#include <cmath>

namespace tolvin::devserver {

namespace {

// A poster of shapes only (text would need a GUI application): a gradient by the name's hash, a
// court line and two balls.
QByteArray poster(const QString& name, const char* format)
{
    const bool story = name.contains(QLatin1String("story"));
    QImage image(540, story ? 960 : 675, QImage::Format_RGB32);
    // Called without a seed, qHash does not take the per-process seed that QHash uses, so a name
    // keeps its colours when it falls out of the cache and is drawn again.
    const uint hash = qHash(name);
    const QColor from = QColor::fromHsv(int(hash % 360), 170, 230);
    // Dividing by 360 first takes a second, separate hue from the same hash: 1000 gives 1000 % 360
    // = 280 above and 1000 / 360 = 2 here.
    const QColor to = QColor::fromHsv(int((hash / 360) % 360), 200, 120);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 6));
    painter.drawLine(40, image.height() * 2 / 3, image.width() - 40, image.height() * 2 / 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFA, 0xCF, 0x39));
    painter.drawEllipse(QPointF(image.width() * 0.32, image.height() * 0.4), 60, 60);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QPointF(image.width() * 0.7, image.height() * 0.55), 34, 34);
    // The painter has to finish with the image before it is encoded; the same order holds in the
    // other drawing functions.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A landing story's picture, portrait and wide enough for a 1200-pixel request: a dusk sky over a
// pitch with its lines, a ball in the air and players as round shapes.
QByteArray landingScene(const QString& name)
{
    QImage image(1200, 1500, QImage::Format_RGB32);
    const uint hash = qHash(name);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor::fromHsv(int(hash % 360), 120, 120));
    sky.setColorAt(0.55, QColor::fromHsv(int((hash / 7) % 360), 90, 200));
    // The stops at 0.55 and 0.56 are only 15 pixels apart on a height of 1500 (825 to 840), which
    // makes the change from sky to grass look like a horizon instead of a long blend.
    sky.setColorAt(0.56, QColor(0x2F, 0x6B, 0x4F));
    sky.setColorAt(1, QColor(0x1D, 0x4A, 0x36));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 170), 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(0, 1100, image.width(), 1050);
    painter.drawEllipse(QPointF(600, 1180), 220, 80);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // Each player reads the hash from three bits further on, so one hash spreads all five. The
        // remainder keeps x between 160 and 1059, and with 40 pixels of body on either side the
        // shapes stay inside the 1200-pixel width.
        const qreal x = 160 + ((hash >> (i * 3)) % 900);
        const qreal y = 930 + i * 60;
        painter.setBrush(QColor::fromHsv(int((hash + i * 70) % 360), 160, 230));
        painter.drawEllipse(QPointF(x, y), 34, 34);
        // The body starts 36 below the head's centre, just clear of its radius of 34. For the last
        // player y is 1170, so the body ends at 1356, still above the bottom edge at 1500.
        painter.drawRoundedRect(QRectF(x - 40, y + 36, 80, 150), 30, 30);
    }
    painter.setBrush(QColor(0xFA, 0xCF, 0x39));
    painter.drawEllipse(QPointF(820, 520), 46, 46);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 82);
    return bytes;
}

// A club's crest for the landing's testimonials: a shield of two colours with a ball.
QByteArray crest(const QString& name)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shield does not cover the corners, so they must
    // be cleared for the PNG to be transparent there.
    image.fill(Qt::transparent);
    const uint hash = qHash(name);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromHsv(int(hash % 360), 200, 110), 5));
    painter.setBrush(QColor::fromHsv(int(hash % 360), 170, 220));
    QPainterPath shield;
    shield.moveTo(48, 6);
    shield.lineTo(86, 18);
    // The two curves mirror each other about x = 48: 86 pairs with 10, and 70 with 26. Move a
    // point on one side and its partner has to move as far the other way.
    shield.cubicTo(86, 58, 70, 78, 48, 90);
    shield.cubicTo(26, 78, 10, 58, 10, 18);
    shield.closeSubpath();
    painter.drawPath(shield);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(48, 46), 16, 16);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes little-endian fields and four-character codes into a RIFF file.
class Riff
{
public:
    // Converting explicitly keeps the file's byte order the same whatever the host's is.
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    // Taking an array of exactly five characters makes the compiler refuse a literal that is not
    // four letters long; the closing zero is not written.
    void code(const char (&fourcc)[5]) { bytes.append(fourcc, 4); }
    // Opens a chunk (or a list, with its kind) and answers where its size goes.
    qsizetype open(const char (&fourcc)[5])
    {
        code(fourcc);
        u32(0);
        // An offset is returned, not a pointer, because the array may move in memory as it grows.
        return bytes.size() - 4;
    }
    void close(qsizetype sizeAt)
    {
        // RIFF chunks start on even offsets, so content of odd length is followed by a zero byte.
        if (bytes.size() % 2)
            bytes.append('\0');
        // The 4 taken off is the size field itself. In the WAV below, the format chunk's size
        // field sits at 16 and its content ends at 36, so 36 - 16 - 4 = 16 is written.
        qToLittleEndian(quint32(bytes.size() - sizeAt - 4), bytes.data() + sizeAt);
    }
    QByteArray bytes;
};

// One second of a soft 440 Hz tone, 16-bit mono at 22,050 Hz.
QByteArray tone()
{
    constexpr int rate = 22050;
    constexpr int samples = rate;
    // The buffer can start uninitialised because the loop writes both bytes of every sample.
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // Fades in and out over 2000 samples, about 91 ms, so that the tone does not click at its
        // ends. At sample 500 the envelope is 0.25 and the peak 1500 instead of 6000.
        const double envelope = std::min(1.0, std::min(i, samples - i) / 2000.0);
        const auto value = qint16(6000 * envelope * std::sin(2 * M_PI * 440 * i / rate));
        qToLittleEndian(value, data.data() + i * 2);
    }
    Riff wav;
    const qsizetype riff = wav.open("RIFF");
    wav.code("WAVE");
    const qsizetype format = wav.open("fmt ");
    wav.u16(1); // PCM
    wav.u16(1);
    wav.u32(rate);
    // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
    // 16-bit mono and must change together if the sample format or the channel count does.
    wav.u32(rate * 2);
    wav.u16(2);
    wav.u16(16);
    wav.close(format);
    const qsizetype chunk = wav.open("data");
    wav.bytes.append(data);
    wav.close(chunk);
    wav.close(riff);
    return wav.bytes;
}

// Two seconds of Motion JPEG in AVI at 10 frames a second: a ball crossing a court. GStreamer's
// base and good plugins play it, and it needs no encoder beyond Qt's JPEG writer.
QByteArray clip(const QString& name)
{
    const bool story = name.contains(QLatin1String("story"));
    const int width = story ? 180 : 320;
    const int height = story ? 320 : 180;
    constexpr int fps = 10;
    constexpr int frames = 20;
    // All frames are encoded before the container is begun, because its headers state the size of
    // the largest one.
    QList<QByteArray> jpegs;
    for (int f = 0; f < frames; ++f) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x2F, 0x6B, 0x4F));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawRect(12, 12, width - 24, height - 24);
        painter.drawLine(width / 2, 12, width / 2, height - 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFA, 0xCF, 0x39));
        // Dividing by frames - 1 makes t run from exactly 0 to exactly 1, so the ball starts 20
        // pixels from the left edge and ends 20 from the right, after one full wave up and down.
        const double t = double(f) / (frames - 1);
        painter.drawEllipse(QPointF(20 + t * (width - 40), height / 2.0 + std::sin(t * M_PI * 2) * height / 4), 9, 9);
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        jpegs.append(jpeg);
    }
    qsizetype largest = 0;
    for (const QByteArray& jpeg : jpegs)
        largest = std::max(largest, jpeg.size());

    Riff avi;
    const qsizetype riff = avi.open("RIFF");
    avi.code("AVI ");
    const qsizetype hdrl = avi.open("LIST");
    avi.code("hdrl");
    const qsizetype avih = avi.open("avih");
    // The time per frame in microseconds, 100,000 at 10 frames a second. The stream header below
    // gives the same speed as a rate of fps over a scale of 1, so the two have to agree.
    avi.u32(1000000 / fps);
    avi.u32(quint32(largest * fps));
    avi.u32(0);
    avi.u32(0x10); // has an index
    avi.u32(frames);
    avi.u32(0);
    avi.u32(1);
    avi.u32(quint32(largest));
    avi.u32(width);
    avi.u32(height);
    for (int i = 0; i < 4; ++i)
        avi.u32(0);
    avi.close(avih);
    const qsizetype strl = avi.open("LIST");
    avi.code("strl");
    const qsizetype strh = avi.open("strh");
    avi.code("vids");
    avi.code("MJPG");
    avi.u32(0);
    avi.u16(0);
    avi.u16(0);
    avi.u32(0);
    avi.u32(1);
    avi.u32(fps);
    avi.u32(0);
    avi.u32(frames);
    avi.u32(quint32(largest));
    avi.u32(0xFFFFFFFF);
    // A sample size of 0 says that the frames vary in length and that each has a chunk of its own.
    avi.u32(0);
    avi.u16(0);
    avi.u16(0);
    avi.u16(quint16(width));
    avi.u16(quint16(height));
    avi.close(strh);
    const qsizetype strf = avi.open("strf");
    // The format block is a bitmap header and begins with its own length of 40 bytes, which the
    // fields down to the four zeros add up to.
    avi.u32(40);
    avi.u32(width);
    avi.u32(height);
    avi.u16(1);
    avi.u16(24);
    avi.code("MJPG");
    avi.u32(quint32(width * height * 3));
    for (int i = 0; i < 4; ++i)
        avi.u32(0);
    avi.close(strf);
    avi.close(strl);
    avi.close(hdrl);
    const qsizetype movi = avi.open("LIST");
    // Index offsets count from the "movi" code, not from the start of the file, so the position is
    // taken just before that code is written.
    const qsizetype moviStart = avi.bytes.size();
    avi.code("movi");
    QList<std::pair<quint32, quint32>> index;
    for (const QByteArray& jpeg : jpegs) {
        // Noted before the chunk is opened, so that the offset points at its "00dc" code. The
        // first frame gets 4, the length of "movi"; after a JPEG of 3001 bytes, padded to 3002,
        // the second gets 4 + 8 + 3002 = 3014.
        index.append({quint32(avi.bytes.size() - moviStart), quint32(jpeg.size())});
        const qsizetype chunk = avi.open("00dc");
        avi.bytes.append(jpeg);
        avi.close(chunk);
    }
    avi.close(movi);
    const qsizetype idx1 = avi.open("idx1");
    for (const auto& [offset, size] : index) {
        avi.code("00dc");
        // Every Motion JPEG frame is a whole picture, so a player can start at any of them.
        avi.u32(0x10); // a key frame
        avi.u32(offset);
        avi.u32(size);
    }
    avi.close(idx1);
    avi.close(riff);
    return avi.bytes;
}

} // namespace

CdnService::CdnService(qsizetype cacheBytes)
    : m_files(cacheBytes)
{}

// Answers with a copy, because a later insert may evict the cached object and delete it. An
// unknown ending gives nullopt, which handle() turns into a 404.
std::optional<CdnService::File> CdnService::file(const QString& name)
{
    if (const File* cached = m_files.object(name))
        return *cached;
    // The order of the tests matters: crests also end in ".png" and must be caught before the
    // general poster. Chopping 5 characters removes "#auto", so the scene is drawn from the plain
    // name.
    File file;
    // The landing's pictures are WebP by name; asked in whatever format suits, they come as JPEG,
    // which every client here reads.
    if (name.startsWith(QLatin1String("landing/")) && name.endsWith(QLatin1String(".webp#auto")))
        file = {"image/jpeg", landingScene(name.chopped(5))};
    else if (name.startsWith(QLatin1String("landing/logos/")) && name.endsWith(QLatin1String(".png")))
        file = {"image/png", crest(name)};
    else if (name.endsWith(QLatin1String(".png")))
        file = {"image/png", poster(name, "PNG")};
    else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")))
        file = {"image/jpeg", poster(name, "JPEG")};
    else if (name.endsWith(QLatin1String(".wav")))
        file = {"audio/wav", tone()};
    else if (name.endsWith(QLatin1String(".avi")))
        file = {"video/x-msvideo", clip(name)};
    else
        return std::nullopt;
    // A file larger than the whole cache is served without being kept.
    m_files.insert(name, new File(file), std::max<qsizetype>(1, file.bytes.size()));
    return file;
}

void CdnService::handle(HttpExchange& exchange)
{
    const HttpRequest& request = exchange.request();
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse refused;
        refused.status = 405;
        exchange.respond(refused);
        return;
    }
    // Relies on the path starting with "/cdn/", as the prefix is cut by length without being
    // compared: "/cdn/audio/aviso.wav" becomes "audio/aviso.wav".
    const QString name = QString::fromUtf8(request.path.mid(QByteArray("/cdn/").size()));
    // The pattern admits no '#', so here a name gets its "#auto" ending only from the format
    // parameter, never from the path.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    // A WebP asked in any format is a file of its own: this server writes no WebP.
    const bool anyFormat = name.endsWith(QLatin1String(".webp"))
                           && QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(QStringLiteral("format"))
                                  == QLatin1String("auto");
    const std::optional<File> file = name.contains(QLatin1String("..")) || !safe.match(name).hasMatch()
                                         ? std::nullopt
                                         : this->file(anyFormat ? name + QStringLiteral("#auto") : name);
    if (!file) {
        HttpResponse missing;
        missing.status = 404;
        exchange.respond(missing);
        return;
    }
    HttpResponse response;
    response.setHeader("Content-Type", file->type);
    response.setHeader("Accept-Ranges", "bytes");
    response.setHeader("Cache-Control", "public, max-age=3600");
    const qsizetype size = file->bytes.size();
    const QByteArray range = request.header("range");
    static const QRegularExpression bytes(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = bytes.match(QString::fromLatin1(range));
    // A header that does not fit the pattern, such as one with several ranges, is ignored and the
    // whole file is sent; so is "bytes=-", which has neither end.
    if (!range.isEmpty() && match.hasMatch() && !(match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        qsizetype first = 0;
        qsizetype last = size - 1;
        if (match.captured(1).isEmpty()) { // the last n bytes
            // For a file of 1000 bytes, "bytes=-100" starts at 900. "bytes=-5000" would start
            // below zero and is held at 0, which sends the whole file.
            first = std::max<qsizetype>(0, size - match.captured(2).toLongLong());
        } else {
            first = match.captured(1).toLongLong();
            if (!match.captured(2).isEmpty())
                last = std::min<qsizetype>(last, match.captured(2).toLongLong());
        }
        // For 1000 bytes, "bytes=1000-" and "bytes=-0" both start at 1000, past the last byte. The
        // 416 answer carries the real size so that the client can ask again.
        if (first >= size || first > last) {
            response.status = 416;
            response.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
            exchange.respond(response);
            return;
        }
        response.status = 206;
        response.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                                + QByteArray::number(size));
        // Both ends are inclusive, hence the + 1: 200 to 299 is 100 bytes.
        response.body = file->bytes.mid(first, last - first + 1);
    } else {
        response.body = file->bytes;
    }
    // The HTTP layer leaves the body out of a HEAD answer and announces its length.
    exchange.respond(response);
}

} // namespace tolvin::devserver
