/*
 * Carries out the interface's desktop requests by passing them to the desktop services, the native
 * commands and the updater held in Parts. Most operations catch BridgeError here and answer with a
 * warning line, false or an empty optional. Parts holds plain pointers that the bridge does not
 * own, so the objects behind them must be set and must stay alive while a coroutine is using them.
 */
#include "nativedesktopbridge.h"
#include "logging.h"

#include "bridgeerror.h"
#include "desktopservices.h"
#include "nativecommands.h"

#include <QCoreApplication>

namespace tolvin::shell {

namespace {

void warn(const char* line, const QString& error)
{
    qCWarning(lcDesktop).noquote() << line << error;
}

} // namespace

NativeDesktopBridge::NativeDesktopBridge(LocalStorage& storage, Parts parts, QObject* parent)
    : DesktopBridge(storage, parent)
    , m_parts(std::move(parts))
{}

void NativeDesktopBridge::openApplicationMenu(const QPointF& screenPosition)
{
    if (m_parts.openMenu)
        m_parts.openMenu(screenPosition.toPoint());
}

QCoro::Task<> NativeDesktopBridge::openExternal(QUrl address)
{
    try {
        m_parts.desktop->openAddress(address);
    } catch (const BridgeError& error) {
        // There is no browsing window to fall back to inside the shell: the address is dropped.
        warn("[desktop] openUrl falló, caigo a window.open:", error.message());
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine.
    co_return;
}

QCoro::Task<> NativeDesktopBridge::notifyTurnFinished(QString title, bool ok)
{
    // The await stays inside the try, so an error raised after the coroutine resumes is caught as
    // well.
    try {
        co_await m_parts.desktop->notify(title, ok ? QStringLiteral("Ha terminado tu tarea — toca para verla")
                                                   : QStringLiteral("El turno terminó con un error"));
    } catch (const BridgeError& error) {
        warn("[notifications] no pude notificar el fin del turno:", error.message());
    }
}

QCoro::Task<> NativeDesktopBridge::setDockBadge(std::optional<int> count)
{
    try {
        m_parts.desktop->setBadge(count);
    } catch (const BridgeError& error) {
        warn("[notifications] no pude pintar el badge del dock:", error.message());
    }
    co_return;
}

QCoro::Task<> NativeDesktopBridge::runUpdateCheck(std::function<void(const UpdateStatus&)> report)
{
    // The updater lives in the coroutine frame and so lasts until run() finishes; each check
    // builds its own.
    Updater updater(*m_parts.network, m_parts.updater);
    co_await updater.run(std::move(report));
}

QCoro::Task<> NativeDesktopBridge::relaunchApp()
{
    QString error;
    // With no relauncher set the second test is skipped and the error stays empty, which is how
    // the warning tells that case from a failed start.
    if (!m_parts.relaunch || !m_parts.relaunch(&error))
        warn("[updater] no pude relanzar:", error.isEmpty() ? QStringLiteral("sin relanzador") : error);
    co_return;
}

QCoro::Task<QString> NativeDesktopBridge::appVersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    co_return version.isEmpty() ? QStringLiteral("—") : version;
}

QCoro::Task<std::optional<bool>> NativeDesktopBridge::readLaunchAtLogin()
{
    try {
        co_return m_parts.desktop->launchesAtLogin();
    } catch (const BridgeError&) {
        // Empty means the setting could not be read, which is different from false, where
        // launching at login is off.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> NativeDesktopBridge::setLaunchAtLogin(bool enabled)
{
    try {
        // The answer tells whether the change went through, not the new state: switching it off
        // successfully also gives true.
        m_parts.desktop->setLaunchAtLogin(enabled);
        co_return true;
    } catch (const BridgeError& error) {
        warn("[autostart] no pude cambiarlo:", error.message());
        co_return false;
    }
}

QCoro::Task<> NativeDesktopBridge::saveCredential(QString account, QString password)
{
    try {
        co_await m_parts.commands->credentialSave(account, password);
    } catch (const BridgeError& error) {
        warn("[credentials] no pude guardar en el Keychain:", error.message());
    }
}

QCoro::Task<std::optional<QString>> NativeDesktopBridge::readCredential(QString account)
{
    // An empty account is answered without asking the credential store. A failed read further down
    // gives the same empty answer as a missing entry, so callers cannot tell them apart.
    if (account.isEmpty())
        co_return std::nullopt;
    try {
        co_return co_await m_parts.commands->credentialGet(account);
    } catch (const BridgeError&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> NativeDesktopBridge::deleteCredential(QString account)
{
    if (account.isEmpty())
        co_return;
    try {
        co_await m_parts.commands->credentialDelete(account);
    } catch (const BridgeError&) {
        // Nothing to tell: the next save replaces whatever is left.
    }
}

QCoro::Task<std::optional<QString>> NativeDesktopBridge::saveFile(QString fileName, QByteArray bytes)
{
    // The one operation whose failure reaches its caller.
    co_return m_parts.commands->saveDownload(fileName, bytes);
}

QCoro::Task<> NativeDesktopBridge::revealFile(QString path)
{
    try {
        co_await m_parts.desktop->showInFolder(path);
    } catch (const BridgeError& error) {
        warn("[save-file] no pude enseñar el fichero:", error.message());
    }
}

} // namespace tolvin::shell
