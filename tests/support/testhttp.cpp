/*
 * Sends one HTTP request and holds the test in a nested event loop until the reply finishes, then
 * copies it into a plain TestReply.
 */
#include "testhttp.h"

#include <QNetworkReply>
#include <QSignalSpy>

QByteArray TestReply::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TestReply TestHttp::send(const QByteArray& method, const QUrl& url,
                         const QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // HEAD through its own call, so that the reply does not wait for a body that never comes.
    QNetworkReply* reply =
        method == "HEAD" ? m_manager.head(request) : m_manager.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // wait() needs a signal still to come, so with a reply already finished it would last the full
    // 30 seconds.
    if (!reply->isFinished())
        finished.wait(30000);
    TestReply result;
    // Without an HTTP answer the attribute is unset and the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}
