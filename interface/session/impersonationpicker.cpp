/*
 * Keeps the state behind a searchable list of schools and hands the picked one to the session
 * store. Opening or typing raises a sequence number and restarts a timer; when that fires,
 * search() asks the backend for a token and then the web API for accounts, and drops its answer if
 * the sequence has moved on meanwhile. choose() takes only a listed row and runs impersonate(),
 * which ends in an error text or the chosen signal.
 */
#include "impersonationpicker.h"

#include "backendclient.h"
#include "sessionstore.h"
#include "webapioperations.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace tolvin {

ImpersonationPicker::ImpersonationPicker(BackendClient& backend, WebApiOperations& webApi, SessionStore& session,
                                         QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_webApi(webApi)
    , m_session(session)
{
    // Single shot, restarted on each change: text typed at 0 ms and again at 100 ms gives one
    // search, at about 350 ms.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { m_running.add(search(m_sequence)); });
}

void ImpersonationPicker::open()
{
    m_query.clear();
    m_chooseError.clear();
    // Makes the answer of a search still under way stale. The timer must be started along with it,
    // because only the newer search will clear m_searching.
    ++m_sequence;
    m_debounce.start();
    Q_EMIT changed();
}

void ImpersonationPicker::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    // A further change within the wait replaces the pending search.
    ++m_sequence;
    m_debounce.start();
    Q_EMIT changed();
}

QString ImpersonationPicker::searchErrorText(int status, const QString& host)
{
    if (status == 0)
        return QStringLiteral("Sin conexión con %1. Comprueba la red y reintenta.").arg(host);
    if (status == 401 || status == 403)
        return QStringLiteral(
            "Tu sesión no tiene acceso de soporte ahora mismo. Usa «Cambiar de cuenta» y entra con la cuenta admin.");
    return QStringLiteral("La búsqueda ha fallado (HTTP %1). Vuelve a intentarlo.").arg(status);
}

QString ImpersonationPicker::listText() const
{
    // Rows win over the other states, so those of the last search stay up without a message while
    // a new one runs.
    if (!m_results.isEmpty())
        return {};
    if (m_searching)
        return QStringLiteral("Buscando…");
    if (!m_listError.isEmpty())
        return m_listError;
    return QStringLiteral("Sin resultados para «%1»").arg(m_query.trimmed());
}

QCoro::Task<> ImpersonationPicker::search(quint64 sequence)
{
    const QPointer<ImpersonationPicker> self(this);
    m_searching = true;
    Q_EMIT changed();
    const std::optional<QString> token = co_await m_backend.sessionAccessToken();
    // The object may be gone or the query changed after a wait. m_searching is left true here
    // because the newer search resets it.
    if (!self || sequence != m_sequence)
        co_return;
    if (!token) {
        m_results.clear();
        m_listError = QStringLiteral("Tu sesión ha caducado. Usa «Cambiar de cuenta» y vuelve a entrar.");
        m_searching = false;
        Q_EMIT changed();
        co_return;
    }
    const QString query = m_query.trimmed();
    Q_EMIT searchSent(query);
    const AccountSearchResult answer = co_await m_webApi.searchSchoolAccounts(query);
    if (!self || sequence != m_sequence)
        co_return;
    m_results.clear();
    m_listError.clear();
    if (answer.status < 200 || answer.status >= 300) {
        m_listError = searchErrorText(answer.status, m_backend.settings().webApiUrl.host());
    } else {
        for (const SchoolAccount& account : answer.items) {
            QString detail = account.email.value_or(QString());
            if (detail.isEmpty())
                detail = QStringLiteral("—");
            // With no address and 42 students the detail reads "— · 42 alumnos".
            if (account.studentCount)
                detail += QStringLiteral(" · %1 alumnos").arg(*account.studentCount);
            m_results.append(QVariantMap{{QStringLiteral("id"), account.id},
                                         {QStringLiteral("name"), account.displayName()},
                                         {QStringLiteral("detail"), detail}});
        }
    }
    m_searching = false;
    Q_EMIT changed();
}

void ImpersonationPicker::choose(const QString& schoolId)
{
    // A non-empty m_chosenId marks a choice in progress; further ones are ignored until it ends.
    if (!m_chosenId.isEmpty())
        return;
    const auto row = std::find_if(m_results.cbegin(), m_results.cend(), [&](const QVariant& item) {
        return item.toMap().value(QStringLiteral("id")).toString() == schoolId;
    });
    if (row == m_results.cend())
        return;
    m_running.add(impersonate(schoolId, row->toMap().value(QStringLiteral("name")).toString()));
}

// Takes its strings by value because the coroutine can outlive the caller's references, and
// m_results may be replaced while it waits.
QCoro::Task<> ImpersonationPicker::impersonate(QString schoolId, QString name)
{
    const QPointer<ImpersonationPicker> self(this);
    m_chosenId = schoolId;
    m_chooseError.clear();
    Q_EMIT changed();
    const std::optional<QString> message = co_await m_session.impersonate(schoolId, name);
    if (!self)
        co_return;
    m_chosenId.clear();
    if (message)
        m_chooseError = *message;
    Q_EMIT changed();
    if (!message)
        Q_EMIT chosen();
}

} // namespace tolvin
