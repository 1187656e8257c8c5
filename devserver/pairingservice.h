#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>

namespace tolvin::devserver {

class AuthService;
class HttpExchange;
struct HttpRequest;
struct HttpResponse;

// Code sign-in for the desktop: a pairing is started without an account, approved on the web page
// by a signed-in person, and the desktop's poll then receives a fresh session for that person once.
class PairingService
{
public:
    // `nowMs`: the clock codes age by, in milliseconds since the epoch.
    PairingService(AuthService& auth, QUrl webBase, qint64 ttlMs, std::function<qint64()> nowMs);

    // /api/desktop/pair/start and /api/desktop/pair/poll
    void handleApi(HttpExchange& exchange);
    // /desktop/approve: the page where the code is approved
    void handlePage(HttpExchange& exchange);

    // A PNG image of the QR code for the text; empty when it does not fit in a code.
    [[nodiscard]] static QByteArray qrPng(const QByteArray& text);

private:
    struct Pairing {
        QString code;
        QString deviceLabel;
        qint64 createdMs = 0;
        QString approvedUserId;
    };

    HttpResponse start(const HttpRequest& request);
    HttpResponse poll(const HttpRequest& request);
    [[nodiscard]] bool expired(const Pairing& pairing) const;
    void forgetStale();
    [[nodiscard]] QString newCode() const;
    Pairing* findLiveByCode(const QString& code);
    [[nodiscard]] static HttpResponse page(int status, const QString& code, const QString& deviceLabel,
                                           const QString& notice, bool done);

    AuthService& m_auth;
    QUrl m_webBase;
    qint64 m_ttlMs;
    std::function<qint64()> m_nowMs;
    QHash<QString, Pairing> m_pairings; // by poll secret
};

} // namespace tolvin::devserver
