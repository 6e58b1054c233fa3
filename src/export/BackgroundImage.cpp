/*
 * Paints an opaque canvas from background settings, at the render size cut to whole pixels.
 * create() picks the gradient or the flat fill and falls back to black when the type's data is
 * absent. Both ways of painting end in RGB32, so translucent colours are blended over black here
 * and not left to the drawing code. canvas() puts a cache of one picture in front of create(); the
 * static functions keep no state.
 */
#include "export/BackgroundImage.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace qv {

namespace {

// Fractions are cut, so 1919.7 gives 1919. Non-finite sizes and those below 1 give 0, which
// callers must handle; the cap keeps the conversion to int in range.
int wholePixels(double value)
{
    if (!std::isfinite(value) || value < 1)
        return 0;
    return static_cast<int>(std::min(value, 32768.0));
}

QColor colourOf(const CodableColor& c)
{
    QColor colour;
    colour.setRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
    return colour;
}

// Each side is at least 1 pixel, so an empty size asks for a 1 × 1 picture.
QImage filled(platform::Size size, const QColor& colour)
{
    QImage image(std::max(1, wholePixels(size.width)), std::max(1, wholePixels(size.height)),
        QImage::Format_RGB32);
    // A translucent colour lies over black, as the canvas has nothing else beneath it.
    QColor over = colour;
    const double a = colour.alphaF();
    over.setRgbF(colour.redF() * a, colour.greenF() * a, colour.blueF() * a, 1);
    image.fill(over);
    return image;
}

} // namespace

QImage BackgroundImage::black(platform::Size size)
{
    return filled(size, Qt::black);
}

QImage BackgroundImage::createGradient(const GradientSettings& gradient, platform::Size size)
{
    const int W = wholePixels(size.width), H = wholePixels(size.height);
    if (gradient.colors.empty() || W < 1 || H < 1)
        return black(size);
    // The angle as the trimmer's swatches and inspector show it on screen: 0 points up from the
    // first colour, growing clockwise. Rows of the picture run downwards.
    const double theta = gradient.angle * std::numbers::pi / 180;
    // Half the diagonal, laid off both ways from the centre. At 1920 × 1080 and angle 90 it is
    // about 1101.5, so the ramp runs from x = -141.5 to x = 2061.5.
    const double L = std::sqrt(double(W) * W + double(H) * H) / 2;
    const double dx = std::sin(theta);
    const double dy = -std::cos(theta);
    const QPointF start(W / 2.0 - L * dx, H / 2.0 - L * dy);
    const QPointF end(W / 2.0 + L * dx, H / 2.0 + L * dy);
    QLinearGradient ramp(start, end);
    const auto& colours = gradient.colors;
    // One colour needs its own branch, as the spacing below would divide by 0. Three colours land
    // at 0, 0.5 and 1.
    if (colours.size() == 1) {
        ramp.setColorAt(0, colourOf(colours[0]));
        ramp.setColorAt(1, colourOf(colours[0]));
    } else {
        for (std::size_t i = 0; i < colours.size(); ++i)
            ramp.setColorAt(double(i) / double(colours.size() - 1), colourOf(colours[i]));
    }
    ramp.setSpread(QGradient::PadSpread);
    QImage image(W, H, QImage::Format_RGB32);
    // The painter blends translucent stops with what is already there, so the pixels must be set
    // first.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, W, H), ramp);
    return image;
}

QImage BackgroundImage::create(const BackgroundSettings& settings, platform::Size renderSize)
{
    switch (settings.type) {
    case StudioBackgroundType::gradient:
        return settings.gradient ? createGradient(*settings.gradient, renderSize)
                                 : black(renderSize);
    case StudioBackgroundType::solidColor:
        return settings.color ? filled(renderSize, colourOf(*settings.color)) : black(renderSize);
    case StudioBackgroundType::image:
        break;
    }
    return black(renderSize);
}

std::shared_ptr<const QImage> BackgroundImage::canvas(
    const BackgroundSettings& settings, platform::Size renderSize)
{
    if (m_image && m_settings && m_size == renderSize && m_settings->type == settings.type) {
        if (settings.type == StudioBackgroundType::gradient && m_settings->gradient
            && settings.gradient && m_settings->gradient->angle == settings.gradient->angle
            && m_settings->gradient->colors.size() == settings.gradient->colors.size())
            return m_image;
        if (settings.type == StudioBackgroundType::solidColor)
            return m_image;
    }
    // A new picture is made instead of repainting the old one, so a holder of the earlier pointer
    // keeps it unchanged.
    m_image = std::make_shared<const QImage>(create(settings, renderSize));
    m_size = renderSize;
    m_settings = settings;
    return m_image;
}

} // namespace qv
