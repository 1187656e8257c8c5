#pragma once

#include <QFile>
#include <QString>

namespace tolvin::devserver {

// Appends one JSON line per request: time, server, method, target, status, duration. Values of
// credentials in the query (API keys, tokens) are written as "[redacted]".
class RequestLog
{
public:
    bool open(const QString& path);
    void record(const QString& server, const QByteArray& method, const QByteArray& target, int status,
                qint64 durationMicros);

    [[nodiscard]] static QByteArray redact(const QByteArray& target);

private:
    QFile m_file;
};

} // namespace tolvin::devserver
