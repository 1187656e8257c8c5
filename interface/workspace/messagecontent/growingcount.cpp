/*
 * Turns a new count into one insertion or removal at the tail, the count being the only state.
 */
#include "growingcount.h"

namespace tolvin {

void GrowingCount::setCount(int count)
{
    count = std::max(0, count);
    if (count == m_count)
        return;
    if (count > m_count) {
        // Both ends are inclusive: going from 3 to 5 announces rows 3 and 4.
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
    Q_EMIT countChanged();
}

int GrowingCount::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : m_count;
}

QVariant GrowingCount::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return index.row();
}

} // namespace tolvin
