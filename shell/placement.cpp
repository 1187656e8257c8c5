/*
 * Computes the main window's starting rectangle from plain geometry values, then applies it to the
 * live window. The decision itself touches no screen or window; the second function collects its
 * input from Qt and changes the geometry only when there is an answer.
 */
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tolvin::shell {

namespace {

constexpr double kShare = 0.85;
constexpr int kMaxWidth = 1680;
constexpr int kMaxHeight = 1050;

// The right and bottom edges are excluded, so a point on the border of two adjoining monitors
// belongs to one of them: from x 0 with width 1920, 1919 is inside and 1920 is not.
bool contains(const QRect& monitor, QPoint p)
{
    return monitor.x() <= p.x() && p.x() < monitor.x() + monitor.width() && monitor.y() <= p.y()
           && p.y() < monitor.y() + monitor.height();
}

} // namespace

std::optional<QRect> decidePlacement(const PlacementInput& input)
{
    if (input.savedOuter) {
        const QRect& outer = *input.savedOuter;
        // Integer halves rounded toward zero, as C++ division does.
        const QPoint centre(outer.x() + outer.width() / 2, outer.y() + outer.height() / 2);
        if (std::any_of(input.monitors.cbegin(), input.monitors.cend(),
                        [&](const QRect& m) { return contains(m, centre); }))
            return std::nullopt;
    }
    if (!input.currentMonitor || input.currentMonitor->isEmpty())
        return std::nullopt;

    const QRect monitor = *input.currentMonitor;
    // The minimum is applied after the cap and so wins on a small monitor: 1920 × 1080 gives 1632
    // × 918, while 800 × 600 gives 680 × 510, raised to 760 × 520 by the default minimum.
    const int width = std::max(std::min(static_cast<int>(std::lround(monitor.width() * kShare)), kMaxWidth),
                               input.minimumSize.width());
    const int height = std::max(std::min(static_cast<int>(std::lround(monitor.height() * kShare)), kMaxHeight),
                                input.minimumSize.height());
    const QPoint topLeft(monitor.x() + (monitor.width() - width) / 2, monitor.y() + (monitor.height() - height) / 2);
    return QRect(topLeft, QSize(width, height));
}

void placeMainWindow(QWindow& window, bool stateSaved)
{
    PlacementInput input;
    // Left empty on a first start, which skips the test of the centre.
    if (stateSaved)
        input.savedOuter = window.frameGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        input.monitors.append(screen->geometry());
    if (const QScreen* screen = window.screen())
        input.currentMonitor = screen->geometry();
    input.minimumSize = window.minimumSize();

    if (const std::optional<QRect> target = decidePlacement(input))
        window.setGeometry(*target);
}

} // namespace tolvin::shell
