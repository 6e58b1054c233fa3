/*
 * Reduces a mouse event type to a few drawing values and paints from them. The static look() is
 * the single mapping: paint() draws with its result and drawsSameAs() compares it, so different
 * events with equal looks count as the same picture. A new input to the drawing must also enter
 * that comparison, or a changed picture would pass for the old one.
 */
#include "ui/overlays/MousePointerView.h"

#include "platform/desktop/SettingsStore.h"
#include "ui/overlays/OverlayColors.h"

#include <QPainter>

namespace qv::ui {

using namespace OverlayColors;

MousePointerView::MousePointerView(std::optional<MouseEventType> event)
    : MousePointerView(event, platform::SettingsStore::shared().boolValue("showMouse", true))
{
}

MousePointerView::MousePointerView(std::optional<MouseEventType> event, bool showMouse)
    : m_event(event)
    , m_showMouse(showMouse)
{
}

MousePointerView::Look MousePointerView::look(std::optional<MouseEventType> event)
{
    const QColor clear = Qt::transparent;
    if (!event)
        return { Qt::black, gray(), 0.3, false };
    switch (*event) {
    case MouseEventType::leftMouseDown:
    case MouseEventType::leftMouseDragged:
        return { clear, blue(), 0.8, true };
    case MouseEventType::rightMouseDown:
    case MouseEventType::rightMouseDragged:
        return { clear, purple(), 0.8, true };
    case MouseEventType::otherMouseDown:
    case MouseEventType::otherMouseDragged:
        return { clear, orange(), 0.8, true };
    case MouseEventType::leftMouseUp:
    case MouseEventType::rightMouseUp:
    case MouseEventType::mouseMoved:
    case MouseEventType::otherMouseUp:
        return { Qt::black, gray(), 0.3, false };
    case MouseEventType::scrollWheel:
        break;
    }
    // Scrolling keeps the gray middle ring but, with a clear stroke colour, gets no outer ring.
    return { clear, gray(), 0.3, false };
}

bool MousePointerView::drawsSameAs(const OverlayView& other) const
{
    const auto* view = dynamic_cast<const MousePointerView*>(&other);
    // A press and a drag of the same button compare equal here; the setting counts too, as it
    // decides the dot.
    return view && look(m_event) == look(view->m_event) && m_showMouse == view->m_showMouse;
}

void MousePointerView::paint(QPainter& painter, const QRectF& bounds, double) const
{
    const Look l = look(m_event);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Each ring is the largest circle in the bounds after an inset, stroked on its outline.
    auto ring = [&](double inset, double width, const QColor& color) {
        // In bounds of 48 x 48, inset 4 gives a side of 40, and the 4 wide stroke covers radii 18
        // to 22; inset 8 covers 14 to 18, so the two rings touch.
        const double side = std::min(bounds.width(), bounds.height()) - 2 * inset;
        if (side <= 0 || color.alpha() == 0)
            return;
        painter.setPen(QPen(color, width));
        painter.drawEllipse(
            QRectF(0, 0, side, side).translated(bounds.center() - QPointF(side / 2, side / 2)));
    };
    ring(4, 4, withOpacity(l.strokeColor, 0.3));
    ring(8, 4, withOpacity(l.color, l.opacity));
    // Zero opacity makes ring() return early, so the thin ring appears only while a button is
    // held.
    ring(10, 1, withOpacity(gray(), l.isMouseDown ? 0.3 : 0.0));
    if (!m_showMouse) {
        // Without this the last ring's pen would outline the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(l.color, l.opacity));
        painter.drawEllipse(bounds.center(), 4.0, 4.0);
    }
}

} // namespace qv::ui
