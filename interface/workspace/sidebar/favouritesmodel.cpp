/*
 * Turns the roster into the rows of a strip and serves them by role. The roster and the drop zone
 * decide which rows exist, so their setters rebuild the entries. The active key and the channel
 * status alter no entry, so their setters only announce the three status roles, which data() works
 * out from the stored state at each read.
 */
#include "favouritesmodel.h"

namespace tolvin {

FavouritesModel::FavouritesModel(QObject* parent)
    : QAbstractListModel(parent)
{
    rebuild();
}

void FavouritesModel::setTeammates(const QList<Teammate>& teammates)
{
    m_teammates = teammates;
    rebuild();
}

void FavouritesModel::setActiveKey(const QString& key)
{
    m_activeKey = key;
    refreshStatus();
}

void FavouritesModel::setStatus(const sidebar::ChannelStatus& status)
{
    m_status = status;
    refreshStatus();
}

void FavouritesModel::setDropZone(bool shown)
{
    if (shown == m_dropZone)
        return;
    m_dropZone = shown;
    // The rows are replaced before the signal goes out, so a listener already finds the drop zone
    // row added or gone.
    rebuild();
    Q_EMIT dropZoneChanged();
}

int FavouritesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FavouritesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries.at(index.row());
    // The divider and the drop zone have an empty key; without this test an empty active key would
    // equal theirs and mark them as active.
    const bool channel = !entry.key.isEmpty();
    switch (role) {
    case KindRole:
        return entry.kind;
    case KeyRole:
        return entry.key;
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case ColorRole:
        return entry.color;
    case DropPositionRole:
        return entry.dropPosition;
    case RunningRole:
        return channel && m_status.running.contains(entry.key);
    case UnseenRole:
        return channel ? m_status.unseen.value(entry.key) : 0;
    case ActiveRole:
        return channel && m_activeKey == entry.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> FavouritesModel::roleNames() const
{
    return {{KindRole, "kind"},
            {KeyRole, "channelKey"},
            {NameRole, "name"},
            {ColorRole, "paletteColor"},
            {DropPositionRole, "dropPosition"},
            {RunningRole, "running"},
            {UnseenRole, "unseen"},
            {ActiveRole, "active"}};
}

void FavouritesModel::rebuild()
{
    const QList<Teammate> pinned = sidebar::pinnedTeammates(m_teammates);
    QList<Entry> entries;
    for (const Teammate& teammate : pinned) {
        if (teammate.directChannel)
            entries.append(
                {QStringLiteral("direct"), teammate.id, teammate.name, teammate.color.value_or(QString()), -1});
    }
    entries.append(
        {QStringLiteral("general"), kGeneralChannel, QStringLiteral("Zazur Avede"), QStringLiteral("neutral"), -1});
    QList<Entry> others;
    // The index counts in the whole pinned list, direct channels included, as droppedPins and
    // reorderedPins do. With A direct and B and C not, B gets 1, C gets 2 and the drop zone 3, the
    // end of the list.
    for (int i = 0; i < pinned.size(); ++i) {
        const Teammate& teammate = pinned.at(i);
        if (!teammate.directChannel)
            others.append({QStringLiteral("pin"), teammate.id, teammate.name, teammate.color.value_or(QString()), i});
    }
    if (!others.isEmpty()) {
        entries.append({QStringLiteral("divider"), {}, {}, {}, -1});
        entries.append(others);
    }
    if (m_dropZone)
        entries.append({QStringLiteral("dropZone"), {}, QStringLiteral("Anclar aquí"), {}, int(pinned.size())});
    // A reset makes views drop their rows and start over, so a roster change that leaves the strip
    // the same must not cause one.
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void FavouritesModel::refreshStatus()
{
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {RunningRole, UnseenRole, ActiveRole});
}

} // namespace tolvin
