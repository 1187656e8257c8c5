#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tolvin {

class BackendClient;
class DesktopBridge;
class ImpersonationStore;
class LocalStorage;
class TablesClient;
class WebApiOperations;
struct Session;

// Who is signed in and which school the interface works on: the one application-wide session
// state. Restores the session at start, signs in and out, signs in again with remembered
// credentials when the backend drops the session, and lets a support administrator act as another
// school for renewable 30-minute grants. Lives on the GUI thread; starts "loading".
class SessionStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString schoolId READ schoolId NOTIFY changed)
    Q_PROPERTY(QString schoolName READ schoolName NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool impersonating READ isImpersonating NOTIFY changed)
    Q_PROPERTY(QString firstAsk READ firstAsk NOTIFY changed)
    Q_PROPERTY(QString actingUserId READ actingUserId NOTIFY changed)
    Q_PROPERTY(bool isSchoolOwner READ isSchoolOwner NOTIFY changed)

public:
    static constexpr int kRenewalMs = 25 * 60 * 1000;
    static inline const QString kLastEmailKey = QStringLiteral("tlv-last-email");

    struct Parts {
        BackendClient* backend = nullptr;
        TablesClient* tables = nullptr;
        WebApiOperations* webApi = nullptr;
        ImpersonationStore* impersonation = nullptr;
        DesktopBridge* bridge = nullptr;
        LocalStorage* storage = nullptr;
    };

    explicit SessionStore(Parts parts, QObject* parent = nullptr);

    static void provide(SessionStore* store);
    static SessionStore* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] QString schoolId() const { return m_schoolId.value_or(QString()); }
    [[nodiscard]] QString schoolName() const { return m_schoolName.value_or(QString()); }
    [[nodiscard]] bool hasSchoolName() const { return m_schoolName.has_value(); }
    [[nodiscard]] bool isAdmin() const { return m_isAdmin; }
    [[nodiscard]] bool isImpersonating() const { return m_impersonating.has_value(); }
    [[nodiscard]] QString firstAsk() const { return m_firstAsk.value_or(QString()); }
    [[nodiscard]] QString userId() const { return m_userId; }
    [[nodiscard]] QString actingUserId() const;
    [[nodiscard]] bool isSchoolOwner() const;
    [[nodiscard]] bool renewalArmed() const { return m_renewal.isActive(); }
    // Done when no renewal of the impersonation is out.
    [[nodiscard]] bool renewalsIdle() const { return m_renewals.idle(); }
    // The administrator check started by a sign-in is still waiting for its answer.
    [[nodiscard]] bool adminCheckPending() const { return m_adminChecks > 0; }

    QCoro::Task<> bootstrap();
    QCoro::Task<> enterCurrentSession();
    // None on success, else the message to show.
    QCoro::Task<std::optional<QString>> signIn(QString email, QString password);
    QCoro::Task<std::optional<QString>> signInWithTokens(QString accessToken, QString refreshToken);
    QCoro::Task<> signOut();
    QCoro::Task<std::optional<QString>> impersonate(QString schoolId, QString schoolName);
    void stopImpersonating();
    Q_INVOKABLE void setFirstAsk(const QString& text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> applySession(Session session);
    QCoro::Task<bool> rememberedSignIn();
    QCoro::Task<> restoreAdminState();
    QCoro::Task<> onAuthState(QString event);
    QCoro::Task<> renew();
    void checkAdminInBackground();
    void signedOutState();
    void armRenewal(qint64 issuedAt);
    void set(const QString& status);

    Parts m_parts;
    QString m_status = QStringLiteral("loading");
    QString m_userId;
    std::optional<QString> m_schoolId;
    std::optional<QString> m_schoolName;
    bool m_isAdmin = false;
    std::optional<std::pair<QString, QString>> m_impersonating; // school id, name
    std::optional<QString> m_firstAsk;
    bool m_listening = false;
    bool m_signOutRequested = false;
    bool m_recovering = false;
    int m_adminChecks = 0;
    RunningTasks m_running;
    RunningTasks m_renewals;
    QTimer m_renewal;
    // Moves on whenever the impersonation is started, stopped or the user signs out: an answer
    // asked for under an older value belongs to a grant that is gone.
    quint64 m_grantEpoch = 0;
};

} // namespace tolvin
