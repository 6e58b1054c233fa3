#pragma once
// The magnifier's picture: the area around the pointer drawn at three times its size with hard
// pixel edges, centred, inside a thin blue frame that follows the view's bounds.
// Thread: main.

#include "recording/MouseEventType.h"
#include "ui/overlays/OverlayView.h"

#include <QImage>

namespace qv::ui {

class ScreenMagnifierView : public OverlayView {
public:
    static constexpr double kMagnification = 3.0;

    // `screenshot` is in points (one pixel a point); the event is kept but not drawn.
    ScreenMagnifierView(QImage screenshot, MouseEventType event);

    const QImage& screenshot() const { return m_screenshot; }
    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;

private:
    QImage m_screenshot;
    MouseEventType m_event;
};

} // namespace qv::ui
