#pragma once

#include "records.h"
#include "sidebarrules.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The favourites strip: pinned direct channels, the Zazur Avede entry, a divider, the other pins
// (draggable drop targets), and "Anclar aquí" while a teammate is dragged out of the team list.
class FavouritesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    // A teammate is being dragged out of the team list: "Anclar aquí" shows at the end.
    Q_PROPERTY(bool dropZone READ dropZone WRITE setDropZone NOTIFY dropZoneChanged)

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

    explicit FavouritesModel(QObject* parent = nullptr);

    void setTeammates(const QList<Teammate>& teammates);
    void setActiveKey(const QString& key);
    void setStatus(const sidebar::ChannelStatus& status);
    [[nodiscard]] bool dropZone() const { return m_dropZone; }
    void setDropZone(bool shown);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void dropZoneChanged();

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

    QList<Teammate> m_teammates;
    QString m_activeKey;
    sidebar::ChannelStatus m_status;
    bool m_dropZone = false;
    QList<Entry> m_entries;
};

} // namespace tolvin
