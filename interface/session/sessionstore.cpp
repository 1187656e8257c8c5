/*
 * Keeps the signed-in user, the school being worked on, the administrator flag and any
 * impersonation, and publishes them to QML through one `changed` signal. Successful sign-ins go
 * through `applySession`, which looks up the school and picks the status; on a restore,
 * `restoreAdminState` then puts a saved impersonation on top. The work is done in coroutines, so
 * state can change across every `co_await`, and `m_grantEpoch` tells an impersonation answer that
 * it came too late. `provide` has to run before QML asks for the singleton, because `create` only
 * hands out what was provided.
 */
#include "sessionstore.h"

#include "backendclient.h"
#include "desktopbridge.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "tablesclient.h"
#include "webapioperations.h"

#include <QDateTime>
#include <QJSEngine>
#include <QPointer>

#include <algorithm>

namespace tolvin {

namespace {

QPointer<SessionStore>& providedStore()
{
    // A QPointer turns null when the store is destroyed, so a later `create` returns null instead
    // of a dangling pointer.
    static QPointer<SessionStore> store;
    return store;
}

} // namespace

SessionStore::SessionStore(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    // Single shot because each granted renewal arms the next one itself, through `armRenewal`.
    m_renewal.setSingleShot(true);
    connect(&m_renewal, &QTimer::timeout, this, [this] { m_renewals.add(renew()); });
}

void SessionStore::provide(SessionStore* store)
{
    providedStore() = store;
}

SessionStore* SessionStore::create(QQmlEngine*, QJSEngine*)
{
    SessionStore* store = providedStore();
    // Without this the QML engine would own the singleton and delete an object that C++ still
    // holds.
    if (store)
        QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString SessionStore::actingUserId() const
{
    // While impersonating, the school's id stands in for the user id, so `isSchoolOwner` holds for
    // the impersonated school.
    if (m_impersonating)
        return m_impersonating->first;
    return m_userId;
}

bool SessionStore::isSchoolOwner() const
{
    const QString acting = actingUserId();
    // A school carries its owner's user id: user "a" in school "a" is the owner, user "b" in
    // school "a" is not.
    return !acting.isEmpty() && m_schoolId && acting == *m_schoolId;
}

void SessionStore::set(const QString& status)
{
    m_status = status;
    Q_EMIT changed();
}

void SessionStore::setFirstAsk(const QString& text)
{
    // Only a null string clears the text; an empty one is stored as a value.
    m_firstAsk = text.isNull() ? std::nullopt : std::optional<QString>(text);
    Q_EMIT changed();
}

void SessionStore::signedOutState()
{
    // Cleared before `set`, which emits `changed` and makes bindings read these fields again.
    m_userId.clear();
    m_schoolId.reset();
    m_schoolName.reset();
    set(QStringLiteral("signed_out"));
}

QCoro::Task<> SessionStore::applySession(Session session)
{
    const QString user = session.userId();
    try {
        // Having no school is a normal answer and gives "no_school"; only a thrown BackendError
        // gives "offline".
        const SchoolRef school = co_await m_parts.tables->resolveSchool(user);
        m_userId = user;
        m_schoolId = school.schoolId;
        m_schoolName = school.schoolName;
        set(school.schoolId ? QStringLiteral("ready") : QStringLiteral("no_school"));
    } catch (const BackendError&) {
        // The session stays: "Reintentar" resolves the school again without signing in.
        m_userId = user;
        m_schoolId.reset();
        m_schoolName.reset();
        set(QStringLiteral("offline"));
    }
}

QCoro::Task<bool> SessionStore::rememberedSignIn()
{
    // Gives up with false at the first missing piece: no remembered e-mail, no stored password for
    // it, or a refused sign-in. True means signed in, even if `applySession` then ended in
    // "offline".
    const QString email = m_parts.storage->value(kLastEmailKey);
    if (email.isEmpty())
        co_return false;
    const std::optional<QString> password = co_await m_parts.bridge->readCredential(email);
    if (!password)
        co_return false;
    const std::optional<Session> session = co_await m_parts.backend->trySignInWithPassword(email, *password);
    if (!session)
        co_return false;
    co_await applySession(*session);
    co_return true;
}

QCoro::Task<> SessionStore::restoreAdminState()
{
    // Taken before the wait, so that a sign-out, stop or new impersonation in the meantime makes
    // this answer void.
    const quint64 epoch = m_grantEpoch;
    // Results are taken before the test: GCC 12 miscompiles co_await inside a condition.
    const bool admin = co_await m_parts.webApi->checkAdmin();
    if (!admin || epoch != m_grantEpoch)
        co_return;
    m_isAdmin = true;
    const std::optional<ImpersonationRecord> record = m_parts.impersonation->current();
    if (record) {
        // Replaces the school that `applySession` has just set, which is why this runs after it: a
        // "no_school" administrator becomes "ready" in the saved school.
        m_schoolId = record->schoolId;
        m_schoolName = record->schoolName;
        m_impersonating = std::make_pair(record->schoolId, record->schoolName);
        armRenewal(record->issuedAt);
        set(QStringLiteral("ready"));
        co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<> SessionStore::bootstrap()
{
    // A second `bootstrap` must not connect again, or each event would be handled twice.
    // Connecting before the first wait lets a sign-out during the restore be noticed.
    if (!m_listening) {
        m_listening = true;
        connect(m_parts.backend, &BackendClient::authStateChanged, this, [this](const QString& event) {
            // Kept until it ends: a recovery sign-in outlives the signal that started it.
            m_running.add(onAuthState(event));
        });
    }
    const std::optional<Session> session = co_await m_parts.backend->session();
    if (!session) {
        const bool remembered = co_await rememberedSignIn();
        if (remembered) {
            co_await restoreAdminState();
            co_return;
        }
        signedOutState();
        co_return;
    }
    co_await applySession(*session);
    co_await restoreAdminState();
}

QCoro::Task<> SessionStore::onAuthState(QString event)
{
    if (event != QLatin1String("SIGNED_OUT"))
        co_return;
    // A requested sign-out is final, and so is one that arrives during a recovery, which would
    // otherwise start another recovery inside the first.
    if (m_signOutRequested || m_recovering) {
        m_signOutRequested = false;
        signedOutState();
        co_return;
    }
    // The backend ended the session by itself: try the remembered credentials.
    m_recovering = true;
    m_userId.clear();
    m_schoolId.reset();
    m_schoolName.reset();
    set(QStringLiteral("loading"));
    const bool recovered = co_await rememberedSignIn();
    if (recovered)
        co_await restoreAdminState();
    else
        signedOutState();
    // Reset only after both waits, so a "SIGNED_OUT" arriving during either of them takes the
    // branch above.
    m_recovering = false;
}

QCoro::Task<> SessionStore::enterCurrentSession()
{
    const std::optional<Session> session = co_await m_parts.backend->session();
    if (!session) {
        signedOutState();
        co_return;
    }
    co_await applySession(*session);
}

void SessionStore::checkAdminInBackground()
{
    // Captures nothing on purpose: the lambda is gone when this method returns, while parameters
    // live on in the coroutine's frame. The QPointer covers a store destroyed before the answer.
    auto check = [](QPointer<SessionStore> self, WebApiOperations* webApi) -> QCoro::Task<> {
        const bool admin = co_await webApi->checkAdmin();
        if (!self)
            co_return;
        --self->m_adminChecks;
        if (admin) {
            self->m_isAdmin = true;
            Q_EMIT self->changed();
        }
    };
    // A counter, not a flag, since two sign-ins can overlap; raised before the call because the
    // coroutine may finish without suspending.
    ++m_adminChecks;
    check(this, m_parts.webApi);
}

QCoro::Task<std::optional<QString>> SessionStore::signIn(QString email, QString password)
{
    try {
        const Session session = co_await m_parts.backend->signInWithPassword(email.trimmed(), password);
        // Started before the school lookup and not awaited, so a slow administrator check does not
        // hold up the sign-in.
        checkAdminInBackground();
        co_await applySession(session);
        co_return std::nullopt;
    } catch (const BackendError& error) {
        co_return error.message().isEmpty() ? QStringLiteral("No se pudo iniciar sesión") : error.message();
    }
}

QCoro::Task<std::optional<QString>> SessionStore::signInWithTokens(QString accessToken, QString refreshToken)
{
    try {
        const Session session = co_await m_parts.backend->setSession(accessToken, refreshToken);
        checkAdminInBackground();
        co_await applySession(session);
        co_return std::nullopt;
    } catch (const BackendError& error) {
        co_return error.message().isEmpty() ? QStringLiteral("No se pudo conectar la cuenta") : error.message();
    }
}

QCoro::Task<> SessionStore::signOut()
{
    // The epoch and the flag change before the wait: pending grant answers become void, and
    // `onAuthState` sees a requested sign-out instead of signing in again with the remembered
    // password.
    ++m_grantEpoch;
    m_signOutRequested = true;
    m_parts.impersonation->clear();
    m_renewal.stop();
    co_await m_parts.backend->signOut();
    m_isAdmin = false;
    m_impersonating.reset();
    signedOutState();
}

QCoro::Task<std::optional<QString>> SessionStore::impersonate(QString schoolId, QString schoolName)
{
    // Raising the epoch also voids earlier requests: if this call holds 5 and another raises it to
    // 6, the answer for 5 changes nothing and reports no error.
    const quint64 epoch = ++m_grantEpoch;
    const std::optional<QString> token = co_await m_parts.webApi->requestImpersonationToken(schoolId, std::nullopt);
    // Signed out, stopped or switched again meanwhile: the later choice stands.
    if (epoch != m_grantEpoch)
        co_return std::nullopt;
    // Nothing has been written yet, so a refusal leaves the current school and status as they
    // were.
    if (!token)
        co_return QStringLiteral("No se pudo suplantar esa escuela.");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_parts.impersonation->save({*token, now, schoolId, schoolName});
    m_schoolId = schoolId;
    m_schoolName = schoolName;
    m_impersonating = std::make_pair(schoolId, schoolName);
    armRenewal(now);
    set(QStringLiteral("ready"));
    co_return std::nullopt;
}

void SessionStore::stopImpersonating()
{
    // The administrator's own school is not looked up again; the status goes straight to
    // "no_school".
    ++m_grantEpoch;
    m_parts.impersonation->clear();
    m_renewal.stop();
    m_schoolId.reset();
    m_schoolName.reset();
    m_impersonating.reset();
    set(QStringLiteral("no_school"));
}

void SessionStore::armRenewal(qint64 issuedAt)
{
    // Timed from when the grant was issued, so a restored one is renewed before it lapses.
    const qint64 due = issuedAt + kRenewalMs - QDateTime::currentMSecsSinceEpoch();
    // A grant issued 10 minutes ago is renewed in 15. An overdue one gives 0 and fires at once,
    // and an issue time in the future is held to 25 minutes, which also keeps the value within an
    // int.
    m_renewal.start(int(std::clamp<qint64>(due, 0, kRenewalMs)));
}

QCoro::Task<> SessionStore::renew()
{
    const std::optional<ImpersonationRecord> record = m_parts.impersonation->current();
    if (!record)
        co_return;
    // Read without raising it: a renewal continues the current grant and must not void a newer
    // request.
    const quint64 epoch = m_grantEpoch;
    const std::optional<QString> token =
        co_await m_parts.webApi->requestImpersonationToken(record->schoolId, record->token);
    if (epoch != m_grantEpoch)
        co_return;
    if (token) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_parts.impersonation->save({*token, now, record->schoolId, record->schoolName});
        armRenewal(now);
        co_return;
    }
    // A refused renewal is not tried again; the impersonation ends with the same state as in
    // `stopImpersonating`.
    m_parts.impersonation->clear();
    m_schoolId.reset();
    m_schoolName.reset();
    m_impersonating.reset();
    set(QStringLiteral("no_school"));
}

} // namespace tolvin
