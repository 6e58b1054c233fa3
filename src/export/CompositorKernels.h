#pragma once
// The compositor's own pixel kernels on QImages (RGB32 frames, ARGB32 premultiplied tiles and
// sprites): coverage of rounded rectangles and circles with a one-pixel soft edge, rounded
// corners cut where only the four r × r corners are touched, and shadows as small sprites made
// once and laid into frames. Rectangles are output pixels with the origin at the top left.
// Pure functions and immutable values: any thread.

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <array>
#include <vector>

namespace qv {

struct CompositorKernels {
    // How much of the pixel whose centre is (x, y) lies inside the rounded rectangle
    // (0...1, about one pixel of soft edge).
    static float roundedRectCoverage(double x, double y, const QRectF& rect, double radius);
    // Inside the circle of `radius` about `center`: 1 within radius − 1, 0 beyond radius.
    static float circleCoverage(double x, double y, QPointF center, double radius);

    // The four r × r corner boxes of `rect` in `image` as they are before the picture is
    // drawn; `restoreOutside` then puts back what lies outside the rounded corners.
    struct CornerBackup {
        std::array<QRect, 4> boxes;
        std::array<QImage, 4> pixels;
    };
    static CornerBackup saveCorners(const QImage& image, const QRectF& rect, double radius);
    static void restoreOutside(
        QImage& image, const CornerBackup& backup, const QRectF& rect, double radius);

    // A premultiplied tile cut to a rounded rectangle or a circle (in the tile's pixels):
    // everything outside becomes transparent. The rounded cut touches the corners only.
    static void cutToRoundedRect(QImage& tile, const QRectF& rect, double radius);
    static void cutToCircle(QImage& tile, const QRectF& frame);

    // A shadow laid into frames: black with an alpha, in pieces placed in output pixels at
    // zoom 1 (the screen's shadow leaves out the inside of the screen, which covers it).
    struct Shadow {
        struct Piece {
            QImage image; // ARGB32 premultiplied
            QPoint position;
        };
        std::vector<Piece> pieces;
    };
    // The screen's shadow: a rounded rectangle blurred by a Gaussian of standard deviation
    // `blur` / 2, `offsetY` pixels lower, at `opacity`, nothing inside the rectangle itself.
    static Shadow screenShadow(const QRectF& frame, double radius, double opacity, double blur,
        double offsetY, QSize outputSize);
    // The camera's shadow: the rounded rectangle `drop` pixels lower, filled at `opacity` over
    // its own blur (standard deviation `blur` / 2) at the same opacity; one piece.
    static Shadow cameraShadow(
        const QRectF& frame, double radius, double opacity, double blur, double drop, bool circle);
};

} // namespace qv
