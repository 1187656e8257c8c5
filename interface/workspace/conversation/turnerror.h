#pragma once

#include <QObject>
#include <QString>

namespace tolvin {

// Why a turn failed, as the composer explains it.
struct TurnError {
    Q_GADGET

public:
    enum class Kind { Generic, NoCredits, Unavailable, Auth };
    Q_ENUM(Kind)

    Kind kind = Kind::Generic;
    QString message; // the failure's own words, for the log

    // An HTTP answer outside 2xx: its status and its body's `error` member, if any.
    [[nodiscard]] static TurnError fromHttp(int status, const QString& code, const QString& message);
    // Any other failure (network, malformed stream, an "error" chunk), by the numbers in its words.
    [[nodiscard]] static TurnError fromMessage(const QString& message);
    // The sentence shown above the composer for a kind.
    [[nodiscard]] static QString textFor(Kind kind);
};

} // namespace tolvin
