#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>

namespace tolvin {

// A failed backend call: the HTTP status (0 when no answer came), the service's short code and its
// message as worded, and the answer's body.
class BackendError : public std::runtime_error
{
public:
    BackendError(int status, QString code, QString message, QJsonObject body = {})
        : std::runtime_error(message.toStdString())
        , m_status(status)
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_body(std::move(body))
    {}

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const QJsonObject& body() const { return m_body; }

private:
    int m_status;
    QString m_code;
    QString m_message;
    QJsonObject m_body;
};

} // namespace tolvin
