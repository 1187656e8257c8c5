/*
 * Gives tests a blocking HTTP call whose answer is a plain value, independent of the network
 * reply.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// Plain HTTP calls for tests, waiting on the reply's signal.
struct TestReply {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // A body that is not JSON gives a null document, whose object() and array() are empty.
    [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
};

class TestHttp
{
public:
    TestReply send(const QByteArray& method, const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                   const QByteArray& body = {});

private:
    QNetworkAccessManager m_manager;
};
