#pragma once

#include "error.h"

#include <QJsonObject>

namespace tolvin {

// A failed backend call: the HTTP status (0 when no answer came), the service's short code and its
// message as worded, and the answer's body.
class BackendError : public Error
{
public:
    BackendError(int status, QString code, QString message, QJsonObject body = {})
        : Error(message)
        , m_status(status)
        , m_code(std::move(code))
        , m_body(std::move(body))
    {}

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const QJsonObject& body() const { return m_body; }

private:
    int m_status;
    QString m_code;
    QJsonObject m_body;
};

} // namespace tolvin
