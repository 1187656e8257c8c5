#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tolvin {
class SystemAppearance;
}

namespace tolvin::shell {

// The desktop's own services, as the native bridge uses them: address opening, system
// notifications, the dock badge, launch at login and showing a file in its folder. One
// implementation per platform, picked by the build. Failures throw BridgeError.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // Only http, https, mailto and tel addresses are handed to the system.
    virtual void openAddress(const QUrl& address) = 0;
    virtual QCoro::Task<> notify(QString title, QString body) = 0;
    virtual void setBadge(std::optional<int> count) = 0;
    [[nodiscard]] virtual bool launchesAtLogin() = 0;
    virtual void setLaunchAtLogin(bool enabled) = 0;
    virtual QCoro::Task<> showInFolder(QString path) = 0;

    [[nodiscard]] static bool isOpenableScheme(const QUrl& address);
};

// The services of the platform this build is for, for the running program.
std::unique_ptr<DesktopServices> createDesktopServices();
// The platform's reader of the desktop's appearance preferences.
std::unique_ptr<SystemAppearance> createSystemAppearance();

} // namespace tolvin::shell
