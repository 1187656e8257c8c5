#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// An outside account or platform the school's agents may use.
struct ConnectorEntry {
    QString id;
    QString label;
    QString hint;
    QString icon; // a name of the interface's icon set
    QString brand;
    QString group; // "redes", "plataforma", "deporte"
    QStringList aliases;
    QStringList evidence;
    QString managePath; // after "<public web site>/es"
    bool absenceIsDisconnected = false;
    bool soon = false;
};

// The fixed catalogue of connectors, in display order, as a list model for the views.
class ConnectorCatalogue : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        LabelRole,
        HintRole,
        IconRole,
        BrandRole,
        GroupRole,
        ManagePathRole,
        SoonRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] static const QList<ConnectorEntry>& entries();
    // Group ids with their titles, in display order.
    [[nodiscard]] static const QList<std::pair<QString, QString>>& groups();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};

} // namespace tolvin
