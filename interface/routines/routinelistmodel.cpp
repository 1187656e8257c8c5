/*
 * Keeps the routines in a list and looks them up by id, announcing each change to the views with
 * the matching model signal. The armed id is stored beside the rows rather than in them, and
 * data() compares it per row, so a replaced routine stays armed. reset() and remove() drop that id
 * once its routine is gone.
 */
#include "routinelistmodel.h"

#include "schedule.h"

#include <QDateTime>

namespace tolvin {

int RoutineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_routines.size());
}

QVariant RoutineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_routines.size())
        return {};
    const Routine& r = m_routines.at(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case NameRole:
        return r.name;
    case DescriptionRole:
        // Worked out at each read from the routine's columns, so nothing has to be refreshed apart
        // from the row itself.
        return schedule::describeSchedule(schedule::routineSchedule(r));
    case InstructionRole:
        return r.instruction;
    case ActiveRole:
        return r.isActive;
    case NextRunRole:
        // A paused routine has no next run to show.
        return r.isActive ? schedule::nextRunLabel(r.nextRunAt, r.timezone, QDateTime::currentDateTimeUtc())
                                .value_or(QString())
                          : QString();
    case BadgeToneRole:
        // The badge depends on the current time and is computed when a view asks; without a badge
        // the default RunBadge supplies tone and text.
        return schedule::lastRunBadge(r, QDateTime::currentDateTimeUtc()).value_or(schedule::RunBadge{}).tone;
    case BadgeTextRole:
        return schedule::lastRunBadge(r, QDateTime::currentDateTimeUtc()).value_or(schedule::RunBadge{}).text;
    case ArmedRole:
        // An empty m_armed means that no card is armed, so it must not match a routine whose id is
        // empty.
        return !m_armed.isEmpty() && r.id == m_armed;
    default:
        return {};
    }
}

QHash<int, QByteArray> RoutineListModel::roleNames() const
{
    return {{IdRole, "routineId"},
            {NameRole, "name"},
            {DescriptionRole, "description"},
            {InstructionRole, "instruction"},
            {ActiveRole, "active"},
            {NextRunRole, "nextRun"},
            {BadgeToneRole, "badgeTone"},
            {BadgeTextRole, "badgeText"},
            {ArmedRole, "armed"}};
}

int RoutineListModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_routines.size(); ++row) {
        if (m_routines.at(row).id == id)
            return row;
    }
    // Also the answer for an id that has left the list; callers test for it before using the row.
    return -1;
}

std::optional<Routine> RoutineListModel::find(const QString& id) const
{
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    return m_routines.at(row);
}

void RoutineListModel::reset(const QList<Routine>& routines)
{
    beginResetModel();
    m_routines = routines;
    // An armed card stays armed over a reload as long as its routine is still listed.
    if (rowOf(m_armed) < 0)
        m_armed.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void RoutineListModel::prepend(const Routine& routine)
{
    beginInsertRows({}, 0, 0);
    m_routines.prepend(routine);
    endInsertRows();
    Q_EMIT countChanged();
}

void RoutineListModel::replace(const Routine& routine)
{
    const int row = rowOf(routine.id);
    if (row < 0)
        return;
    // Keeps its position, and the signal names no roles, so the views reread the whole row.
    m_routines[row] = routine;
    Q_EMIT dataChanged(index(row), index(row));
}

void RoutineListModel::remove(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_routines.removeAt(row);
    endRemoveRows();
    if (id == m_armed)
        m_armed.clear();
    Q_EMIT countChanged();
}

void RoutineListModel::setArmed(const QString& id)
{
    if (id == m_armed)
        return;
    // The new id is in place before the signals go out, because views read ArmedRole back through
    // data(). Going from card A to card B updates both rows; going from none to B updates only B.
    const QString previous = std::exchange(m_armed, id);
    for (const QString& changed : {previous, id}) {
        const int row = rowOf(changed);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {ArmedRole});
    }
}

} // namespace tolvin
