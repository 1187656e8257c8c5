#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tolvin {

class BackendClient;
class DesktopBridge;
class LocalStorage;
class SessionStore;

// The password sign-in view's state: the remembered address and password, "Recuérdame", the
// sign-in itself and the password-reset link with its notices.
class PasswordSignIn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool passwordVisible MEMBER m_passwordVisible NOTIFY changed)
    Q_PROPERTY(bool remember MEMBER m_remember NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(QString resetNotice READ resetNotice NOTIFY changed)
    Q_PROPERTY(bool resetOk READ resetOk NOTIFY changed)
    Q_PROPERTY(bool resetSending READ resetSending NOTIFY changed)

public:
    struct Parts {
        SessionStore* session = nullptr;
        BackendClient* backend = nullptr;
        DesktopBridge* bridge = nullptr;
        LocalStorage* storage = nullptr;
    };

    explicit PasswordSignIn(Parts parts, QObject* parent = nullptr);

    // When the view is shown: the remembered address, then its stored password if the field is
    // still empty by the time it comes.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide() { ++m_generation; }
    Q_INVOKABLE void submit();
    Q_INVOKABLE void sendReset();

    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString& email);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString& password);
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool canSubmit() const { return !m_busy && !m_email.trimmed().isEmpty() && !m_password.isEmpty(); }
    [[nodiscard]] QString submitText() const { return m_busy ? QStringLiteral("Entrando…") : QStringLiteral("Entrar"); }
    [[nodiscard]] QString resetNotice() const { return m_resetNotice; }
    [[nodiscard]] bool resetOk() const { return m_resetOk; }
    [[nodiscard]] bool resetSending() const { return m_resetSending; }
    // Done when every sign-in, fill and reset started here has ended.
    [[nodiscard]] bool idle() const { return m_running.idle(); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> fillPassword(QString email, quint64 generation);
    QCoro::Task<> signIn();
    QCoro::Task<> reset(QString email);

    Parts m_parts;
    QString m_email;
    QString m_password;
    bool m_passwordVisible = false;
    bool m_remember = true;
    QString m_error;
    bool m_busy = false;
    QString m_resetNotice;
    bool m_resetOk = false;
    bool m_resetSending = false;
    quint64 m_generation = 0;
    RunningTasks m_running;
};

} // namespace tolvin
