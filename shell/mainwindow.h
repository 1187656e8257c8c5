#pragma once

#include "appidentity.h"
#include "windowstate.h"

#include <QQuickView>

namespace tolvin::shell {

// The shell's single window, whose whole content is the interface's root view. Lives on the GUI
// thread. A close request hides it; the process keeps running until the user quits.
class MainWindow : public QQuickView
{
    Q_OBJECT

public:
    explicit MainWindow(const MainWindowConfig& config);

    // Show, un-minimise and focus, then tell the interface.
    void summonMainWindow();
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
