/*
 * Paints a chart payload as bars, lines or areas, and answers from the same payload what the QML
 * around it asks: which category lies under the pointer, what a tooltip shows, what the legend
 * lists. The payload is a plain map read by its keys, and no geometry is stored: paint(),
 * indexAt() and centreOf() each compute the layout anew from m_chart and the current size, so
 * picture and hit test agree after a resize. Property changes reach the screen through the signal
 * connections made in the constructor, except the payload's own, which setChart() handles.
 */
#include "chartitem.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace tolvin {

ChartItem::ChartItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // tickColor, gridColor, dark and highlighted are MEMBER properties: no setter runs when QML
    // writes them, so their signals are the one place to ask for a repaint.
    connect(this, &ChartItem::colorsChanged, this, [this] { update(); });
    // legend() holds palette colours chosen by m_dark, so a change of theme changes it even when
    // the chart stays.
    connect(this, &ChartItem::colorsChanged, this, &ChartItem::legendChanged);
    connect(this, &ChartItem::chartChanged, this, &ChartItem::legendChanged);
    connect(this, &ChartItem::highlightedChanged, this, [this] { update(); });
}

void ChartItem::setChart(const QVariantMap& chart)
{
    if (chart == m_chart)
        return;
    m_chart = chart;
    Q_EMIT chartChanged();
    update();
}

QVariantList ChartItem::legend() const
{
    const QVariantList series = m_chart.value(QStringLiteral("series")).toList();
    QVariantList out;
    if (series.size() < 2)
        return out;
    // Colours go by position in the series list, here as in details(); skipping a series in one of
    // them would make legend and tooltip disagree.
    for (int i = 0; i < series.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("name"), series.at(i).toMap().value(QStringLiteral("name"))},
                               {QStringLiteral("color"), chart::seriesColor(i, m_dark)}});
    return out;
}

QString ChartItem::textAlternative() const
{
    const QString type = m_chart.value(QStringLiteral("type")).toString();
    // Any type but line and area, a missing one included, is announced as bars.
    const QString kind = type == QLatin1String("line")   ? QStringLiteral("Gráfico de líneas")
                         : type == QLatin1String("area") ? QStringLiteral("Gráfico de área")
                                                         : QStringLiteral("Gráfico de barras");
    const QString title = m_chart.value(QStringLiteral("title")).toString().trimmed();
    QStringList sentences{title.isEmpty() ? kind : kind + QStringLiteral(": ") + title};
    const QVariantList rows = m_chart.value(QStringLiteral("rows")).toList();
    const QString xKey = m_chart.value(QStringLiteral("xKey")).toString();
    for (const QVariant& entry : m_chart.value(QStringLiteral("series")).toList()) {
        const QVariantMap series = entry.toMap();
        const QString key = series.value(QStringLiteral("key")).toString();
        QStringList values;
        for (const QVariant& row : rows) {
            const QVariantMap cells = row.toMap();
            // With xKey "mes", rows Ene 5 and Feb 7 and a series named Total, the values are "Ene
            // 5" and "Feb 7" and the sentence "Total: Ene 5, Feb 7".
            values.append(cells.value(xKey).toString() + QLatin1Char(' ') + cells.value(key).toString());
        }
        sentences.append(series.value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                         + values.join(QStringLiteral(", ")));
    }
    return sentences.join(QStringLiteral(". ")) + QLatin1Char('.');
}

int ChartItem::indexAt(qreal x) const
{
    return chart::layout(m_chart, size()).indexAt(x);
}

qreal ChartItem::centreOf(int index) const
{
    const chart::Layout layout = chart::layout(m_chart, size());
    return index >= 0 && index < layout.centres.size() ? layout.centres.at(index) : 0;
}

QVariantMap ChartItem::details(int index) const
{
    // `index` counts rows, and a category is taken to stand at the same position as its row.
    const QVariantList rows = m_chart.value(QStringLiteral("rows")).toList();
    if (index < 0 || index >= rows.size())
        return {};
    const QVariantMap row = rows.at(index).toMap();
    QVariantList lines;
    const QVariantList series = m_chart.value(QStringLiteral("series")).toList();
    for (int i = 0; i < series.size(); ++i) {
        const QVariantMap s = series.at(i).toMap();
        lines.append(
            QVariantMap{{QStringLiteral("name"), s.value(QStringLiteral("name"))},
                        {QStringLiteral("value"), row.value(s.value(QStringLiteral("key")).toString()).toString()},
                        {QStringLiteral("color"), chart::seriesColor(i, m_dark)}});
    }
    return {{QStringLiteral("label"), row.value(m_chart.value(QStringLiteral("xKey")).toString()).toString()},
            {QStringLiteral("lines"), lines}};
}

void ChartItem::paint(QPainter* painter)
{
    if (m_chart.isEmpty())
        return;
    const chart::Layout layout = chart::layout(m_chart, size());
    painter->setRenderHint(QPainter::Antialiasing);
    QFont ticks = painter->font();
    ticks.setPixelSize(10);
    painter->setFont(ticks);

    // Dashed horizontal grid and the vertical axis' values.
    QColor grid = m_gridColor;
    grid.setAlphaF(0.25);
    QPen dashed(grid, 1);
    dashed.setDashPattern({3, 3});
    for (const double tick : layout.ticks) {
        const double y = layout.yFor(tick);
        // Set again on each turn because the text needs its own pen; the category labels below
        // draw with the pen the last turn leaves.
        painter->setPen(dashed);
        painter->drawLine(QPointF(layout.plot.left(), y), QPointF(layout.plot.right(), y));
        painter->setPen(m_tickColor);
        painter->drawText(QRectF(0, y - 7, chart::kAxisWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                          chart::tickText(tick));
    }
    // The horizontal axis' labels, skipping some when they would crowd.
    const int n = int(layout.categories.size());
    const double band = n > 0 ? layout.plot.width() / n : 0;
    // Each label gets at least 48 pixels. A plot 300 wide with 12 categories has bands of 25, 48 /
    // 25 rounds up to 2, and every second label is drawn in a box 50 wide.
    const int every = band > 0 ? std::max(1, int(std::ceil(48 / band))) : 1;
    for (int i = 0; i < n; i += every)
        painter->drawText(QRectF(layout.centres.at(i) - band * every / 2, layout.plot.bottom() + 4, band * every,
                                 chart::kAxisHeight - 6),
                          Qt::AlignHCenter | Qt::AlignTop, layout.categories.at(i));

    // Checked against n because the index can outlive a chart with more categories.
    if (m_highlighted >= 0 && m_highlighted < n) {
        QColor shade = m_gridColor;
        shade.setAlphaF(0.08);
        painter->fillRect(
            QRectF(layout.plot.left() + band * m_highlighted, layout.plot.top(), band, layout.plot.height()), shade);
    }

    const QString type = m_chart.value(QStringLiteral("type")).toString();
    painter->setPen(Qt::NoPen);
    for (const chart::Bar& bar : layout.bars) {
        // Rounded top corners only.
        QPainterPath shape;
        const QRectF r = bar.rect;
        // Never more than half the shorter side, or the corners would run past the bar's own
        // edges: a bar 36 wide and 4 high gets 2 instead of 3.
        const double radius = std::min(chart::kBarRadius, std::min(r.width(), r.height()) / 2);
        shape.moveTo(r.left(), r.bottom());
        shape.lineTo(r.left(), r.top() + radius);
        shape.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        shape.lineTo(r.right() - radius, r.top());
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        shape.lineTo(r.right(), r.bottom());
        shape.closeSubpath();
        painter->fillPath(shape, chart::seriesColor(bar.series, m_dark));
    }
    // Every area first, each in its own colour fading towards the base, and every line over them:
    // where areas overlap, both colours and both lines still read.
    if (type == QLatin1String("area")) {
        // Areas close at zero when the axis goes below it, at the axis' lowest value otherwise:
        // low -10 gives 0, low 20 gives 20.
        const double base = layout.yFor(std::max(layout.low, 0.0));
        for (int s = 0; s < layout.points.size(); ++s) {
            const QList<QPointF>& points = layout.points.at(s);
            if (points.isEmpty())
                continue;
            QPainterPath fill = chart::monotonePath(points);
            fill.lineTo(points.last().x(), base);
            fill.lineTo(points.first().x(), base);
            fill.closeSubpath();
            QColor strong = chart::seriesColor(s, m_dark);
            QColor faint = strong;
            strong.setAlphaF(m_dark ? 0.30 : 0.22);
            faint.setAlphaF(0.02);
            // The fade spans from the top of the plot, not of the curve, so equal heights are
            // equally strong in each series; below the base the faint colour goes on.
            QLinearGradient fade(0, layout.plot.top(), 0, base);
            fade.setColorAt(0, strong);
            fade.setColorAt(1, faint);
            painter->fillPath(fill, fade);
        }
    }
    for (int s = 0; s < layout.points.size(); ++s) {
        const QList<QPointF>& points = layout.points.at(s);
        const QColor colour = chart::seriesColor(s, m_dark);
        const QPainterPath curve = chart::monotonePath(points);
        // The dots of the turn before leave a filled brush, which would fill the curve too.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(colour, 2));
        painter->drawPath(curve);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        for (const QPointF& p : points)
            painter->drawEllipse(p, chart::kDotRadius, chart::kDotRadius);
    }
}

} // namespace tolvin
