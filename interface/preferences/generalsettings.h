#pragma once

#include "runningtasks.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class AppearanceController;
class DesktopBridge;

// The "General" section while it is shown: the appearance tiles, the notifications and launch at
// login switches, the version with the update check, and the global shortcut. Every read starts
// when the section is made; an answer that comes after it is gone is dropped. GUI thread.
class GeneralSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the settings dialog")
    Q_PROPERTY(QString preference READ preference NOTIFY preferenceChanged)
    Q_PROPERTY(bool notifications READ notifications NOTIFY notificationsChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchChanged)
    Q_PROPERTY(bool launchAvailable READ launchAvailable NOTIFY launchChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateChanged)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY updateChanged)
    Q_PROPERTY(QString updateNote READ updateNote NOTIFY updateChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY updateChanged)

public:
    // Without an appearance controller the tiles show "system" and choosing one does nothing.
    GeneralSettings(DesktopBridge& bridge, AppearanceController* appearance, QObject* parent = nullptr);

    [[nodiscard]] QString preference() const;
    [[nodiscard]] bool notifications() const;
    [[nodiscard]] bool launchAtLogin() const { return m_launch.value_or(false); }
    [[nodiscard]] bool launchAvailable() const { return m_launch.has_value() && !m_launchBusy; }
    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] QString updateStatus() const { return m_update; }
    [[nodiscard]] QString updateLabel() const;
    [[nodiscard]] QString updateNote() const;
    [[nodiscard]] bool updateEnabled() const;

    Q_INVOKABLE void choosePreference(const QString& preference);
    Q_INVOKABLE void toggleNotifications();
    Q_INVOKABLE void toggleLaunchAtLogin();
    // Checks for an update, or relaunches when one is ready.
    Q_INVOKABLE void runUpdate();

    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

Q_SIGNALS:
    void preferenceChanged();
    void notificationsChanged();
    void launchChanged();
    void versionChanged();
    void updateChanged();

private:
    QCoro::Task<> readLaunch();
    QCoro::Task<> writeLaunch(bool enabled);
    QCoro::Task<> readVersion();
    QCoro::Task<> check();
    void setUpdate(const QString& status, const QString& version = {});

    DesktopBridge& m_bridge;
    AppearanceController* m_appearance;
    std::optional<bool> m_launch;
    bool m_launchBusy = false;
    QString m_version = QStringLiteral("…");
    QString m_update = QStringLiteral("idle");
    QString m_updateVersion;
    RunningTasks m_tasks;
};

} // namespace tolvin
