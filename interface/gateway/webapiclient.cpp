/*
 * Sends one JSON request to the web API and ends in either the parsed answer or a WebApiError. The
 * token is awaited first, since the header depends on it; then the request goes out and its status
 * decides the outcome. Callers get an object back only for a 2xx status.
 */
#include "webapiclient.h"

#include "backendclient.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <memory>

namespace tolvin {

WebApiClient::WebApiClient(BackendClient& backend)
    : m_backend(backend)
{}

QCoro::Task<QJsonObject> WebApiClient::callWebApi(QString path, std::optional<QJsonObject> body)
{
    const std::optional<QString> token = co_await m_backend.effectiveAccessToken();
    QNetworkRequest request(QUrl(m_backend.settings().webApiUrl.toString() + QStringLiteral("/api/mobile") + path));
    request.setRawHeader("Content-Type", "application/json");
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    std::unique_ptr<QNetworkReply> reply(
        body ? m_backend.network().post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact))
             : m_backend.network().get(request));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the attribute is unset and reads as 0.
    if (status == 0)
        throw WebApiError(0, QStringLiteral("network"), {});
    // Parsed before the status check because a failure carries its code here. Unreadable JSON
    // becomes an empty object, so a 502 with an HTML page yields "http_502".
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (status < 200 || status >= 300) {
        const QJsonValue error = answer.value(QStringLiteral("error"));
        const QString code =
            error.isString() && !error.toString().isEmpty() ? error.toString() : QStringLiteral("http_%1").arg(status);
        throw WebApiError(status, code, answer);
    }
    co_return answer;
}

} // namespace tolvin
