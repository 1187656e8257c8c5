#pragma once

#include "desktopbridge.h"
#include "updater.h"

#include <QPoint>

#include <functional>

class QNetworkAccessManager;

namespace tolvin::shell {

class DesktopServices;
class NativeCommands;

// The bridge inside the shell: the shell's commands and the desktop's services, with every native
// failure turned into its warning line and neutral answer. Lives on the GUI thread.
class NativeDesktopBridge : public DesktopBridge
{
    Q_OBJECT

public:
    struct Parts {
        NativeCommands* commands = nullptr;
        DesktopServices* desktop = nullptr;
        QNetworkAccessManager* network = nullptr;
        UpdaterConfig updater;
        // Starts the program anew and ends this process; false with `error` when it cannot.
        std::function<bool(QString* error)> relaunch;
        // The application menu in the window, where the desktop has no menu bar: none when it has.
        std::function<void(QPoint)> openMenu;
    };

    NativeDesktopBridge(LocalStorage& storage, Parts parts, QObject* parent = nullptr);

    [[nodiscard]] bool isDesktopShell() const override { return true; }
    [[nodiscard]] bool menuInWindow() const override { return bool(m_parts.openMenu); }
    [[nodiscard]] bool updatesItself() const override { return m_parts.updater.replaceable; }
    void openApplicationMenu(const QPointF& screenPosition) override;

    QCoro::Task<> openExternal(QUrl address) override;
    QCoro::Task<> notifyTurnFinished(QString title, bool ok) override;
    QCoro::Task<> setDockBadge(std::optional<int> count) override;
    QCoro::Task<> runUpdateCheck(std::function<void(const UpdateStatus&)> report) override;
    QCoro::Task<> relaunchApp() override;
    QCoro::Task<QString> appVersionText() override;
    QCoro::Task<std::optional<bool>> readLaunchAtLogin() override;
    QCoro::Task<bool> setLaunchAtLogin(bool enabled) override;
    QCoro::Task<> saveCredential(QString account, QString password) override;
    QCoro::Task<std::optional<QString>> readCredential(QString account) override;
    QCoro::Task<> deleteCredential(QString account) override;
    QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes) override;
    QCoro::Task<> revealFile(QString path) override;

private:
    Parts m_parts;
};

} // namespace tolvin::shell
