#pragma once
// A small premultiplied picture in floats (0...1), with its place: pixel (0, 0) lies at
// (originX, originY) of the pixel space it is drawn in. A cursor sprite keeps its tip at (0, 0)
// of that space, so drawing it at a pixel puts the tip there. One channel means black with
// that alpha (a shadow); four are red, green, blue and alpha.
//
// The kernels (sub-pixel move, Gaussian blur, directional blur, shadow, source-over) work on
// these few thousand pixels, never on a frame: a convolution is one pass over the whole buffer
// adding every tap in SSE registers, the directional blur a running sum between two shears.
// A plain value: any thread.

#include <QImage>
#include <QPoint>

#include <span>
#include <vector>

namespace qv {

class SpriteBuffer {
public:
    // One term of a convolution: out(x, y) += weight · in(x − dx, y − dy).
    struct Tap {
        int dx = 0, dy = 0;
        float weight = 0;
    };

    SpriteBuffer() = default;
    SpriteBuffer(int width, int height, int channels, int originX = 0, int originY = 0);

    // Any format; the picture's pixel (0, 0) goes to (originX, originY).
    static SpriteBuffer fromImage(const QImage& image, int originX = 0, int originY = 0);
    // ARGB32_Premultiplied of the buffer's size (its place is not kept).
    QImage toImage() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    int originX() const { return m_originX; }
    int originY() const { return m_originY; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    // Channel `c` of pixel (x, y), buffer coordinates; alpha is channel 0 of a shadow.
    float at(int x, int y, int c) const
    {
        return m_pixels[static_cast<std::size_t>((y * m_width + x) * m_channels + c)];
    }
    float alphaAt(int x, int y) const { return at(x, y, m_channels - 1); }

    // Moved by (dx, dy) pixels: whole pixels move the place, the fraction is a bilinear move.
    // Empty for a move that is no finite number or beyond a million pixels.
    SpriteBuffer shifted(double dx, double dy) const;
    // Moved by (dx, dy) and blurred by a Gaussian with standard deviation `sigma` pixels (none
    // below 0.05), in the same two passes. Blurs reach at most 256 pixels.
    SpriteBuffer gaussianBlurred(double sigma, double dx = 0, double dy = 0) const;
    // Moved by (dx, dy) and smeared evenly along the direction `angle` (radians, y downward)
    // over ±`radius` pixels: a box one pixel wide across the direction, ends weighted by the
    // share of a pixel they cover.
    SpriteBuffer directionalBlurred(
        double radius, double angle, double dx = 0, double dy = 0) const;
    // Black, with this picture's alpha times `opacity`: one channel.
    SpriteBuffer shadow(double opacity) const;
    // `top` drawn over `bottom` (source over), covering both.
    static SpriteBuffer over(const SpriteBuffer& top, const SpriteBuffer& bottom);
    // The weighted sum of the picture moved by each tap.
    SpriteBuffer convolved(std::span<const Tap> taps) const;

    // Source over into `target` with this buffer's place moved by `offset`, clipped to the
    // target. ARGB32_Premultiplied and RGB32 targets are blended here; others through QPainter.
    void blendInto(QImage& target, QPoint offset = {}) const;

private:
    SpriteBuffer transposed() const;
    // The smear along x with `slope` rows per column and a half extent of `reach` columns,
    // moved by the fractions (fx, fy).
    template <int Channels>
    SpriteBuffer smearAlongX(double slope, double reach, double fx, double fy) const;

    int m_width = 0, m_height = 0, m_channels = 4;
    int m_originX = 0, m_originY = 0;
    std::vector<float> m_pixels;
};

} // namespace qv
