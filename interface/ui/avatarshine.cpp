/*
 * Paints a slanted band of light inside a drop-shaped outline. Setting the position schedules a
 * repaint, and paint draws the band from it. The outline exists twice, as painter curves and as
 * SVG text, and both must describe the same shape.
 */
#include "avatarshine.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tolvin {

namespace {

// The band is 24 units wide: starting at -26 it ends at -2, left of the body, and 76 lies well
// past the right edge at 48.
constexpr qreal kRest = -26;
constexpr qreal kPast = 76;

// The outline below, as painter curves: a rounded drop, 48 units square.
QPainterPath bodyOutline()
{
    QPainterPath path(QPointF(24, 3.5));
    path.cubicTo(31.5, 3.5, 44.5, 19, 44.5, 30);
    path.cubicTo(44.5, 39.5, 35, 44.5, 24, 44.5);
    path.cubicTo(13, 44.5, 3.5, 39.5, 3.5, 30);
    path.cubicTo(3.5, 19, 16.5, 3.5, 24, 3.5);
    path.closeSubpath();
    return path;
}

} // namespace

AvatarShine::AvatarShine(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QString AvatarShine::outline()
{
    return QStringLiteral(
        "M24 3.5c7.5 0 20.5 15.5 20.5 26.5 0 9.5-9.5 14.5-20.5 14.5S3.5 39.5 3.5 30C3.5 19 16.5 3.5 24 "
        "3.5z");
}

void AvatarShine::setPosition(qreal position)
{
    if (qFuzzyCompare(position, m_position))
        return;
    // Looking at the old position too gives one last repaint when the band leaves the range, which
    // erases it.
    const bool wasShown = m_position > kRest && m_position < kPast;
    m_position = position;
    if (wasShown || (position > kRest && position < kPast))
        update();
    Q_EMIT positionChanged();
}

void AvatarShine::paint(QPainter* painter)
{
    if (m_position <= kRest || m_position >= kPast)
        return;
    static const QPainterPath body = bodyOutline();
    // A slanted band, light at its middle and clear at both edges.
    QLinearGradient band(m_position, -6, m_position + 24, -6 + 60 * 0.35);
    band.setColorAt(0.32, Qt::transparent);
    band.setColorAt(0.5, QColor::fromRgbF(1, 244.0 / 255, 210.0 / 255, 0.75));
    band.setColorAt(0.68, Qt::transparent);
    painter->setRenderHint(QPainter::Antialiasing);
    // Path and gradient are both in 48-unit coordinates, so this one scale fits them to the item's
    // size.
    painter->scale(width() / 48, height() / 48);
    painter->fillPath(body, band);
}

} // namespace tolvin
