#pragma once

#include "desktopbridge.h"

namespace tolvin {

// The bridge of an interface running without the native shell (tests, previews): every operation
// answers its neutral value. Addresses it is asked to open are only reported, since no browser
// window exists to take them.
class DetachedDesktopBridge : public DesktopBridge
{
    Q_OBJECT

public:
    using DesktopBridge::DesktopBridge;

    [[nodiscard]] bool isDesktopShell() const override { return false; }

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

Q_SIGNALS:
    void externalOpenRequested(const QUrl& address);
};

} // namespace tolvin
