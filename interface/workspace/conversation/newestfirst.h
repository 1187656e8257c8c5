#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// A list model's rows in the other order: the last row first. The transcript is laid out from its
// end (bottom to top), so that an answer growing at the end keeps the end in view with no scrolling
// of its own. Every change of the source is told as the same change of the mirrored rows; the
// source's roles are this model's. Lives on the GUI thread; without a source it has no rows.
class NewestFirst : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit NewestFirst(QObject* parent = nullptr);

    [[nodiscard]] QAbstractItemModel* source() const { return m_source; }
    void setSource(QAbstractItemModel* source);

    // The source's row shown at `row`, and back; the same formula both ways.
    Q_INVOKABLE [[nodiscard]] int sourceRow(int row) const { return rowCount() - 1 - row; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();

private:
    QPointer<QAbstractItemModel> m_source;
    // The source's row count as last told, for the mirrored places of a change being made.
    int m_count = 0;
};

} // namespace tolvin
