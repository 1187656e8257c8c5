#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// A list of `count` rows that grows and shrinks at its end, for a repeater over an array that
// streams in: the repeater keeps the items it made and adds or drops only those at the end, where
// a new array (or a new number) as its model would make every item again. Each row's `index` is all
// it holds; the delegate reads its data from the array. Lives on the GUI thread; empty at first.
class GrowingCount : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int count() const { return m_count; }
    void setCount(int count);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void countChanged();

private:
    int m_count = 0;
};

} // namespace tolvin
