#pragma once

#include "appsettings.h"
#include "backenderror.h"
#include "session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tolvin {

class DesktopBridge;
class ImpersonationStore;
class RestQuery;

// What a table request answered: the status, the parsed body and the row count when one was asked.
struct RestResult {
    int status = 0;
    QJsonValue body;
    QByteArray text; // the body as it came, for what the parsed one loses (the order of fields)
    std::optional<qint64> count;
};

struct SignUpResult {
    QJsonObject user;
    std::optional<Session> session; // none while the address waits for confirmation
};

// The one client of the backend: auth with its persisted, self-refreshing session, and every table
// request, authorised as the session (or, while a support impersonation is live, as the
// impersonated school). The session is kept in the credential store under
// "sb-<first label of the backend host>-auth-token"; "session.json" only notes that one is there.
// Lives on the GUI thread; no request is retried or timed out here.
class BackendClient : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString sessionMarkerPath; // "session.json"; empty: nothing is noted on disk
        int refreshTickMs = 30000;
    };

    BackendClient(const AppSettings& settings, QNetworkAccessManager& network, DesktopBridge& bridge,
                  ImpersonationStore& impersonation, Options options, QObject* parent = nullptr);
    ~BackendClient() override;

    [[nodiscard]] QString storageKey() const;
    [[nodiscard]] static QString defaultSessionMarkerPath();

    // The current session, read from storage on first use and refreshed first when it has expired or
    // is about to. None when signed out.
    QCoro::Task<std::optional<Session>> session();

    QCoro::Task<Session> signInWithPassword(QString email, QString password);
    // The same, answering no session instead of raising.
    QCoro::Task<std::optional<Session>> trySignInWithPassword(QString email, QString password);
    QCoro::Task<Session> setSession(QString accessToken, QString refreshToken);
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject data);
    QCoro::Task<> resetPasswordForEmail(QString email);
    // Ends the session here whatever the server answers.
    QCoro::Task<> signOut();

    // By value: the query is read after the first suspension, when a temporary would be gone.
    QCoro::Task<RestResult> execute(RestQuery query);

    // The bearer for web API calls: the impersonation token while live, else the session's.
    QCoro::Task<std::optional<QString>> effectiveAccessToken();
    // The session's own token, ignoring any impersonation (support calls).
    QCoro::Task<std::optional<QString>> sessionAccessToken();

    [[nodiscard]] const AppSettings& settings() const { return m_settings; }
    [[nodiscard]] QNetworkAccessManager& network() const { return m_network; }
    [[nodiscard]] const std::optional<Session>& cachedSession() const { return m_session; }
    // Whether the backend answered the last request made to it (any status counts as an answer);
    // true until one goes unanswered.
    [[nodiscard]] bool reachable() const { return m_reachable; }

Q_SIGNALS:
    // "INITIAL_SESSION", "SIGNED_IN", "SIGNED_OUT", "TOKEN_REFRESHED".
    void authStateChanged(const QString& event);
    void refreshFinished();
    void reachableChanged(bool reachable);

private:
    struct Reply {
        int status = 0;
        QJsonValue body;
        QByteArray text;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    QCoro::Task<std::pair<std::optional<Session>, BackendError>> attemptSignIn(QString email, QString password);
    QCoro::Task<Reply> send(QByteArray method, QNetworkRequest request, QByteArray body);
    QNetworkRequest authRequest(const QString& pathAndQuery, const QByteArray& bearer) const;
    [[nodiscard]] static BackendError authError(const Reply& reply);

    QCoro::Task<> loadStoredSession();
    // Replaces the session and its stored copy; none removes both.
    QCoro::Task<> store(std::optional<Session> session);
    void writeMarker(bool present);
    QCoro::Task<bool> refresh();
    void tick();

    AppSettings m_settings;
    QNetworkAccessManager& m_network;
    DesktopBridge& m_bridge;
    ImpersonationStore& m_impersonation;
    Options m_options;
    std::optional<Session> m_session;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_refreshing = false;
    bool m_reachable = true;
    QTimer m_ticker;
};

} // namespace tolvin
