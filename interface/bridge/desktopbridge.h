#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tolvin {

class LocalStorage;
class SpeechRecognizer;

// What an update check reports: "checking", "none", "downloading" and "ready" (with the version),
// "system" (with the version: a newer release that the system's software updates install, where
// the program was installed from a package), or "error".
struct UpdateStatus {
    QString status;
    QString version;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The one door from the interface to native services. Lives on the GUI thread. The shell supplies a
// native implementation; DetachedDesktopBridge answers the neutral values the interface gets when no
// shell is present. No operation raises to its caller except saveFile inside the shell: native
// failures become a warning line and a neutral answer. The notification preferences are kept here,
// in the interface's local storage, the same way for every implementation.
class DesktopBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDesktopShell READ isDesktopShell CONSTANT)
    Q_PROPERTY(bool menuInWindow READ menuInWindow CONSTANT)

public:
    explicit DesktopBridge(LocalStorage& storage, QObject* parent = nullptr);
    ~DesktopBridge() override;

    // The instance QML gets is the one the composition root provided.
    static void provide(DesktopBridge* bridge);
    static DesktopBridge* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    [[nodiscard]] virtual bool isDesktopShell() const = 0;
    // Whether the application menu opens from the window: where the desktop shows no menu bar of
    // its own, nothing else would reach it.
    [[nodiscard]] virtual bool menuInWindow() const { return false; }
    // Whether an update replaces this executable; false where the system's software updates
    // install it (a package install).
    [[nodiscard]] virtual bool updatesItself() const { return true; }
    // Opens the application menu with its top-left corner at a point of the screen.
    Q_INVOKABLE virtual void openApplicationMenu(const QPointF& screenPosition) { Q_UNUSED(screenPosition); }

    virtual QCoro::Task<> openExternal(QUrl address) = 0;
    virtual QCoro::Task<> notifyTurnFinished(QString title, bool ok) = 0;
    // 0 or no count clears the badge.
    virtual QCoro::Task<> setDockBadge(std::optional<int> count) = 0;
    virtual QCoro::Task<> runUpdateCheck(std::function<void(const UpdateStatus&)> report) = 0;
    virtual QCoro::Task<> relaunchApp() = 0;
    virtual QCoro::Task<QString> appVersionText() = 0;
    virtual QCoro::Task<std::optional<bool>> readLaunchAtLogin() = 0;
    virtual QCoro::Task<bool> setLaunchAtLogin(bool enabled) = 0;

    virtual QCoro::Task<> saveCredential(QString account, QString password) = 0;
    virtual QCoro::Task<std::optional<QString>> readCredential(QString account) = 0;
    virtual QCoro::Task<> deleteCredential(QString account) = 0;
    // The saved file's full path; no path when the bytes were handed elsewhere.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString fileName, QByteArray bytes) = 0;
    virtual QCoro::Task<> revealFile(QString path) = 0;
    // A recognizer for dictation, or none where the platform has no speech recognition service.
    [[nodiscard]] virtual std::unique_ptr<SpeechRecognizer> createSpeechRecognizer();

    // Calls `callback` with each native menu item id until the answered function is called. Outside
    // the shell the callback is never called.
    [[nodiscard]] std::function<void()> onNativeMenu(std::function<void(const QString&)> callback);

    [[nodiscard]] Q_INVOKABLE bool notificationsEnabled() const;
    Q_INVOKABLE void setNotificationsEnabled(bool enabled);
    [[nodiscard]] Q_INVOKABLE bool channelNotifies(const QString& channelKey) const;
    Q_INVOKABLE void setChannelNotifying(const QString& channelKey, bool notifying);
    [[nodiscard]] Q_INVOKABLE bool mayNotify(const QString& channelKey) const;

Q_SIGNALS:
    // A native menu item handed to the interface ("settings", "new-teammate", "refresh", "plugins").
    void menu(const QString& id);
    // The main window was brought to the user.
    void summon();

protected:
    [[nodiscard]] LocalStorage& storage() const { return m_storage; }

private:
    [[nodiscard]] QStringList mutedChannels() const;

    LocalStorage& m_storage;
};

} // namespace tolvin
