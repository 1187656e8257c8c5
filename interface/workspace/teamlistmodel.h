#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class WorkspaceController;

// The sidebar's list of every active teammate, most recently talked-to first with the direct
// channels in front, and per row the status of its channel. Follows the workspace it is given.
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

    explicit TeamListModel(WorkspaceController& workspace, QObject* parent = nullptr);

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

    void rebuild();
    void refreshStatus();

    WorkspaceController& m_workspace;
    QList<Row> m_rows;
};

} // namespace tolvin
