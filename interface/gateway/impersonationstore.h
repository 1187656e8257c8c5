#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tolvin {

class DesktopBridge;

struct ImpersonationRecord {
    QString token;
    qint64 issuedAt = 0; // milliseconds since the epoch
    QString schoolId;
    QString schoolName;
};

// The one support impersonation grant, held in memory and kept in the credential store (its token
// is a credential) under the account "tlv-impersonation". A record 30 minutes old or older is
// dropped the moment anything asks for it. Lives on the GUI thread.
class ImpersonationStore
{
public:
    static constexpr qint64 kLifetimeMs = 30 * 60 * 1000;
    static constexpr qint64 kRenewalMs = 25 * 60 * 1000;
    static inline const QString kAccount = QStringLiteral("tlv-impersonation");

    using Clock = std::function<qint64()>; // milliseconds since the epoch

    explicit ImpersonationStore(DesktopBridge& bridge, Clock clock = {});

    // Reads the stored record once, when the interface loads: an unreadable value is left alone, a
    // readable one that is incomplete or expired is removed.
    QCoro::Task<> load();

    [[nodiscard]] std::optional<ImpersonationRecord> current();
    [[nodiscard]] std::optional<QString> currentToken();
    void save(const ImpersonationRecord& record);
    void clear();

private:
    DesktopBridge& m_bridge;
    Clock m_clock;
    std::optional<ImpersonationRecord> m_record;
};

} // namespace tolvin
