#pragma once
// Where a camera view's next picture waits: the feeding thread (the camera's capture thread)
// turns each BGRA frame into an image of the view's size, cropped to fill it (aspect fill), and
// leaves it here; the latest one wins. The view is told once per batch of frames, on the main
// thread, so a slow paint never holds up the camera and never piles up events.
// Thread: feed() from any thread; the rest from the main thread. One mutex, never held while
// posting or telling the view.

#include "platform/core/SampleBuffer.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>

namespace qv::ui {

class CameraFrameSlot : public std::enable_shared_from_this<CameraFrameSlot> {
public:
    // `onFrame` runs on the main thread after new pictures came; detach() before its view goes.
    void attach(std::function<void()> onFrame);
    void detach();
    void setTargetSize(QSize size);

    void feed(const platform::SampleBufferRef& frame);
    QImage latest() const;
    // Pictures made so far (tests).
    int64_t frameCount() const;

    // A BGRA frame cropped and scaled to fill `size`.
    static QImage fill(const platform::PixelBuffer& pixels, QSize size);

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_onFrame;
    QSize m_size;
    QImage m_latest;
    bool m_notifyPending = false;
    int64_t m_frames = 0;
};

} // namespace qv::ui
