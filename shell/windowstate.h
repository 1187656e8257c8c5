#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWindow;

namespace tolvin::shell {

// The main window's last state as kept in ".window-state.json": its normal (not maximized, not full
// screen) geometry, and the maximized, visible, decorated and full-screen flags.
struct WindowState {
    QRect geometry;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Reads and writes the state of the window with a given label in a window-state file. A missing,
// unreadable or malformed file, or an entry without a usable geometry, reads as no state.
class WindowStateFile
{
public:
    explicit WindowStateFile(QString path);

    // "<config folder>/com.tolvin.agents/.window-state.json"; empty when the folder is unknown.
    [[nodiscard]] static QString defaultPath();

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] bool exists() const;
    [[nodiscard]] std::optional<WindowState> load(const QString& label) const;
    bool save(const QString& label, const WindowState& state) const;

private:
    QString m_path;
};

// Puts a saved state's decorations and normal geometry onto a window that is not shown yet. A window
// saved hidden still starts shown: the main window is visible at every start.
void applyWindowState(QWindow& window, const WindowState& state);
// The maximized and full-screen states to give the window once it is shown: window managers ignore
// them when they come with the first map.
[[nodiscard]] Qt::WindowStates shownStates(const WindowState& state);

} // namespace tolvin::shell
