/*
 * Hands camera pictures from the feeding thread to the view. feed() copies the target size under
 * the lock, does the slow crop and scale without it, then stores the result and posts at most one
 * pending notice to the main thread. That notice calls the attached callback, which can fetch the
 * picture through latest().
 */
#include "ui/overlays/CameraFrameSlot.h"

#include "platform/core/MainThread.h"

#include <cmath>

namespace qv::ui {

void CameraFrameSlot::attach(std::function<void()> onFrame)
{
    std::lock_guard lock(m_mutex);
    m_onFrame = std::move(onFrame);
}

void CameraFrameSlot::detach()
{
    std::lock_guard lock(m_mutex);
    m_onFrame = nullptr;
}

void CameraFrameSlot::setTargetSize(QSize size)
{
    std::lock_guard lock(m_mutex);
    m_size = size;
}

QImage CameraFrameSlot::fill(const platform::PixelBuffer& pixels, QSize size)
{
    if (pixels.isEmpty() || size.isEmpty())
        return {};
    // This image only wraps the buffer's memory; the copy() below gives the result pixels of its
    // own.
    const QImage frame(
        pixels.data(), pixels.width(), pixels.height(), pixels.stride(), QImage::Format_RGB32);
    // The largest part of the frame with the view's proportions, centred.
    const double scale = std::max(static_cast<double>(size.width()) / frame.width(),
        static_cast<double>(size.height()) / frame.height());
    // A 640 x 480 frame for a 100 x 100 view has scale 0.208, so the crop is 480 x 480, starting
    // at x = 80. The min keeps rounding from passing the frame's edge.
    const int w = std::min(frame.width(), static_cast<int>(std::lround(size.width() / scale)));
    const int h = std::min(frame.height(), static_cast<int>(std::lround(size.height() / scale)));
    const QRect crop((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
    return frame.copy(crop).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CameraFrameSlot::feed(const platform::SampleBufferRef& frame)
{
    if (!frame || !frame->pixelBuffer())
        return;
    QSize size;
    {
        std::lock_guard lock(m_mutex);
        size = m_size;
    }
    QImage image = fill(*frame->pixelBuffer(), size);
    if (image.isNull())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_latest = std::move(image);
        ++m_frames;
        // While a notice is pending, newer frames just replace the picture. Without a callback the
        // flag stays false, so the first frame after attach() can still post.
        if (m_notifyPending || !m_onFrame)
            return;
        m_notifyPending = true;
    }
    // The view lives on the main thread; a slot whose view went is told nothing.
    platform::runOnMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        std::function<void()> onFrame;
        {
            std::lock_guard lock(self->m_mutex);
            // Cleared before the callback runs, so a frame arriving meanwhile posts a new notice.
            self->m_notifyPending = false;
            onFrame = self->m_onFrame;
        }
        if (onFrame)
            onFrame();
    });
}

QImage CameraFrameSlot::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

int64_t CameraFrameSlot::frameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

} // namespace qv::ui
