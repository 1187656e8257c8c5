/*
 * Turns a chart's rows and series into coordinates for a given size, with colours, tick labels and
 * a smooth curve. layout() finds the value range and widens it to round ticks first, because yFor
 * reads that range and the plot area to place bars or line points. indexAt goes the other way,
 * from an x to a category. monotonePath joins a list of points without overshooting them.
 */
#include "chartgeometry.h"

#include <algorithm>
#include <cmath>

namespace tolvin::chart {

QColor seriesColor(int position, bool dark)
{
    static const QColor light[] = {QColor(0x06, 0x56, 0xBF), QColor(0xFA, 0xCF, 0x39), QColor(0x10, 0xB9, 0x81),
                                   QColor(0x8B, 0x5C, 0xF6), QColor(0xFC, 0x4C, 0x02)};
    static const QColor night[] = {QColor(0x60, 0xA5, 0xFA), QColor(0xFA, 0xCF, 0x39), QColor(0x34, 0xD3, 0x99),
                                   QColor(0xA7, 0x8B, 0xFA), QColor(0xFB, 0x92, 0x3C)};
    // The remainder keeps the sign of a negative position, hence the second step: -1 gives slot 4,
    // and 7 gives 2.
    const int slot = ((position % 5) + 5) % 5;
    return dark ? night[slot] : light[slot];
}

double Layout::yFor(double value) const
{
    const double span = high - low;
    // Screen y grows downwards, so low sits on the bottom edge; an empty range puts every value
    // there instead of dividing by zero.
    return plot.bottom() - (span > 0 ? (value - low) / span : 0) * plot.height();
}

int Layout::indexAt(double x) const
{
    if (centres.isEmpty() || x < plot.left() || x > plot.right())
        return -1;
    const double band = plot.width() / double(centres.size());
    // The right edge itself counts as inside: with 5 bands it computes 5, which is clamped to 4.
    return std::clamp(int((x - plot.left()) / band), 0, int(centres.size()) - 1);
}

QList<double> niceTicks(double low, double high)
{
    if (high <= low)
        high = low + 1;
    // Aims at about four steps, then rounds up to a pleasant one. For 0 to 87, raw is 21.75 and
    // magnitude 10; 10 and 20 are too small, so the step is 25 and the ticks run 0, 25, 50, 75,
    // 100.
    const double raw = (high - low) / 4;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    double step = magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= raw)
            break;
    }
    // From the step at or below `low` to the first at or above `high`.
    QList<double> ticks;
    const double first = std::floor(low / step);
    // Each tick is multiplied out from its index, so rounding errors do not add up. The tolerance
    // avoids an extra tick when the last one falls a hair short of high, and turns a near-zero
    // value into plain 0.
    for (int i = 0; ticks.size() < 2 || ticks.last() < high - step * 1e-9; ++i) {
        const double v = (first + i) * step;
        ticks.append(std::abs(v) < step * 1e-9 ? 0 : v);
    }
    return ticks;
}

QString tickText(double value)
{
    // Only whole thousands are shortened: 2000 becomes "2k", 1500 stays "1500".
    if (std::abs(value) >= 1000 && std::fmod(value, 1000) == 0)
        return QString::number(value / 1000, 'g', 6) + QLatin1Char('k');
    return QString::number(value, 'g', 6);
}

Layout layout(const QVariantMap& chart, const QSizeF& size)
{
    Layout out;
    const QVariantList series = chart.value(QStringLiteral("series")).toList();
    const QVariantList rows = chart.value(QStringLiteral("rows")).toList();
    const QString xKey = chart.value(QStringLiteral("xKey")).toString();
    const QString type = chart.value(QStringLiteral("type")).toString();
    out.legend = series.size() > 1;
    out.plot = QRectF(kAxisWidth, 8, std::max(0.0, size.width() - kAxisWidth - 8),
                      std::max(0.0, size.height() - 8 - kAxisHeight));

    // Starting both at zero keeps zero in the range, which the bars need as their baseline. A
    // missing value also reads as 0.
    double low = 0;
    double high = 0;
    for (const QVariant& r : rows) {
        const QVariantMap row = r.toMap();
        out.categories.append(row.value(xKey).toString());
        for (const QVariant& s : series) {
            const double v = row.value(s.toMap().value(QStringLiteral("key")).toString()).toDouble();
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    out.ticks = niceTicks(low, high);
    out.low = out.ticks.first();
    out.high = out.ticks.last();

    const int n = int(rows.size());
    const double band = n > 0 ? out.plot.width() / n : 0;
    for (int i = 0; i < n; ++i)
        out.centres.append(out.plot.left() + band * (i + 0.5));

    if (type == QLatin1String("bar")) {
        const int count = std::max(1, int(series.size()));
        // Bars share 80% of the band. With a band of 100 and 3 series, two gaps of 4 leave 72, so
        // 24 each unless kMaxBarWidth is lower; total is taken after that cap, so the group stays
        // centred.
        const double group = band * 0.8;
        const double gap = count > 1 ? 4 : 0;
        const double width = std::min(kMaxBarWidth, std::max(1.0, (group - gap * (count - 1)) / count));
        const double total = width * count + gap * (count - 1);
        for (int i = 0; i < n; ++i) {
            const QVariantMap row = rows.at(i).toMap();
            for (int s = 0; s < series.size(); ++s) {
                const double v = row.value(series.at(s).toMap().value(QStringLiteral("key")).toString()).toDouble();
                const double x = out.centres.at(i) - total / 2 + s * (width + gap);
                // One end is always the zero line: a positive bar rises from it and a negative one
                // hangs below, so the height is never negative.
                const double top = out.yFor(std::max(v, 0.0));
                const double bottom = out.yFor(std::min(v, 0.0));
                out.bars.append({s, i, QRectF(x, top, width, bottom - top)});
            }
        }
        return out;
    }
    for (const QVariant& s : series) {
        const QString key = s.toMap().value(QStringLiteral("key")).toString();
        QList<QPointF> line;
        for (int i = 0; i < n; ++i)
            line.append(QPointF(out.centres.at(i), out.yFor(rows.at(i).toMap().value(key).toDouble())));
        out.points.append(line);
    }
    return out;
}

namespace {

double sign(double v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The tangent at the middle of three points (Steffen's method, as in monotone-x curves).
double slope3(QPointF a, QPointF b, QPointF c)
{
    const double h0 = b.x() - a.x();
    const double h1 = c.x() - b.x();
    const double s0 = h0 != 0 ? (b.y() - a.y()) / h0 : 0;
    const double s1 = h1 != 0 ? (c.y() - b.y()) / h1 : 0;
    const double p = h0 + h1 != 0 ? (s0 * h1 + s1 * h0) / (h0 + h1) : 0;
    // Slopes of opposite sign cancel to 0, so the curve is flat at a peak or dip and does not pass
    // it. With equal spacing, slopes 1 and 3 give p = 2, a minimum of 1 and a tangent of 2.
    const double t = (sign(s0) + sign(s1)) * std::min({std::abs(s0), std::abs(s1), 0.5 * std::abs(p)});
    return std::isfinite(t) ? t : 0;
}

// The tangent at an end, from the one next to it.
double slope2(QPointF a, QPointF b, double t)
{
    const double h = b.x() - a.x();
    // If the neighbour's tangent equals the straight slope s, this gives (3s - s) / 2 = s. Passing
    // the points in reverse, as for the last end, flips both differences and leaves the ratio
    // unchanged.
    return h != 0 ? (3 * (b.y() - a.y()) / h - t) / 2 : t;
}

} // namespace

QPainterPath monotonePath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    if (points.size() == 1)
        return path;
    if (points.size() == 2) {
        path.lineTo(points.at(1));
        return path;
    }
    QList<double> tangents(points.size());
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        tangents[i] = slope3(points.at(i - 1), points.at(i), points.at(i + 1));
    tangents[0] = slope2(points.at(0), points.at(1), tangents.at(1));
    const qsizetype last = points.size() - 1;
    tangents[last] = slope2(points.at(last), points.at(last - 1), tangents.at(last - 1));
    for (qsizetype i = 0; i < last; ++i) {
        const QPointF a = points.at(i);
        const QPointF b = points.at(i + 1);
        // Control points a third of the way in from each end, moved along the tangents, make the
        // Bézier segment leave and arrive with exactly those slopes, so neighbouring segments meet
        // without a corner.
        const double dx = (b.x() - a.x()) / 3;
        path.cubicTo(a.x() + dx, a.y() + dx * tangents.at(i), b.x() - dx, b.y() - dx * tangents.at(i + 1), b.x(),
                     b.y());
    }
    return path;
}

} // namespace tolvin::chart
