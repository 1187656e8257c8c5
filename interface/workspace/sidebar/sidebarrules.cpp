/*
 * Works out list order, pin positions, drag meanings and the badge sum from values passed in,
 * keeping no state. A drop on the strip goes through stripDrop, whose kind selects droppedPins or
 * reorderedPins; either gives the complete wanted order, and pinWrites reduces that to the
 * positions that differ.
 */
#include "sidebarrules.h"

#include "spanishtime.h"

#include <QTimeZone>

#include <algorithm>

namespace tolvin::sidebar {

using spanishtime::parseInstant;

QList<Teammate> teamListOrder(const QList<Teammate>& teammates, const QList<ThreadSummary>& threads)
{
    QHash<QString, QDateTime> updated;
    for (const ThreadSummary& thread : threads) {
        if (thread.teammateId)
            updated.insert(*thread.teammateId, parseInstant(thread.updatedAt));
    }
    QList<Teammate> ordered = teammates;
    const auto timeOf = [&updated](const Teammate& teammate) { return updated.value(teammate.id); };
    std::stable_sort(ordered.begin(), ordered.end(), [&timeOf](const Teammate& a, const Teammate& b) {
        const QDateTime ta = timeOf(a);
        const QDateTime tb = timeOf(b);
        // A valid time sorts before a missing one, and two missing ones compare as equal, so the
        // stable sort leaves them in their given order.
        if (ta.isValid() != tb.isValid())
            return ta.isValid();
        return ta.isValid() && ta > tb;
    });
    std::stable_partition(ordered.begin(), ordered.end(), [](const Teammate& t) { return t.directChannel; });
    return ordered;
}

QList<Teammate> pinnedTeammates(const QList<Teammate>& teammates)
{
    QList<Teammate> pinned;
    std::copy_if(teammates.cbegin(), teammates.cend(), std::back_inserter(pinned),
                 [](const Teammate& t) { return t.pinOrder.has_value(); });
    std::stable_sort(pinned.begin(), pinned.end(),
                     [](const Teammate& a, const Teammate& b) { return *a.pinOrder < *b.pinOrder; });
    return pinned;
}

QList<PinWrite> pinWrites(const QList<Teammate>& wanted)
{
    QList<PinWrite> writes;
    for (int i = 0; i < wanted.size(); ++i) {
        // An empty pinOrder differs from every number, so a newly pinned teammate gets a write
        // too. With A at 0 and B at 1, dropping X at 1 writes X to 1 and B to 2, and nothing for
        // A.
        if (wanted.at(i).pinOrder != i)
            writes.append({wanted.at(i).id, i});
    }
    return writes;
}

std::optional<QList<Teammate>> droppedPins(const QList<Teammate>& teammates, const QString& id, int position)
{
    const auto found =
        std::find_if(teammates.cbegin(), teammates.cend(), [&id](const Teammate& t) { return t.id == id; });
    if (found == teammates.cend() || found->pinOrder)
        return std::nullopt;
    QList<Teammate> wanted = pinnedTeammates(teammates);
    wanted.insert(std::clamp(position, 0, int(wanted.size())), *found);
    return wanted;
}

std::optional<QList<Teammate>> reorderedPins(const QList<Teammate>& teammates, const QString& id, int position)
{
    QList<Teammate> wanted = pinnedTeammates(teammates);
    const auto found = std::find_if(wanted.cbegin(), wanted.cend(), [&id](const Teammate& t) { return t.id == id; });
    if (found == wanted.cend())
        return std::nullopt;
    // Copied first, because erasing invalidates the iterator.
    const Teammate moved = *found;
    wanted.erase(found);
    // The position applies after the removal, so it is the final index: in A, B, C, moving A to 2
    // gives B, C, A. Larger values are clamped to the end.
    wanted.insert(std::clamp(position, 0, int(wanted.size())), moved);
    return wanted;
}

StripDrop stripDrop(const QString& dragValue, int targetPosition)
{
    // The text before the first colon tells where the drag began, the rest is the id. "strip:t7"
    // on target 2 becomes Reorder of t7 to 2, any other prefix becomes Drop, and a value with no
    // colon or no id means Nothing.
    const qsizetype colon = dragValue.indexOf(QLatin1Char(':'));
    const QString id = colon < 0 ? QString() : dragValue.mid(colon + 1);
    if (targetPosition < 0 || id.isEmpty())
        return {};
    const bool fromStrip = dragValue.left(colon) == QLatin1String("strip");
    return {fromStrip ? StripDrop::Kind::Reorder : StripDrop::Kind::Drop, id, targetPosition};
}

QString listDropUnpins(const QString& dragValue)
{
    const qsizetype colon = dragValue.indexOf(QLatin1Char(':'));
    if (colon < 0 || dragValue.left(colon) != QLatin1String("strip"))
        return {};
    return dragValue.mid(colon + 1);
}

int dockBadge(const QHash<QString, int>& unseenByKey, const QList<Teammate>& teammates)
{
    // Starting from the channels rather than from the hash leaves out counts under keys that
    // belong to no listed teammate.
    int sum = unseenByKey.value(kGeneralChannel);
    for (const Teammate& teammate : teammates)
        sum += unseenByKey.value(teammate.id);
    return sum;
}

} // namespace tolvin::sidebar
