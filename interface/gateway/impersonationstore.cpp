/*
 * Mirrors one grant between memory and the credential store as a compact JSON object. Readers see
 * only the copy in memory, which load() or save() fills, so before either has done so there is no
 * grant. Expiry has no timer: it is tested against the clock in load() and again on each current()
 * call, which currentToken() goes through.
 */
#include "impersonationstore.h"

#include "desktopbridge.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tolvin {

// An empty clock falls back to the system time; passing one lets the caller control expiry.
ImpersonationStore::ImpersonationStore(DesktopBridge& bridge, Clock clock)
    : m_bridge(bridge)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{}

QCoro::Task<> ImpersonationStore::load()
{
    const std::optional<QString> stored = co_await m_bridge.readCredential(kAccount);
    if (!stored)
        co_return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        co_return;
    const QJsonObject object = doc.object();
    const QJsonValue token = object.value(QStringLiteral("token"));
    const QJsonValue issuedAt = object.value(QStringLiteral("issuedAt"));
    const QJsonValue schoolId = object.value(QStringLiteral("schoolId"));
    // The school name is not required and becomes empty when missing. The age test is the
    // complement of the one in current(), so both agree at the boundary: a grant issued at 1000000
    // is valid at 2799999 and expired at 2800000.
    const bool valid = doc.isObject() && token.isString() && issuedAt.isDouble() && schoolId.isString()
                       && m_clock() - qint64(issuedAt.toDouble()) < kLifetimeMs;
    if (!valid) {
        co_await m_bridge.deleteCredential(kAccount);
        co_return;
    }
    m_record = ImpersonationRecord{token.toString(), qint64(issuedAt.toDouble()), schoolId.toString(),
                                   object.value(QStringLiteral("schoolName")).toString()};
}

std::optional<ImpersonationRecord> ImpersonationStore::current()
{
    // Clearing before the return means an expired grant yields none on this very call and its
    // stored copy is deleted too.
    if (m_record && m_clock() - m_record->issuedAt >= kLifetimeMs)
        clear();
    return m_record;
}

std::optional<QString> ImpersonationStore::currentToken()
{
    const std::optional<ImpersonationRecord> record = current();
    return record ? std::optional<QString>(record->token) : std::nullopt;
}

void ImpersonationStore::save(const ImpersonationRecord& record)
{
    m_record = record;
    const QJsonObject object{{QStringLiteral("token"), record.token},
                             {QStringLiteral("issuedAt"), double(record.issuedAt)},
                             {QStringLiteral("schoolId"), record.schoolId},
                             {QStringLiteral("schoolName"), record.schoolName}};
    // Failures of the store are its own warning; the record in memory still changes.
    m_bridge.saveCredential(kAccount, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void ImpersonationStore::clear()
{
    // Memory is emptied first and the deletion is not awaited, so current() answers none as soon
    // as this returns.
    m_record.reset();
    m_bridge.deleteCredential(kAccount);
}

} // namespace tolvin
