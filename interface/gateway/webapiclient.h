#pragma once

#include "error.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace tolvin {

class BackendClient;

// A failed web API call: the status (0 when no answer came), a short code ("network", the answer's
// `error`, or "http_" + status) that is also its message, and the parsed answer.
class WebApiError : public Error
{
public:
    WebApiError(int status, QString code, QJsonObject body)
        : Error(code)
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

// The maker's web API under "<web API base URL>/api/mobile", authorised with the effective access
// token (the impersonation token while impersonating). GET without a body, POST with one.
class WebApiClient
{
public:
    explicit WebApiClient(BackendClient& backend);

    QCoro::Task<QJsonObject> callWebApi(QString path, std::optional<QJsonObject> body = std::nullopt);

private:
    BackendClient& m_backend;
};

} // namespace tolvin
