#pragma once

#include "appidentity.h"
#include "windowstate.h"

#include <QQuickView>

#include <optional>

namespace tolvin::shell {

// The shell's single window, whose whole content is the interface's root view. Lives on the GUI
// thread. A close request hides it; the process keeps running until the user quits.
class MainWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowConfig& config);

    // Show, un-minimise and focus, then tell the interface. A launcher's activation token lets the
    // focus be taken from the window in front.
    void summonMainWindow(const QString& activationToken = {});
    // The global shortcut: a press hides the window when it is in front and summons it otherwise;
    // a release does nothing. `focused` is the desktop's answer, when it has one.
    void toggleMainWindow(bool pressed, std::optional<bool> focused = std::nullopt);
    [[nodiscard]] WindowState currentState() const;

Q_SIGNALS:
    void summoned();

protected:
    bool event(QEvent* event) override;

private:
    void rememberNormalGeometry();

    QRect m_normalGeometry;
};

} // namespace tolvin::shell
