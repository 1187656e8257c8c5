#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class WorkspaceController;

// The favourites strip: pinned direct channels, the Zazur Avede entry, a divider, the other pins
// (draggable drop targets), and "Anclar aquí" while a teammate is dragged out of the team list.
class FavouritesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "direct", "general", "divider", "pin", "dropZone"
        KeyRole,                     // the channel key
        NameRole,
        ColorRole,
        DropPositionRole, // -1: not a drop target
        RunningRole,
        UnseenRole,
        ActiveRole,
    };

    explicit FavouritesModel(WorkspaceController& workspace, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    struct Entry {
        QString kind;
        QString key;
        QString name;
        QString color;
        int dropPosition = -1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    void rebuild();
    void refreshStatus();

    WorkspaceController& m_workspace;
    QList<Entry> m_entries;
};

} // namespace tolvin
