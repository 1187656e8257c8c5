#pragma once

#include "runningtasks.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class DesktopBridge;
class TablesClient;

// The "Módulos" section while it is shown: the school's sport modules grouped by sport, which are
// on, and for each the way on: its web dashboard when active, the general agent otherwise. GUI
// thread.
class ModuleSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the settings dialog")
    // One map a module, in display order: sport, label, hint, column, active, unknown (its state
    // could not be read); `firstOfSport` on the first module of each sport.
    Q_PROPERTY(QVariantList modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY modulesChanged)

public:
    static inline const QString kUnknownTip = QStringLiteral("No pude leer el estado; el agente te lo confirma");

    ModuleSettings(TablesClient& tables, DesktopBridge& bridge, QString school, QUrl webSite,
                   QObject* parent = nullptr);

    [[nodiscard]] QVariantList modules() const;
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // "<web site>/es<dashboard path>".
    [[nodiscard]] QUrl addressOf(const QString& column) const;

    Q_INVOKABLE void open(const QString& column);
    // Hands the module to the general agent: `askRequested` with the request's text.
    Q_INVOKABLE void activate(const QString& column);

    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

Q_SIGNALS:
    void modulesChanged();
    void askRequested(const QString& text);

private:
    QCoro::Task<> load();

    TablesClient& m_tables;
    DesktopBridge& m_bridge;
    QString m_school;
    QUrl m_webSite;
    std::optional<QJsonObject> m_flags;
    bool m_loaded = false;
    RunningTasks m_tasks;
};

} // namespace tolvin
