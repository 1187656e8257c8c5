#pragma once

#include "fieldrows.h"
#include "runningtasks.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class DesktopBridge;
class TablesClient;

// The "Conectores" section while it is shown: every connector of the catalogue by group with its
// state, decided from the school's integration rows, and the web page where it is managed. Until
// the rows come every connector that is not coming soon is unknown. GUI thread.
class ConnectorSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the settings dialog")
    // One map a group, in display order: its title and its connectors, in catalogue order, each a map
    // of id, label, hint, icon, brand, state, stateLabel and action (empty: none).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY connectorsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY connectorsChanged)

public:
    ConnectorSettings(TablesClient& tables, DesktopBridge& bridge, QString school, QUrl webSite,
                      QObject* parent = nullptr);

    [[nodiscard]] QVariantList groups() const;
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // "<web site>/es<manage path>".
    [[nodiscard]] QUrl addressOf(const QString& id) const;

    Q_INVOKABLE void open(const QString& id);

    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

Q_SIGNALS:
    void connectorsChanged();

private:
    QCoro::Task<> load();

    TablesClient& m_tables;
    DesktopBridge& m_bridge;
    QString m_school;
    QUrl m_webSite;
    std::optional<QList<FieldRow>> m_rows;
    bool m_loaded = false;
    RunningTasks m_tasks;
};

} // namespace tolvin
