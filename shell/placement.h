#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

namespace tolvin::shell {

struct PlacementInput {
    // The window's outer geometry when a saved state was restored; none on a first start.
    std::optional<QRect> savedOuter;
    // Every attached monitor, in desktop coordinates.
    QList<QRect> monitors;
    // The monitor the window is on, if the window system can tell.
    std::optional<QRect> currentMonitor;
    QSize minimumSize{760, 520};
};

// Where the main window goes at start. No answer means the window keeps the geometry it has: a
// restored window whose centre lies on an attached monitor, or nothing to go by. Otherwise the answer
// is 85 % of the current monitor, capped at 1680 × 1050, never below the minimum, centred on it.
[[nodiscard]] std::optional<QRect> decidePlacement(const PlacementInput& input);

// Applies decidePlacement to the live window. `stateSaved` tells whether a window-state file existed.
void placeMainWindow(QWindow& window, bool stateSaved);

} // namespace tolvin::shell
