#include "ui/overlays/MagnifierCapture.h"

#include "model/Constants.h"
#include "platform/core/MainThread.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/ScreenChangeTracker.h"
#include "platform/x11/ScreenGrabber.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/overlays/OverlayLogging.h"
#include "ui/style/DevicePixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

QRect MagnifierCapture::area(platform::Point pointer, const QRect& primary, double scale)
{
    const QPointF at = OverlayGeometry::toScreen(pointer, primary);
    const QSize size = DevicePixels::localToPixels(QSizeF(kWidth, kHeight), scale);
    return { static_cast<int>(std::floor(at.x())) - size.width() / 2,
        static_cast<int>(std::floor(at.y())) - size.height() / 2, size.width(), size.height() };
}

void MagnifierCapture::request(platform::Point pointer, std::optional<QRect> origin)
{
    if (!QGuiApplication::primaryScreen())
        return;
    const QRect screen = DevicePixels::desktopPixelFrame();
    if (!origin)
        origin = DevicePixels::primaryPixelFrame();
    const double scale
        = DevicePixels::scaleAtPixel(OverlayGeometry::toScreen(pointer, *origin).toPoint());
    const QRect wanted = area(pointer, *origin, scale);
    const QRect visible = wanted.intersected(screen);
    if (m_cache && m_cache->screen == screen
        && (visible.isEmpty() || m_cache->covered.contains(visible))
        && !m_tracker->changed({ double(visible.x()), double(visible.y()), double(visible.width()),
            double(visible.height()) })) {
        m_delivered(cut(*m_cache, wanted, scale), pointer);
        return;
    }
    // A read from now on: what changes later is heard of, what changed before is in it.
    m_cache.reset();
    if (!m_tracker && !m_trackerFailed) {
        try {
            m_tracker = std::make_shared<platform::ScreenChangeTracker>();
        } catch (const std::exception& error) {
            qCDebug(lcOverlays) << "Magnifier reads the screen for every move:" << error.what();
            m_trackerFailed = true;
        }
    }
    if (m_tracker) {
        m_tracker->mark();
        ++m_marks;
    }
    ++m_readCount;
    {
        std::lock_guard lock(m_mutex);
        m_pending = Request { pointer, screen, *origin, scale, m_generation, m_tracker, m_marks };
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void MagnifierCapture::cancel()
{
    m_cache.reset();
    m_tracker.reset();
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
        request.tracker.reset(); // the requesting thread may hold the last one
        if (!picture)
            continue;
        // The delivery checks the generation on the main thread: a cancel made while this read
        // ran (or its picture waited in the queue) drops it.
        platform::runOnThreadOf(&m_context,
            [this, picture = std::move(*picture), pointer = request.pointer,
                wanted = area(request.pointer, request.primary, request.scale),
                scale = request.scale, generation = request.generation,
                mark = request.mark]() mutable {
                {
                    std::lock_guard lock(m_mutex);
                    if (generation != m_generation)
                        return;
                }
                received(std::move(picture), pointer, wanted, scale, mark == m_marks);
            });
    }
    m_grabber.reset(); // its connection closes on the thread that used it
}

void MagnifierCapture::received(
    Read read, platform::Point pointer, const QRect& wanted, double scale, bool latest)
{
    // Kept for the next places only when no change was forgotten since and the window list it
    // was made with already left out every window of ours on screen (a new one is listed within
    // half a second, and until then shows in the picture).
    if (latest && m_tracker) {
        const auto own = m_tracker->ownWindowsShown();
        if (std::all_of(own.begin(), own.end(), [&](uint32_t window) {
                return std::find(read.leftOut.begin(), read.leftOut.end(), window)
                    != read.leftOut.end();
            }))
            m_cache = read;
    }
    m_delivered(cut(read, wanted, scale), pointer);
}

QImage MagnifierCapture::cut(const Read& read, const QRect& wanted, double scale)
{
    QImage picture = wanted == read.region
        ? read.image
        : read.image.copy(wanted.translated(-read.region.topLeft()));
    // Wholly read from the screen: every pixel opaque, which the picture's format tells its
    // users without them looking at each one.
    if (read.covered.contains(wanted))
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    return picture;
}

std::optional<MagnifierCapture::Read> MagnifierCapture::read(const Request& request)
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
            // Our windows made before this (the magnifier's own among them) are known while
            // hidden, so none is in a picture when it shows, not even until the next load.
            m_grabber = std::make_unique<platform::ScreenGrabber>(
                platform::ContentFilter::displayExcluding(whole, { self }, {}), true);
            m_grabberScreen = screen;
        }
        const QRect wanted = area(request.pointer, request.primary, request.scale);
        Read result;
        result.screen = screen;
        result.region
            = request.tracker ? wanted.adjusted(-kMargin, -kMargin, kMargin, kMargin) : wanted;
        QRect part = result.region.intersected(screen);
        // Even sizes, so the grabber copies pixels without scaling them.
        part.setWidth(part.width() & ~1);
        part.setHeight(part.height() & ~1);
        result.image = QImage(result.region.size(), QImage::Format_ARGB32_Premultiplied);
        result.image.fill(Qt::transparent);
        if (part.width() < 2 || part.height() < 2)
            return result;
        // The tracker's last mark reaches the server before this read.
        if (request.tracker)
            request.tracker->sync();
        platform::StreamConfiguration config;
        config.showsCursor = false;
        config.width = part.width();
        config.height = part.height();
        config.sourceRect = platform::Rect(
            part.x() - screen.x(), part.y() - screen.y(), part.width(), part.height());
        auto frame = m_grabber->grab(config);
        if (!frame)
            return std::nullopt;
        // Opaque BGRA pixels: the same bytes as premultiplied ARGB32.
        const platform::PixelBuffer& pixels = *frame->pixels;
        const QPoint at = part.topLeft() - result.region.topLeft();
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(result.image.scanLine(at.y() + y) + static_cast<size_t>(at.x()) * 4,
                pixels.row(y), static_cast<size_t>(pixels.width()) * 4);
        result.covered = part;
        result.leftOut = std::move(frame->leftOut);
        return result;
    } catch (const std::exception& error) {
        qCWarning(lcOverlays) << "Magnifier could not read the screen:" << error.what();
        m_grabber.reset();
        return std::nullopt;
    }
}

} // namespace qv::ui
