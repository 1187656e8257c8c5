#pragma once

#include "records.h"
#include "sidebarrules.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The sidebar's list of every active teammate, most recently talked-to first with the direct
// channels in front, and per row the status of its channel. Told by its owner what changed.
class TeamListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ColorRole,
        GoldenRole,
        PinnedRole,
        TimeLabelRole,
        PreviewRole,
        RunningRole,
        UnseenRole,
        ActiveRole,
    };

    explicit TeamListModel(QObject* parent = nullptr);

    void setRoster(const QList<Teammate>& teammates, const QList<ThreadSummary>& threads);
    void setActiveKey(const QString& key);
    void setStatus(const sidebar::ChannelStatus& status);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString id;
        QString name;
        QString color;
        bool golden = false;
        bool pinned = false;
        QString timeLabel;
        QString preview;
    };

    void refreshStatus();

    QList<Row> m_rows;
    QString m_activeKey;
    sidebar::ChannelStatus m_status;
};

} // namespace tolvin
