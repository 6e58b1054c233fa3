#pragma once
// The drawn cursor that stands in for the hidden system cursor: a glowing circle, an arrow or a
// pointer at a chosen size, coloured by the held button, in a square of twice that size. Only a
// change of isAnimating to true on a view already shown would give a scale pulse; the pointer
// window builds a new view for every event, which starts at scale 1.0 whatever it is given, so
// the view always draws at 1.0. Thread: main.

#include "model/CursorStyle.h"
#include "recording/MouseEventType.h"
#include "ui/overlays/OverlayView.h"

#include <QColor>

#include <optional>

namespace qv::ui {

class CustomCursorView : public OverlayView {
public:
    CustomCursorView(std::optional<MouseEventType> event, CursorStyle style, double size,
        bool isAnimating = false, bool enableScaleAnimation = true);
    // As above with the setting "showMouse" given instead of read.
    CustomCursorView(std::optional<MouseEventType> event, CursorStyle style, double size,
        bool isAnimating, bool enableScaleAnimation, bool showMouse);

    static QColor cursorColor(std::optional<MouseEventType> event);
    static bool isMouseDown(std::optional<MouseEventType> event);
    // The fill's opacity of the style for this event.
    double fillOpacity() const;

    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;
    bool drawsSameAs(const OverlayView& other) const override;

private:
    void paintCircle(QPainter& painter, const QPointF& centre) const;
    void paintShape(QPainter& painter, const QPointF& centre) const;

    std::optional<MouseEventType> m_event;
    CursorStyle m_style;
    double m_size;
    bool m_showMouse;
};

} // namespace qv::ui
