#pragma once
// The soft shadow a floating window's shape casts into transparent margins around it, under a
// compositing manager: black at 0.3, radius 10, 5 points down, reaching 15 past the shape.
// Thread: main.

#include "ui/style/ShadowSprite.h"

#include <QMargins>
#include <QRect>

class QPainter;

namespace qv::ui {

class WindowShadow {
public:
    // Whether windows here can cast it: a compositing manager runs on the X server, to blend
    // their translucent margins (without one they would show black).
    static bool available();
    // What the shadow takes around the shape in its window.
    static QMargins margins();
    // Clears the whole window (`window`) and draws the shadow of the rounded `shape` in it.
    void paint(QPainter& painter, const QRect& window, const QRect& shape, double cornerRadius);

private:
    ShadowSprite m_sprite;
};

} // namespace qv::ui
