#include "ui/pickers/ThumbnailImage.h"

#include "platform/x11/Compositing.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/StreamConfiguration.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <chrono>
#include <thread>

namespace qv::ui {

namespace {

// How long a window gets to repaint into its new off-screen picture (on the thumbnail worker).
constexpr std::chrono::milliseconds kRepaintWait { 60 };

} // namespace

std::optional<QImage> ThumbnailImage::grab(
    const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration)
{
    platform::ScreenGrabber grabber(filter);
    auto frame = grabber.grab(configuration);
    // Without a compositing manager the window's own picture starts as a copy of the screen
    // and the window repaints into it on the Expose that the first grab asked for: a moment
    // later the picture shows the window alone, not what covered it.
    if (frame && filter.kind() == platform::ContentFilter::Kind::window
        && !platform::hasCompositingManager()) {
        std::this_thread::sleep_for(kRepaintWait);
        if (auto again = grabber.grab(configuration))
            frame = std::move(again);
    }
    if (!frame || !frame->pixels)
        return std::nullopt;
    return fromPixels(*frame->pixels);
}

QImage ThumbnailImage::fromPixels(const platform::PixelBuffer& pixels)
{
    if (pixels.isEmpty())
        return {};
    // BGRA in memory is Qt's 32-bit RGB on little-endian machines; the alpha byte is ignored.
    return QImage(
        pixels.data(), pixels.width(), pixels.height(), pixels.stride(), QImage::Format_RGB32)
        .copy();
}

QImage ThumbnailImage::placeholder(const QString& symbol)
{
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg"));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(55, 20, 50, 50));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor(200, 200, 200));
    }
    return image;
}

} // namespace qv::ui
