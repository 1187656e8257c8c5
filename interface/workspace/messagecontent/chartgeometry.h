#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace tolvin::chart {

inline constexpr double kAxisWidth = 40;
inline constexpr double kAxisHeight = 22;
inline constexpr double kMaxBarWidth = 36;
inline constexpr double kBarRadius = 3;
inline constexpr double kDotRadius = 2.5;

// The colour of the series at `position`; the dark theme's are lighter, to stand out from its
// grounds at least 3:1.
[[nodiscard]] QColor seriesColor(int position, bool dark = false);

struct Bar {
    int series = 0;
    int index = 0;
    QRectF rect;
};

// Where everything of a chart goes, from its payload (as the payload rules read it) and size.
struct Layout {
    QRectF plot;
    QList<double> ticks; // values on the vertical axis, bottom up
    double low = 0;
    double high = 1;
    QStringList categories;
    QList<double> centres; // of each category, horizontally
    QList<Bar> bars;
    QList<QList<QPointF>> points; // lines and areas: one list per series
    bool legend = false;

    [[nodiscard]] double yFor(double value) const;
    // The category under a horizontal position, or -1.
    [[nodiscard]] int indexAt(double x) const;
};

[[nodiscard]] Layout layout(const QVariantMap& chart, const QSizeF& size);
// A smooth line through the points that never overshoots them (monotone in x).
[[nodiscard]] QPainterPath monotonePath(const QList<QPointF>& points);
// Up to five round values spanning [low, high], starting at zero for non-negative data.
[[nodiscard]] QList<double> niceTicks(double low, double high);
[[nodiscard]] QString tickText(double value);

} // namespace tolvin::chart
