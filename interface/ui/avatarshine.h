#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The light band that sweeps across the golden avatar's body, painted inside the body's outline.
// A painted item, not a second path of the body's shape: a shape redraws through a polish pass,
// which has the window draw two frames for each step of the sweep instead of one. Drawn in the
// avatar's own 48 × 48 units; at rest (`position` -26 or less) it paints nothing.
class AvatarShine : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // Where the band starts, in the avatar's units: from -26 (off the body) to 76 (past it).
    Q_PROPERTY(qreal position READ position WRITE setPosition NOTIFY positionChanged)
    // The body's outline as SVG path data, which the avatar's shape draws too.
    Q_PROPERTY(QString outline READ outline CONSTANT)

public:
    explicit AvatarShine(QQuickItem* parent = nullptr);

    [[nodiscard]] qreal position() const { return m_position; }
    void setPosition(qreal position);
    [[nodiscard]] static QString outline();

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void positionChanged();

private:
    qreal m_position = -26;
};

} // namespace tolvin
