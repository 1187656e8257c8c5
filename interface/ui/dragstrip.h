#pragma once

#include <QPoint>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// A window drag region: pressing the primary button on the strip itself (not on a control placed on
// it, which takes the press first) and moving the pointer moves the window with the system's move;
// a double click toggles the maximized state. Where the window system cannot move the window itself,
// the strip moves it by following the pointer.
class DragStrip : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DragStrip(QQuickItem* parent = nullptr);

    static constexpr qreal kHeight = 36;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    enum class Drag { None, Pending, Manual };

    Drag m_drag = Drag::None;
    QPointF m_pressGlobal;
    QPoint m_windowAtPress;
};

} // namespace tolvin
