/*
 * Holds the sign-in form and runs its three coroutines: the stored password's fill, the sign-in
 * and the reset request. show() resets the fields and starts the fill; submit() and sendReset()
 * check their conditions before starting theirs. The waits can outlast this object, so each
 * coroutine tests a QPointer before touching members again, and a generation count raised by
 * show() and hide() also drops a late fill. A successful sign-in stores or deletes the remembered
 * credentials.
 */
#include "passwordsignin.h"

#include "backendclient.h"
#include "desktopbridge.h"
#include "localstorage.h"
#include "sessionstore.h"

#include <exception>

namespace tolvin {

PasswordSignIn::PasswordSignIn(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{}

void PasswordSignIn::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    m_resetNotice.clear();
    Q_EMIT changed();
}

void PasswordSignIn::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void PasswordSignIn::show()
{
    // A fill still waiting from an earlier showing no longer matches and is dropped.
    ++m_generation;
    const QString remembered = m_parts.storage->value(SessionStore::kLastEmailKey);
    m_email = remembered;
    // Nothing typed for an earlier session survives it: the password only comes back from the store.
    m_password.clear();
    m_passwordVisible = false;
    m_error.clear();
    m_resetNotice.clear();
    Q_EMIT changed();
    if (!remembered.isEmpty())
        m_running.add(fillPassword(remembered, m_generation));
}

QCoro::Task<> PasswordSignIn::fillPassword(QString email, quint64 generation)
{
    const QPointer<PasswordSignIn> self(this);
    // Nothing stored, or no store: the field stays empty.
    const std::optional<QString> password = co_await m_parts.bridge->readCredential(email);
    // Text typed while the store was being read wins over the stored password.
    if (!self || generation != m_generation || !password || !m_password.isEmpty())
        co_return;
    m_password = *password;
    Q_EMIT changed();
}

void PasswordSignIn::submit()
{
    // Enter in a field follows the button's rule.
    if (!canSubmit())
        return;
    // The coroutine runs at once up to its first wait, so m_busy is already set on return and a
    // second Enter is refused.
    m_running.add(signIn());
}

QCoro::Task<> PasswordSignIn::signIn()
{
    const QPointer<PasswordSignIn> self(this);
    m_busy = true;
    m_error.clear();
    m_resetNotice.clear();
    Q_EMIT changed();
    // Copies are taken because the fields can change during the wait, and what is saved must be
    // what was signed in with. Only the email is trimmed.
    const QString email = m_email.trimmed();
    const QString password = m_password;
    const bool remember = m_remember;
    const std::optional<QString> message = co_await m_parts.session->signIn(email, password);
    if (!self)
        co_return;
    if (message) {
        m_error = *message;
        m_busy = false;
        Q_EMIT changed();
        co_return;
    }
    if (remember) {
        m_parts.storage->setValue(SessionStore::kLastEmailKey, email);
        // The bridge reports a store failure itself; it never blocks the sign-in.
        co_await m_parts.bridge->saveCredential(email, password);
    } else {
        m_parts.storage->remove(SessionStore::kLastEmailKey);
        // With remember off, a password stored for this address by an earlier sign-in is forgotten
        // too.
        co_await m_parts.bridge->deleteCredential(email);
    }
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

void PasswordSignIn::sendReset()
{
    if (m_resetSending)
        return;
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        m_resetOk = false;
        m_resetNotice = QStringLiteral("Escribe tu email primero");
        Q_EMIT changed();
        return;
    }
    m_running.add(reset(email));
}

QCoro::Task<> PasswordSignIn::reset(QString email)
{
    const QPointer<PasswordSignIn> self(this);
    m_resetSending = true;
    m_resetNotice.clear();
    Q_EMIT changed();
    bool sent = true;
    try {
        co_await m_parts.backend->resetPasswordForEmail(email);
    } catch (const std::exception&) {
        // A failed request becomes a notice, and m_resetSending is still cleared below.
        sent = false;
    }
    if (!self)
        co_return;
    m_resetOk = sent;
    m_resetNotice = sent ? QStringLiteral("Te hemos enviado un enlace para restablecerla — revisa tu correo.")
                         : QStringLiteral("No hemos podido enviar el enlace. Inténtalo de nuevo.");
    m_resetSending = false;
    Q_EMIT changed();
}

} // namespace tolvin
