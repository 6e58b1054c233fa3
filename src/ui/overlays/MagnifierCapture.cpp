#include "ui/overlays/MagnifierCapture.h"

#include "model/Constants.h"
#include "platform/core/MainThread.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/ScreenGrabber.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/overlays/OverlayLogging.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <pthread.h>

#include <cmath>

namespace qv::ui {

MagnifierCapture::MagnifierCapture(Delivery delivered)
    : m_delivered(std::move(delivered))
{
}

MagnifierCapture::~MagnifierCapture()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QRect MagnifierCapture::area(platform::Point pointer, const QRect& primary)
{
    const QPointF at = OverlayGeometry::toScreen(pointer, primary);
    return { static_cast<int>(std::floor(at.x())) - kWidth / 2,
        static_cast<int>(std::floor(at.y())) - kHeight / 2, kWidth, kHeight };
}

void MagnifierCapture::request(platform::Point pointer)
{
    auto* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_pending
            = Request { pointer, primary->virtualGeometry(), primary->geometry(), m_generation };
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void MagnifierCapture::cancel()
{
    std::lock_guard lock(m_mutex);
    m_pending.reset();
    ++m_generation;
}

void MagnifierCapture::run()
{
    pthread_setname_np(pthread_self(), "magnifier-grab");
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                break;
            request = *std::exchange(m_pending, std::nullopt);
        }
        auto picture = read(request);
        if (!picture)
            continue;
        // The delivery checks the generation on the main thread: a cancel made while this read
        // ran (or its picture waited in the queue) drops it.
        platform::runOnThreadOf(&m_context,
            [this, picture = std::move(*picture), pointer = request.pointer,
                generation = request.generation]() mutable {
                {
                    std::lock_guard lock(m_mutex);
                    if (generation != m_generation)
                        return;
                }
                m_delivered(std::move(picture), pointer);
            });
    }
    m_grabber.reset(); // its connection closes on the thread that used it
}

std::optional<QImage> MagnifierCapture::read(const Request& request)
{
    const QRect& screen = request.screen;
    try {
        if (!m_grabber || screen != m_grabberScreen) {
            // The whole screen as one display, leaving out every window of ours.
            platform::ShareableDisplay whole;
            whole.displayID = 0;
            whole.name = "screen";
            whole.frame = platform::Rect(screen.x(), screen.y(), screen.width(), screen.height());
            platform::ShareableApplication self;
            self.bundleIdentifier = Constants::bundleIdentifier();
            m_grabber = std::make_unique<platform::ScreenGrabber>(
                platform::ContentFilter::displayExcluding(whole, { self }, {}));
            m_grabberScreen = screen;
        }
        const QRect wanted = area(request.pointer, request.primary);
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
