#pragma once
// The soft shadow a floating window's shape casts into transparent margins around it, under a
// compositing manager: black at 0.3, radius 10, 5 points down, reaching 15 past the shape. A
// window that draws its own shadow, or none around a rounded or translucent shape, asks the
// compositing manager for none of its own (refuseCompositorShadow): that one is a rectangle
// around the whole window, margins included.
// Thread: main.

#include "ui/style/ShadowSprite.h"

#include <QMargins>
#include <QRect>

class QPainter;
class QWidget;

namespace qv::ui {

class WindowShadow {
public:
    // Whether windows here can cast it: a compositing manager runs on the X server, to blend
    // their translucent margins (without one they would show black).
    static bool available();
    // What the shadow takes around the shape in its window.
    static QMargins margins();
    // From its next show on, `window` asks a compositing manager for no shadow of its own, each
    // time it shows (platform::refuseCompositorShadow).
    static void refuseCompositorShadow(QWidget& window);
    // Clears the whole window (`window`) and draws the shadow of the rounded `shape` in it.
    void paint(QPainter& painter, const QRect& window, const QRect& shape, double cornerRadius);

    // Whether the window that owns this shadow casts it now, and the margins that takes there
    // (none while it does not).
    bool isCast() const { return m_cast; }
    QMargins castMargins() const { return m_cast ? margins() : QMargins(); }
    // Turns casting on or off and answers where the window (now at `geometry`) must lie so
    // that its shape stays where it is on screen.
    QRect setCast(bool cast, const QRect& geometry);

private:
    ShadowSprite m_sprite;
    bool m_cast = false;
};

} // namespace qv::ui
