#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QMessageBox;
class QSystemTrayIcon;
class QWindow;

namespace tolvin::shell {

// What the menus and the tray do, as the shell provides it.
struct ShellActions {
    QUrl homePage;                                // the maker's home page: the web API base URL
    QUrl webSite;                                 // the public web site
    std::function<void(const QUrl&)> openAddress; // throws BridgeError when the desktop cannot
    std::function<void(const QString&)> emitMenu; // the "menu" event to the interface
    std::function<void()> summon;
    std::function<void()> hide;
    std::function<void()> quit;
    std::function<void()> about;
    std::function<void(const QString&)> warn; // one line on standard error
};

// The application menu, the tray icon with its menu, and the accelerators of the menu inside the
// window. Built once at start; nothing in them changes afterwards.
class ShellMenus : public QObject
{
    Q_OBJECT

public:
    explicit ShellMenus(ShellActions actions, QObject* parent = nullptr);
    ~ShellMenus() override;

    // The five submenus, as the desktop's menu bar where it has one. Every item with an id is
    // handed to `handleMenuEvent`.
    void buildApplicationMenu();
    // Whether the desktop shows the application menu in a menu bar of its own (a global menu bar).
    [[nodiscard]] static bool desktopShowsMenuBar();
    // The five submenus as one pop-up with its corner at `at`, for desktops without a menu bar.
    QMenu* popupApplicationMenu(const QPoint& at);
    // The menu's accelerators on `window`, so that they work where the desktop shows no menu bar.
    void bindAccelerators(QWindow* window);
    // The tray icon "main-tray" and its menu. False, with a warning, where the desktop has no tray.
    bool buildTray(QString* warning);

    void handleMenuEvent(const QString& id);
    void handleTrayMenuEvent(const QString& id);
    void openExternalUrl(const QUrl& url);
    // The About panel: the name, the version, the legal notice and the maker's home page. Not
    // modal; it goes when closed.
    QMessageBox* showAbout(const QString& version, const QString& legalNotice);

    [[nodiscard]] QMenuBar* menuBar() const { return m_menuBar.get(); }
    [[nodiscard]] QMenu* trayMenu() const { return m_trayMenu.get(); }
    [[nodiscard]] QSystemTrayIcon* tray() const { return m_tray.get(); }

    // The label shown for a key combination on this platform ("Alt+Espacio", "⌥Espacio").
    [[nodiscard]] static QString altSpaceHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* item(QMenu* menu, const QString& label, const QString& id, const QKeySequence& accelerator = {});
    void editFocused(const char* method);

    ShellActions m_actions;
    std::unique_ptr<QMenuBar> m_menuBar;
    std::unique_ptr<QMenu> m_windowMenu;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QWindow> m_window;
    QList<QAction*> m_accelerators;
};

} // namespace tolvin::shell
