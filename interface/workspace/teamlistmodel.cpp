/*
 * Presents the workspace's teammates as rows for a view. Names, previews and time labels are
 * copied into m_rows by rebuild, while running, unseen and active are read from the workspace
 * whenever the view asks. Roster changes therefore go through rebuild, which compares old and new
 * rows, and status changes only need refreshStatus to tell the view to ask again.
 */
#include "teamlistmodel.h"

#include "sidebarrules.h"
#include "workspacecontroller.h"

#include <QDateTime>

namespace tolvin {

TeamListModel::TeamListModel(WorkspaceController& workspace, QObject* parent)
    : QAbstractListModel(parent)
    , m_workspace(workspace)
{
    connect(&m_workspace, &WorkspaceController::rosterChanged, this, &TeamListModel::rebuild);
    connect(&m_workspace, &WorkspaceController::activeKeyChanged, this, &TeamListModel::refreshStatus);
    connect(&m_workspace.runs(), &RunTracker::changed, this, &TeamListModel::refreshStatus);
    // Fills the rows at once, since the roster may have been read before the connections were
    // made.
    rebuild();
}

int TeamListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TeamListModel::data(const QModelIndex& index, int role) const
{
    // Turns away stale or foreign indexes, so the at() below stays within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case ColorRole:
        return row.color;
    case GoldenRole:
        return row.golden;
    case PinnedRole:
        return row.pinned;
    case TimeLabelRole:
        return row.timeLabel;
    case PreviewRole:
        return row.preview;
    case RunningRole:
        // This role and the two after it have no field in Row, which is why rebuild never compares
        // them.
        return m_workspace.runs().running(row.id);
    case UnseenRole:
        return m_workspace.runs().unseen(row.id);
    case ActiveRole:
        return m_workspace.activeKey() == row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> TeamListModel::roleNames() const
{
    return {{IdRole, "teammateId"}, {NameRole, "name"},           {ColorRole, "paletteColor"}, {GoldenRole, "golden"},
            {PinnedRole, "pinned"}, {TimeLabelRole, "timeLabel"}, {PreviewRole, "preview"},    {RunningRole, "running"},
            {UnseenRole, "unseen"}, {ActiveRole, "active"}};
}

void TeamListModel::rebuild()
{
    // Taken once, so every label in a pass is measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QList<Row> rows;
    const QList<Teammate> ordered = sidebar::teamListOrder(m_workspace.teammates(), m_workspace.threads());
    rows.reserve(ordered.size());
    for (const Teammate& teammate : ordered) {
        // Filled by position, so these values must keep the order of Row's fields; the two empty
        // ones are timeLabel and preview.
        Row row{teammate.id,
                teammate.name,
                teammate.color.value_or(QString()),
                teammate.directChannel,
                teammate.pinOrder.has_value(),
                {},
                {}};
        const std::optional<ThreadSummary> thread = m_workspace.threadOf(teammate.id);
        if (thread) {
            row.timeLabel = sidebar::timeLabel(thread->updatedAt, now);
            row.preview = thread->lastMessage.value_or(QString());
        }
        // The preview falls back from last message to description to role: no message, no
        // description and role "custom" shows "custom".
        if (row.preview.isEmpty())
            row.preview = teammate.description.value_or(QString());
        if (row.preview.isEmpty())
            row.preview = teammate.role.value_or(QString());
        rows.append(std::move(row));
    }

    // The sizes are compared first, because std::equal would read past the end of m_rows if the
    // new list were longer.
    const bool sameIds = rows.size() == m_rows.size()
                         && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                                       [](const Row& a, const Row& b) { return a.id == b.id; });
    // An added, removed or moved row changes the id sequence: A, B becoming B, A resets the whole
    // model.
    if (!sameIds) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same rows in the same order: only the ones whose texts changed are told.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& before = m_rows.at(i);
        const Row& after = rows.at(i);
        if (before.name == after.name && before.color == after.color && before.golden == after.golden
            && before.pinned == after.pinned && before.timeLabel == after.timeLabel && before.preview == after.preview)
            continue;
        // Stored before the signal, since a view may read the row again while handling it.
        m_rows[i] = after;
        Q_EMIT dataChanged(index(i), index(i),
                           {NameRole, ColorRole, GoldenRole, PinnedRole, TimeLabelRole, PreviewRole});
    }
}

void TeamListModel::refreshStatus()
{
    // Without rows the last index would be row -1, which is not valid.
    if (m_rows.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {RunningRole, UnseenRole, ActiveRole});
}

} // namespace tolvin
