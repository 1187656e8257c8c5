/*
 * Moves the window from a press on the strip. A press only arms the drag, enough pointer travel
 * asks the system to move the window, and a refusal switches to following the pointer. m_drag
 * carries that state between events.
 */
#include "dragstrip.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStyleHints>

namespace tolvin {

DragStrip::DragStrip(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitHeight(kHeight);
}

void DragStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !window()) {
        event->ignore();
        return;
    }
    // The move starts once the pointer travels, so that a double click still reaches us.
    m_drag = Drag::Pending;
    // Global coordinates are needed because the strip moves along with its window.
    m_pressGlobal = event->globalPosition();
    m_windowAtPress = window()->position();
    event->accept();
}

void DragStrip::mouseMoveEvent(QMouseEvent* event)
{
    QQuickWindow* win = window();
    if (!win || m_drag == Drag::None)
        return;
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    if (m_drag == Drag::Pending) {
        if (delta.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        if (win->startSystemMove()) {
            // The system now drives the move, so later move events must be ignored.
            m_drag = Drag::None;
            return;
        }
        m_drag = Drag::Manual;
    }
    // The offset is measured from the press, not from the last event, so rounding does not add up.
    win->setPosition(m_windowAtPress + delta.toPoint());
}

void DragStrip::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::None;
}

void DragStrip::mouseUngrabEvent()
{
    // A grab can be lost without a release, which would leave the drag armed.
    m_drag = Drag::None;
}

void DragStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    QQuickWindow* win = window();
    if (event->button() != Qt::LeftButton || !win) {
        event->ignore();
        return;
    }
    m_drag = Drag::None;
    if (win->windowStates() & Qt::WindowMaximized)
        win->showNormal();
    else
        win->showMaximized();
    event->accept();
}

} // namespace tolvin
