#pragma once
// The one place where the toolkit's logical units meet the X server's pixels. Qt places windows,
// widgets and screens in logical units (a pixel times the desktop's scale, 2 under
// `Xft.dpi: 192`); everything handed to X or read from it (shapes, input regions, direct window
// moves, the pointer, capture rectangles, screen and window geometry) is pixels. Qt keeps each
// screen's top-left corner the same in both and scales from there, so a global point maps
// through the screen that holds it. Thread: main (reads the application's screens).

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

class QScreen;

namespace qv::ui::DevicePixels {

// The scale of the screen that holds the logical point `logical` (the primary's off screen).
double scaleAt(const QPoint& logical);
// The screen whose pixel frame holds `pixels`, else the nearest one; null without screens.
QScreen* screenAtPixel(const QPoint& pixels);
// A screen's frame in the server's pixels.
QRect pixelFrameOf(const QScreen& screen);
// The scale of the screen whose pixels hold `pixels`, else of the nearest one; 1 without screens.
double scaleAtPixel(const QPoint& pixels);
// The frame of the primary screen in the server's pixels; empty without screens.
QRect primaryPixelFrame();
// The whole desktop (every screen's frame together) in the server's pixels.
QRect desktopPixelFrame();

// A global logical point or rectangle in the server's pixels, through the screen that holds it
// (a rectangle through the screen that holds its top-left corner).
QPoint toPixels(const QPointF& logical);
QRect toPixels(const QRectF& logical);
// A global pixel point or rectangle in logical units, through the screen whose pixels hold it.
QPointF toLogical(const QPointF& pixels);
QRectF toLogical(const QRectF& pixels);

// A length or rectangle local to a window (its own coordinates) at the window's `scale`, in
// pixels: rounded outwards, so a region never loses a pixel the window draws.
QRect localToPixels(const QRectF& logical, double scale);
QSize localToPixels(const QSizeF& logical, double scale);

} // namespace qv::ui::DevicePixels
