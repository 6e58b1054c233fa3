#include "ui/overlays/MagnifierCapture.h"

#include "model/Constants.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/ScreenGrabber.h"
#include "ui/overlays/OverlayGeometry.h"

#include "ui/overlays/OverlayLogging.h"
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace qv::ui {

MagnifierCapture::MagnifierCapture() = default;
MagnifierCapture::~MagnifierCapture() = default;

QRect MagnifierCapture::area(platform::Point pointer, const QRect& primary)
{
    const QPointF at = OverlayGeometry::toScreen(pointer, primary);
    return { static_cast<int>(std::floor(at.x())) - kWidth / 2,
        static_cast<int>(std::floor(at.y())) - kHeight / 2, kWidth, kHeight };
}

std::optional<QImage> MagnifierCapture::areaAround(platform::Point pointer)
{
    auto* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QRect screen = primary->virtualGeometry();
    try {
        if (!m_grabber || screen != m_screen) {
            // The whole screen as one display, leaving out every window of ours.
            platform::ShareableDisplay whole;
            whole.displayID = 0;
            whole.name = "screen";
            whole.frame = platform::Rect(screen.x(), screen.y(), screen.width(), screen.height());
            platform::ShareableApplication self;
            self.bundleIdentifier = Constants::bundleIdentifier();
            m_grabber = std::make_unique<platform::ScreenGrabber>(
                platform::ContentFilter::displayExcluding(whole, { self }, {}));
            m_screen = screen;
        }
        const QRect wanted = area(pointer, primary->geometry());
        QRect part = wanted.intersected(screen);
        // Even sizes, so the grabber copies pixels without scaling them.
        part.setWidth(part.width() & ~1);
        part.setHeight(part.height() & ~1);
        QImage result(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        if (part.width() < 2 || part.height() < 2)
            return result;
        platform::StreamConfiguration config;
        config.showsCursor = false;
        config.width = part.width();
        config.height = part.height();
        config.sourceRect = platform::Rect(
            part.x() - screen.x(), part.y() - screen.y(), part.width(), part.height());
        auto frame = m_grabber->grab(config);
        if (!frame)
            return std::nullopt;
        const platform::PixelBuffer& pixels = *frame->pixels;
        const QImage grabbed(
            pixels.data(), pixels.width(), pixels.height(), pixels.stride(), QImage::Format_RGB32);
        QPainter painter(&result);
        painter.drawImage(part.topLeft() - wanted.topLeft(), grabbed);
        return result;
    } catch (const std::exception& error) {
        qCWarning(lcOverlays) << "Magnifier could not read the screen:" << error.what();
        m_grabber.reset();
        return std::nullopt;
    }
}

} // namespace qv::ui
