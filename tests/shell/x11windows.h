#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

class QProcess;
struct xcb_connection_t;

// Looks at the X server the way a window manager would: finds a program's top-level windows,
// asks them to close, moves and resizes them.
class X11Windows
{
public:
    struct Window {
        uint32_t id = 0;
        QRect geometry;
        bool viewable = false;
    };

    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    [[nodiscard]] bool connected() const;
    [[nodiscard]] QRect screenGeometry() const;
    // The connection and the root window, for reading the screen itself.
    [[nodiscard]] xcb_connection_t* connection() const { return m_connection; }
    [[nodiscard]] uint32_t root() const { return m_root; }
    // Where a window lies on the screen.
    [[nodiscard]] QRect screenArea(uint32_t window) const;
    // Top-level windows of process `pid` titled `title`.
    [[nodiscard]] QList<Window> windows(qint64 pid, const QString& title) const;
    // Waits until process `pid` has exactly one window titled `title`, shown or hidden as asked.
    bool waitForWindow(qint64 pid, const QString& title, bool viewable, Window* found, int timeoutMs) const;
    void requestClose(uint32_t window);
    void setGeometry(uint32_t window, const QRect& geometry);
    // Asks the window manager to maximize the window, as its title bar's button does.
    void maximize(uint32_t window);
    // Whether the window manager has the window maximized both ways.
    [[nodiscard]] bool maximized(uint32_t window) const;
    // The window with the keyboard focus (0 for none or the pointer root).
    [[nodiscard]] uint32_t focusedWindow() const;
    // A window of this client, mapped and given the focus, as another program's window in front.
    uint32_t showFocusedWindow();
    // The X server's time now, as a launcher stamps a launch.
    [[nodiscard]] uint32_t serverTime();
    // Takes Alt+Space on the root window before anybody else, as another program would.
    bool grabAltSpace();
    // Whether some client owns the selection, e.g. "_NET_SYSTEM_TRAY_S0" for a tray host.
    [[nodiscard]] bool selectionOwned(const char* name) const;
    // How many top-level windows of process `pid` are shown, whatever their titles (menus too).
    [[nodiscard]] int viewableWindows(qint64 pid) const;
    // Where a shown window of process `pid` sits inside another program's window, as a tray icon
    // does in its tray host, in root coordinates; empty if there is none.
    [[nodiscard]] QRect embeddedWindow(qint64 pid) const;

private:
    uint32_t atom(const char* name) const;
    // A 32-bit client message about `window`, sent to `destination` with `eventMask`.
    void sendClientMessage(uint32_t destination, uint32_t window, const char* type,
                           std::initializer_list<uint32_t> data, uint32_t eventMask);
    // The windows that name their process, top-level or inside a window manager's frame.
    [[nodiscard]] QList<uint32_t> clientWindows() const;
    // The process a window names, or 0.
    [[nodiscard]] uint32_t processOf(uint32_t window) const;
    [[nodiscard]] QRect embeddedIn(uint32_t parent, uint32_t parentPid, qint64 pid) const;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    QRect m_screen;
};

// Starts openbox in `process`, its configuration written in `folder`: new windows take the focus, and
// no key or mouse bindings of its own (it would otherwise take Alt+Space for its window menu). True
// once it manages the screen.
bool startWindowManager(QProcess& process, const QString& folder, const X11Windows& x11, int timeoutMs = 30000);

// Runs xdotool, which types, presses and clicks the way a keyboard and a mouse would (XTEST).
bool xdotool(const QStringList& arguments, int timeoutMs = 30000);
