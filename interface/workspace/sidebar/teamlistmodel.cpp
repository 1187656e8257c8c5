/*
 * Keeps one row of ready-made texts per teammate and joins the channel status to it when a view
 * reads. setRoster orders the teammates, builds the rows and picks the smallest announcement that
 * fits: a reset when ids or order differ, otherwise a change signal per altered row. The active
 * key and the status are stored apart from the rows, so they survive a new roster and their
 * setters only announce the status roles.
 */
#include "teamlistmodel.h"

#include <QDateTime>

#include <algorithm>

namespace tolvin {

TeamListModel::TeamListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void TeamListModel::setActiveKey(const QString& key)
{
    m_activeKey = key;
    refreshStatus();
}

void TeamListModel::setStatus(const sidebar::ChannelStatus& status)
{
    m_status = status;
    refreshStatus();
}

int TeamListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TeamListModel::data(const QModelIndex& index, int role) const
{
    // Rejects an index that is out of range, from another model or with a parent, so the row
    // lookup below stays within the list.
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
        // The teammate's id doubles as the channel key in the status sets and for the active key.
        return m_status.running.contains(row.id);
    case UnseenRole:
        return m_status.unseen.value(row.id);
    case ActiveRole:
        return m_activeKey == row.id;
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

void TeamListModel::setRoster(const QList<Teammate>& teammates, const QList<ThreadSummary>& threads)
{
    // Read once, so that all rows of one pass are labelled against the same day, even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QList<Row> rows;
    const QList<Teammate> ordered = sidebar::teamListOrder(teammates, threads);
    rows.reserve(ordered.size());
    for (const Teammate& teammate : ordered) {
        Row row{teammate.id,
                teammate.name,
                teammate.color.value_or(QString()),
                teammate.directChannel,
                teammate.pinOrder.has_value(),
                {},
                {}};
        const auto thread = std::find_if(threads.cbegin(), threads.cend(),
                                         [&teammate](const ThreadSummary& t) { return t.teammateId == teammate.id; });
        if (thread != threads.cend()) {
            row.timeLabel = sidebar::timeLabel(thread->updatedAt, now);
            row.preview = thread->lastMessage.value_or(QString());
        }
        // The preview falls back from the last message to the description and then to the role.
        // The test is on the text, so an empty last message falls through just like a missing
        // thread.
        if (row.preview.isEmpty())
            row.preview = teammate.description.value_or(QString());
        if (row.preview.isEmpty())
            row.preview = teammate.role.value_or(QString());
        rows.append(std::move(row));
    }

    // The sizes are compared first because this form of std::equal reads as many elements from the
    // second list as the first one has. A new message that moves a teammate up changes the order
    // and so takes the reset path; a changed pin alone does not.
    const bool sameIds = rows.size() == m_rows.size()
                         && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                                       [](const Row& a, const Row& b) { return a.id == b.id; });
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
        // Stored before the signal, since views read the new values back through data() in
        // response. The status roles are left out because they do not come from the row.
        m_rows[i] = after;
        Q_EMIT dataChanged(index(i), index(i),
                           {NameRole, ColorRole, GoldenRole, PinnedRole, TimeLabelRole, PreviewRole});
    }
}

void TeamListModel::refreshStatus()
{
    // With no rows the last index would be -1, which gives no valid range to announce.
    if (m_rows.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {RunningRole, UnseenRole, ActiveRole});
}

} // namespace tolvin
