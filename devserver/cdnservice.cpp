#include "cdnservice.h"

#include "httpserver.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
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
    const uint hash = qHash(name);
    const QColor from = QColor::fromHsv(int(hash % 360), 170, 230);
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
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// One second of a soft 440 Hz tone, 16-bit mono at 22,050 Hz.
QByteArray tone()
{
    constexpr int rate = 22050;
    constexpr int samples = rate;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double envelope = std::min(1.0, std::min(i, samples - i) / 2000.0);
        const auto value = qint16(6000 * envelope * std::sin(2 * M_PI * 440 * i / rate));
        qToLittleEndian(value, data.data() + i * 2);
    }
    QByteArray wav("RIFF");
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    u32(quint32(36 + data.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(data.size()));
    return wav + data;
}

} // namespace

const CdnService::File* CdnService::fileFor(const QString& name)
{
    if (auto it = m_files.constFind(name); it != m_files.constEnd())
        return &*it;
    File file;
    if (name.endsWith(QLatin1String(".png")))
        file = {"image/png", poster(name, "PNG")};
    else if (name.endsWith(QLatin1String(".jpg")) || name.endsWith(QLatin1String(".jpeg")))
        file = {"image/jpeg", poster(name, "JPEG")};
    else if (name.endsWith(QLatin1String(".wav")))
        file = {"audio/wav", tone()};
    else
        return nullptr;
    return &*m_files.insert(name, file);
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
    const QString name = QString::fromUtf8(request.path.mid(QByteArray("/cdn/").size()));
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    const File* file = name.contains(QLatin1String("..")) || !safe.match(name).hasMatch() ? nullptr : fileFor(name);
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
    if (!range.isEmpty() && match.hasMatch() && !(match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        qsizetype first = 0;
        qsizetype last = size - 1;
        if (match.captured(1).isEmpty()) { // the last n bytes
            first = std::max<qsizetype>(0, size - match.captured(2).toLongLong());
        } else {
            first = match.captured(1).toLongLong();
            if (!match.captured(2).isEmpty())
                last = std::min<qsizetype>(last, match.captured(2).toLongLong());
        }
        if (first >= size || first > last) {
            response.status = 416;
            response.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
            exchange.respond(response);
            return;
        }
        response.status = 206;
        response.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                                + QByteArray::number(size));
        response.body = file->bytes.mid(first, last - first + 1);
    } else {
        response.body = file->bytes;
    }
    if (request.method == "HEAD") {
        response.setHeader("Content-Length", QByteArray::number(response.body.size()));
        response.body.clear();
    }
    exchange.respond(response);
}

} // namespace tolvin::devserver
