#pragma once
// What an overlay window shows: a picture drawn from its inputs at a time since it was put on
// screen, so animations are plain functions of that time. The window asks again while
// isAnimatingAt() is true, and whenever a view that animates on its own asks for it.
// Thread: main.

#include <QRectF>

#include <functional>
#include <utility>

class QPainter;

namespace qv::ui {

class OverlayView {
public:
    virtual ~OverlayView() = default;
    // A view whose look changes by itself (an animation it runs on its own clock) asks for a new
    // picture through this; the window showing it installs it.
    void setRedrawRequest(std::function<void()> request) { m_redrawRequest = std::move(request); }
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

protected:
    void requestRedraw() const
    {
        if (m_redrawRequest)
            m_redrawRequest();
    }

private:
    std::function<void()> m_redrawRequest;
};

} // namespace qv::ui
