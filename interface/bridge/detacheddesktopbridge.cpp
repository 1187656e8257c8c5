/*
 * Answers bridge calls with no native service behind them, so callers go through the same await
 * steps as in the shell. The coroutines finish without suspending, which means a signal, report or
 * warning has already happened when the call returns. Nothing is remembered between calls: a
 * credential saved here is not found by a later read.
 */
#include "detacheddesktopbridge.h"
#include "logging.h"

namespace tolvin {

QCoro::Task<> DetachedDesktopBridge::openExternal(QUrl address)
{
    Q_EMIT externalOpenRequested(address);
    co_return;
}

QCoro::Task<> DetachedDesktopBridge::notifyTurnFinished(QString, bool)
{
    co_return;
}

QCoro::Task<> DetachedDesktopBridge::setDockBadge(std::optional<int>)
{
    co_return;
}

QCoro::Task<> DetachedDesktopBridge::runUpdateCheck(std::function<void(const UpdateStatus&)> report)
{
    if (report)
        report(UpdateStatus{QStringLiteral("none"), {}});
    co_return;
}

QCoro::Task<> DetachedDesktopBridge::relaunchApp()
{
    qCWarning(lcDesktop).noquote() << "[updater] no pude relanzar:"
                                   << "no hay shell nativo";
    co_return;
}

QCoro::Task<QString> DetachedDesktopBridge::appVersionText()
{
    co_return QStringLiteral("dev");
}

QCoro::Task<std::optional<bool>> DetachedDesktopBridge::readLaunchAtLogin()
{
    // No value means the setting is unknown, which callers can tell apart from false, a login item
    // that is off.
    co_return std::nullopt;
}

QCoro::Task<bool> DetachedDesktopBridge::setLaunchAtLogin(bool)
{
    co_return false;
}

QCoro::Task<> DetachedDesktopBridge::saveCredential(QString, QString)
{
    co_return;
}

QCoro::Task<std::optional<QString>> DetachedDesktopBridge::readCredential(QString)
{
    co_return std::nullopt;
}

QCoro::Task<> DetachedDesktopBridge::deleteCredential(QString)
{
    co_return;
}

QCoro::Task<std::optional<QString>> DetachedDesktopBridge::saveFile(QString, QByteArray)
{
    co_return std::nullopt;
}

QCoro::Task<> DetachedDesktopBridge::revealFile(QString)
{
    qCWarning(lcDesktop).noquote() << "[save-file] no pude enseñar el fichero:"
                                   << "no hay shell nativo";
    co_return;
}

} // namespace tolvin
