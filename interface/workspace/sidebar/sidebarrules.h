#pragma once

#include "records.h"
#include "spanishtime.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvin {

// The sidebar's decisions that do not depend on the screen: list order, pin positions, the time
// labels and the dock badge. Pure functions.
namespace sidebar {

inline const QString kDragType = QStringLiteral("text/tlv-teammate");

// What the status dots show, by channel key: an agent at work, results not yet seen.
struct ChannelStatus {
    QSet<QString> running;
    QHash<QString, int> unseen;
};

// Most recently talked-to first (no thread, or an unreadable time, after all that have one, in
// the stored order); then the direct channels moved to the front, keeping that order.
[[nodiscard]] QList<Teammate> teamListOrder(const QList<Teammate>& teammates, const QList<ThreadSummary>& threads);

// The teammates with a pin position, ascending by it.
[[nodiscard]] QList<Teammate> pinnedTeammates(const QList<Teammate>& teammates);

struct PinWrite {
    QString teammateId;
    int position = 0;
    friend bool operator==(const PinWrite&, const PinWrite&) = default;
};

// The writes that give the wanted list the positions 0, 1, 2 …: only the teammates not already
// there.
[[nodiscard]] QList<PinWrite> pinWrites(const QList<Teammate>& wanted);

// The wanted pinned list after dropping a teammate at `position`; none when it is unknown or
// already pinned.
[[nodiscard]] std::optional<QList<Teammate>> droppedPins(const QList<Teammate>& teammates, const QString& id,
                                                         int position);
// The wanted pinned list after moving a pinned teammate to `position`; none when it is not pinned.
[[nodiscard]] std::optional<QList<Teammate>> reorderedPins(const QList<Teammate>& teammates, const QString& id,
                                                           int position);

// What a drop of the private drag value on a strip target means. A target position below 0 is not a
// target (the Zazur Avede entry, a direct channel).
struct StripDrop {
    enum class Kind { Nothing, Drop, Reorder };
    Kind kind = Kind::Nothing;
    QString id;
    int position = 0;
};
[[nodiscard]] StripDrop stripDrop(const QString& dragValue, int targetPosition);
// A drop on the team list unpins what came from the strip; the id, or empty for nothing.
[[nodiscard]] QString listDropUnpins(const QString& dragValue);

// "09:05" for an instant on today's local date, else "3 mar"; empty when there is no time.
using spanishtime::timeLabel;

// The sum of unseen results over the Zazur Avede channel and the current teammates only.
[[nodiscard]] int dockBadge(const QHash<QString, int>& unseenByKey, const QList<Teammate>& teammates);

} // namespace sidebar
} // namespace tolvin
