#include "ui/overlays/CameraFrameSlot.h"

#include "platform/core/MainThread.h"

#include <QObject>

#include <cmath>

namespace qv::ui {

void CameraFrameSlot::attach(QObject* receiver, std::function<void()> onFrame)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    m_onFrame = std::move(onFrame);
}

void CameraFrameSlot::detach()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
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
    const QImage frame(
        pixels.data(), pixels.width(), pixels.height(), pixels.stride(), QImage::Format_RGB32);
    // The largest part of the frame with the view's proportions, centred.
    const double scale = std::max(static_cast<double>(size.width()) / frame.width(),
        static_cast<double>(size.height()) / frame.height());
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
    std::lock_guard lock(m_mutex);
    m_latest = std::move(image);
    ++m_frames;
    if (m_notifyPending || !m_receiver)
        return;
    m_notifyPending = true;
    // Posted while the receiver is known to live; dropped if the receiver goes first.
    platform::runOnThreadOf(m_receiver, [this] {
        std::function<void()> onFrame;
        {
            std::lock_guard lock(m_mutex);
            m_notifyPending = false;
            onFrame = m_onFrame;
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
