#pragma once

#include "records.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tolvin {

// The routines of one agent as the panel's cards show them, newest first, with the one card whose
// delete is armed. Changes are made in place, so a card keeps its focus through them.
class RoutineListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the routines panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        InstructionRole,
        ActiveRole,
        NextRunRole,
        BadgeToneRole,
        BadgeTextRole,
        ArmedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_routines.size()); }

    [[nodiscard]] const QList<Routine>& routines() const { return m_routines; }
    [[nodiscard]] std::optional<Routine> find(const QString& id) const;
    void reset(const QList<Routine>& routines);
    void prepend(const Routine& routine);
    void replace(const Routine& routine);
    void remove(const QString& id);
    [[nodiscard]] QString armed() const { return m_armed; }
    void setArmed(const QString& id);

Q_SIGNALS:
    void countChanged();

private:
    [[nodiscard]] int rowOf(const QString& id) const;

    QList<Routine> m_routines;
    QString m_armed;
};

} // namespace tolvin
