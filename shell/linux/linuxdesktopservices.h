#pragma once

#include "desktopservices.h"

#include <QString>

namespace tolvin::shell {

// Linux: freedesktop notifications and file manager over the session bus, the Unity launcher badge
// signal, and an XDG autostart entry.
class LinuxDesktopServices : public DesktopServices
{
public:
    // `autostartFolder` is "~/.config/autostart" in the program; `executable` goes into its Exec line.
    LinuxDesktopServices(QString autostartFolder, QString executable);

    void openAddress(const QUrl& address) override;
    QCoro::Task<> notify(QString title, QString body) override;
    void setBadge(std::optional<int> count) override;
    [[nodiscard]] bool launchesAtLogin() override;
    void setLaunchAtLogin(bool enabled) override;
    QCoro::Task<> showInFolder(QString path) override;

    [[nodiscard]] QString autostartFile() const;
    [[nodiscard]] static QString defaultAutostartFolder();

    static inline const QString kDesktopId = QStringLiteral("com.tolvin.agents");
    static inline const QString kBadgePath = QStringLiteral("/com/canonical/unity/launcherentry/com_tolvin_agents");

private:
    QString m_autostartFolder;
    QString m_executable;
};

} // namespace tolvin::shell
