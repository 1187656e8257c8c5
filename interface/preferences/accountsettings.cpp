/*
 * Offers a school's name, the session's email and the credit figures as display text, with a dash
 * or nothing for what is not known. The constructor starts two reads, each of which sets its own
 * member and then emits its signal, so the texts can change after construction.
 */
#include "accountsettings.h"

#include "backendclient.h"
#include "settingscatalogue.h"
#include "tablesclient.h"

#include <QPointer>

#include <cmath>

namespace tolvin {

namespace {

const QString kNone = QStringLiteral("—");

// Whole credits: a fraction still to come is not yet a credit to spend.
qint64 whole(double value)
{
    // Clamped before the cast, because converting a double outside qint64's range is undefined.
    // 12.9 gives 12, -0.5 gives 0, and NaN or infinity gives 0.
    return std::isfinite(value) ? qint64(std::trunc(std::clamp(value, -9e15, 9e15))) : 0;
}

} // namespace

AccountSettings::AccountSettings(BackendClient& backend, TablesClient& tables, QString school, QString schoolName,
                                 QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_tables(tables)
    , m_school(std::move(school))
    , m_schoolName(std::move(schoolName))
{
    // Independent: each fills its line when it answers.
    m_tasks.add(readEmail());
    m_tasks.add(readCredits());
}

QString AccountSettings::schoolName() const
{
    return m_schoolName.trimmed().isEmpty() ? kNone : m_schoolName;
}

QString AccountSettings::email() const
{
    return m_email.isEmpty() ? kNone : m_email;
}

QString AccountSettings::balanceText() const
{
    return m_credits ? settings::spanishNumber(m_credits->first) : kNone;
}

QString AccountSettings::usedText() const
{
    return m_credits ? settings::spanishNumber(m_credits->second) + QStringLiteral(" usados") : QString();
}

QCoro::Task<> AccountSettings::readEmail()
{
    QPointer self(this);
    std::optional<Session> session;
    try {
        session = co_await m_backend.session();
    } catch (const std::exception&) {
        session.reset();
    }
    // The object may be destroyed during the await, so self is tested before any member is
    // touched.
    if (!self || !session)
        co_return;
    m_email = session->email();
    Q_EMIT emailChanged();
}

QCoro::Task<> AccountSettings::readCredits()
{
    QPointer self(this);
    const std::optional<CreditBalance> credits = co_await m_tables.getCredits(m_school);
    // Without an answer m_credits stays unset, so the balance keeps its dash.
    if (!self || !credits)
        co_return;
    m_credits = std::pair{whole(credits->balance), whole(credits->used)};
    Q_EMIT creditsChanged();
}

} // namespace tolvin
