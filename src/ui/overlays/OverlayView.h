#pragma once
// What an overlay window shows: a picture drawn from its inputs at a time since it was put on
// screen, so animations are plain functions of that time. The window asks again while
// isAnimatingAt() is true.
// Thread: main.

#include <QRectF>

class QPainter;

namespace qv::ui {

class OverlayView {
public:
    virtual ~OverlayView() = default;
    virtual void paint(QPainter& painter, const QRectF& bounds, double seconds) const = 0;
    virtual bool isAnimatingAt(double seconds) const
    {
        (void)seconds;
        return false;
    }
    // True when this view draws, at every time, exactly what `other` draws: the window then
    // keeps the picture and shape it has. Views that cannot tell say false.
    virtual bool drawsSameAs(const OverlayView& other) const
    {
        (void)other;
        return false;
    }
    // True when a paint in `bounds` leaves every pixel opaque: the window's shape is then its
    // whole square, known without reading the picture. Views that cannot tell say false.
    virtual bool isOpaqueIn(const QSizeF& bounds) const
    {
        (void)bounds;
        return false;
    }
};

} // namespace qv::ui
