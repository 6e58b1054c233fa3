#pragma once
// Where the trimmer's preview puts things, in the preview's points: the canvas fitted to the
// output aspect, the standard layout (video, padding, corners, shadow scaled to a 1080-pixel
// output), the 9:16 stack (camera panel over screen panel, scaled to a 1920-pixel output), and
// the source point under a pointer on the zoomed picture.
// Pure: any thread.

#include "editing/OutputRatio.h"
#include "platform/core/Geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace qv::ui {

struct TrimmerSettings;

namespace previewGeometry {

// Width over height, the height taken as at least 1.
double aspectOf(platform::Size natural);
// The output's ratio, as the edited export takes it: 9:16 for the vertical stack (with or
// without its camera panel), else the chosen one.
OutputAspectRatio outputAspect(const TrimmerSettings& settings);
// The canvas aspect: the output's ratio, or the movie's for the original.
double targetAspect(const TrimmerSettings& settings, platform::Size natural);
// The largest rectangle of `aspect` that fits `area`, touching it on two sides.
QSizeF previewSize(QSizeF area, double aspect);

struct StandardLayout {
    double k = 1; // preview points per output pixel
    QRectF video; // the movie fitted into the canvas
    QRectF inner; // the movie inside its padding: the picture's drawn rectangle before zoom
    double radius = 0;
    double shadowOpacity = 0; // 0: no shadow
    double shadowRadius = 0;
    double shadowOffsetY = 0;
    bool drawBackground = false; // else plain black
};
StandardLayout standardLayout(
    QSizeF canvas, const TrimmerSettings& settings, platform::Size natural, bool backgroundEnabled);

struct VerticalLayout {
    double k = 1; // preview points per pixel of a 1920-pixel-high output
    double gap = 0;
    QRectF cameraPanel, cameraContent;
    QRectF screenPanel, screenContent;
    double radius = 0;
};
VerticalLayout verticalLayout(QSizeF canvas);

// The normalised source point (origin top left) under `at` on a picture drawn in `picture` and
// zoomed by `zoom` (in the picture's own coordinates), each coordinate limited to 0...1.
platform::Point sourcePointAt(QPointF at, const QRectF& picture, const QTransform& zoom);

} // namespace previewGeometry
} // namespace qv::ui
