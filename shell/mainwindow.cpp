/*
 * Keeps one window alive through hiding and showing, and reports its state. Moves and resizes in
 * the normal state update a remembered geometry, which currentState gives back while the window is
 * minimized, maximized or full screen. Summoning, toggling and close requests only change
 * visibility, window state and focus.
 */
#include "mainwindow.h"

#include "windowactivation.h"

#include <QEvent>

namespace tolvin::shell {

MainWindow::MainWindow(const MainWindowConfig& config)
{
    setObjectName(config.label);
    setTitle(config.title);
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(config.initialSize);
    setMinimumSize(config.minimumSize);
    setFlag(Qt::FramelessWindowHint, !config.decorated);
    // Seeded by hand because the signals that update it are connected only below.
    m_normalGeometry = geometry();

    connect(this, &QWindow::xChanged, this, &MainWindow::rememberNormalGeometry);
    connect(this, &QWindow::yChanged, this, &MainWindow::rememberNormalGeometry);
    connect(this, &QWindow::widthChanged, this, &MainWindow::rememberNormalGeometry);
    connect(this, &QWindow::heightChanged, this, &MainWindow::rememberNormalGeometry);
}

void MainWindow::rememberNormalGeometry()
{
    // A maximized or full-screen window comes back to this geometry when restored.
    if (windowStates() == Qt::WindowNoState)
        m_normalGeometry = geometry();
}

void MainWindow::summonMainWindow(const QString& activationToken)
{
    show();
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    setWindowStates(windowStates() & ~Qt::WindowMinimized);
    activateWithToken(*this, activationToken);
    Q_EMIT summoned();
}

void MainWindow::toggleMainWindow(bool pressed, std::optional<bool> focused)
{
    if (!pressed)
        return;
    // A known answer overrides Qt's view: false summons the window even while isActive() still
    // says true.
    if (isVisible() && focused.value_or(isActive()))
        hide();
    else
        summonMainWindow();
}

WindowState MainWindow::currentState() const
{
    WindowState state;
    const Qt::WindowStates states = windowStates();
    state.geometry = states == Qt::WindowNoState ? geometry() : m_normalGeometry;
    state.maximized = states.testFlag(Qt::WindowMaximized);
    state.fullscreen = states.testFlag(Qt::WindowFullScreen);
    state.visible = isVisible();
    state.decorations = !flags().testFlag(Qt::FramelessWindowHint);
    return state;
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        // Ignored and not passed on, so the base class never handles the close.
        event->ignore();
        hide();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace tolvin::shell
