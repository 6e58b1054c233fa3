#pragma once
// The magnifier's picture: the area around the pointer drawn at three times its size with hard
// pixel edges, centred, inside a thin frame in the standard blue that follows the view's bounds.
// Thread: main.

#include "recording/MouseEventType.h"
#include "ui/overlays/OverlayView.h"

#include <QColor>
#include <QImage>

#include <optional>

namespace qv::ui {

class ScreenMagnifierView : public OverlayView {
public:
    static constexpr double kMagnification = 3.0;
    static constexpr int kFrameWidth = 2;

    // `screenshot` shows at its size in points (its pixels over its device pixel ratio); the
    // event is kept but not drawn.
    ScreenMagnifierView(QImage screenshot, MouseEventType event);

    const QImage& screenshot() const { return m_screenshot; }
    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;
    // The same pixels beneath (a plain stretch of screen under a moving pointer) draw the same.
    bool drawsSameAs(const OverlayView& other) const override;
    // A whole picture of opaque pixels filling the view (not one reaching past the screen).
    bool isOpaqueIn(const QSizeF& bounds) const override;

    // `source` at kMagnification times its size, with hard pixel edges.
    static QImage magnified(const QImage& source);

private:
    // Into `to`, at least kMagnification times `source`'s size, from its top-left corner.
    static void magnifyInto(const QImage& source, QImage& to);
    static QImage* wholeImageOf(QPainter& painter, const QRectF& bounds);
    static void frame(QImage& image, const QColor& color, int width);

    QImage m_screenshot;
    mutable QImage m_magnified; // made at the first paint
    mutable bool m_framed = false;
    mutable std::optional<bool> m_opaque; // every screenshot pixel opaque, once asked
    MouseEventType m_event;
};

} // namespace qv::ui
