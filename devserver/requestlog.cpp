/*
 * Builds each log entry as a JSON object and appends it to the file that open() has set up.
 * record() sends the request target through redact() first, so the entry holds the filtered query
 * rather than the one received.
 */
#include "requestlog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvin::devserver {

bool RequestLog::open(const QString& path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

// "/a?x=1&token=abc" becomes "/a?x=1&token=[redacted]"; names match in either case, and other
// pairs keep their text and order.
QByteArray RequestLog::redact(const QByteArray& target)
{
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return target;
    QList<QByteArray> params = target.mid(q + 1).split('&');
    for (QByteArray& param : params) {
        const qsizetype eq = param.indexOf('=');
        const QByteArray key = (eq < 0 ? param : param.left(eq)).toLower();
        if (key == "apikey" || key == "access_token" || key == "token" || key == "refresh_token" || key == "secret")
            param = param.left(eq) + "=[redacted]";
    }
    return target.left(q + 1) + params.join('&');
}

void RequestLog::record(const QString& server, const QByteArray& method, const QByteArray& target, int status,
                        qint64 durationMicros)
{
    if (!m_file.isOpen())
        return;
    // Dividing as double keeps the fraction: 1500 microseconds are written as 1.5.
    const QJsonObject line{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("server"), server},
        {QStringLiteral("method"), QString::fromLatin1(method)},
        {QStringLiteral("path"), QString::fromUtf8(redact(target))},
        {QStringLiteral("status"), status},
        {QStringLiteral("durationMs"), double(durationMicros) / 1000.0},
    };
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Flushing after each line keeps finished entries even if the process ends abruptly.
    m_file.flush();
}

} // namespace tolvin::devserver
