#pragma once
// The pointer highlight: three concentric rings whose look tells whether, and which, button is
// held, and a centre dot when the "showMouse" setting is off. Drawn from its inputs alone; the
// host builds a new one for every event.
// Thread: main.

#include "recording/MouseEventType.h"
#include "ui/overlays/OverlayView.h"

#include <QColor>

#include <optional>

namespace qv::ui {

class MousePointerView : public OverlayView {
public:
    // What the rings take from the event.
    struct Look {
        QColor strokeColor; // the outer ring, drawn at 0.3
        QColor color; // the middle ring and the dot
        double opacity = 0.3;
        bool isMouseDown = false;
        bool operator==(const Look&) const = default;
    };

    explicit MousePointerView(std::optional<MouseEventType> event = std::nullopt);
    // The setting "showMouse" is read when the view is built (default true).
    MousePointerView(std::optional<MouseEventType> event, bool showMouse);

    static Look look(std::optional<MouseEventType> event);
    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;
    bool drawsSameAs(const OverlayView& other) const override;

private:
    std::optional<MouseEventType> m_event;
    bool m_showMouse = true;
};

} // namespace qv::ui
