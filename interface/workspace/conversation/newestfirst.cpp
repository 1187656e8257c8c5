/*
 * Presents a source model's top-level rows in reverse by turning each row number r into count - 1
 * - r, on reads, on writes and in change signals. setSource() subscribes to the source and opens a
 * begin/end pair here for each pair of source signals. m_count keeps the old row count until the
 * source has finished a change, because the mirrored position of an insertion or removal is worked
 * out from it.
 */
#include "newestfirst.h"

namespace tolvin {

NewestFirst::NewestFirst(QObject* parent)
    : QAbstractListModel(parent)
{}

void NewestFirst::setSource(QAbstractItemModel* source)
{
    if (source == m_source)
        return;
    // The reset spans the disconnect, the new count and the new connections, so a view never sees
    // one source's count with another's rows.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_count = source ? source->rowCount() : 0;
    if (source) {
        // Rows [first, last] of n become rows [n - 1 - last, n - 1 - first]; inserted ones are
        // counted against the count they make.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // With 5 rows, appending source rows 5 to 6 opens rows 0 to 1 here; inserting
                    // at source row 0 opens row 5.
                    beginInsertRows({}, m_count - first, m_count - first + (last - first));
                });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
            if (parent.isValid())
                return;
            // Reread only once the source has its new rows, and before endInsertRows(), since
            // views ask for the count during that call.
            m_count = m_source->rowCount();
            endInsertRows();
        });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (parent.isValid())
                        return;
                    // With 5 rows, removing source rows 0 to 1 removes rows 3 to 4 here.
                    beginRemoveRows({}, m_count - 1 - last, m_count - 1 - first);
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
            if (parent.isValid())
                return;
            m_count = m_source->rowCount();
            endRemoveRows();
        });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    if (topLeft.parent().isValid() || m_count == 0)
                        return;
                    // Mirroring swaps the corners: the source's bottom row becomes the top one
                    // here.
                    Q_EMIT dataChanged(index(m_count - 1 - bottomRight.row()), index(m_count - 1 - topLeft.row()),
                                       roles);
                });
        // Anything the source cannot tell row by row is told as a reset.
        const auto beginReset = [this] { beginResetModel(); };
        const auto endReset = [this] {
            m_count = m_source->rowCount();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, beginReset);
        connect(source, &QAbstractItemModel::modelReset, this, endReset);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, beginReset);
        connect(source, &QAbstractItemModel::layoutChanged, this, endReset);
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, beginReset);
        connect(source, &QAbstractItemModel::rowsMoved, this, endReset);
        connect(source, &QObject::destroyed, this, [this] { setSource(nullptr); });
    }
    endResetModel();
    Q_EMIT sourceChanged();
}

int NewestFirst::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant NewestFirst::data(const QModelIndex& index, int role) const
{
    if (!m_source || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_source->index(m_count - 1 - index.row(), 0).data(role);
}

bool NewestFirst::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Emits nothing itself: a dataChanged from the source comes back through the connection made
    // in setSource().
    if (!m_source || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    return m_source->setData(m_source->index(m_count - 1 - index.row(), 0), value, role);
}

QHash<int, QByteArray> NewestFirst::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray>{};
}

} // namespace tolvin
