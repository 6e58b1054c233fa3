#pragma once
// The camera's live picture as a view shows it: the newest frame, filling the view's bounds
// (aspect fill), mirrored left to right when asked. The engine feeds the frame from its
// capture thread; the mirror changes on the main thread. A view reads both when it paints, or
// listens for each new frame (the listener runs on the feeding thread, outside the lock).
// Thread: any; one mutex.

#include "platform/core/SampleBuffer.h"

#include <functional>
#include <mutex>

namespace qv {

class CameraPreviewLayer {
public:
    enum class VideoGravity { resizeAspectFill };

    VideoGravity videoGravity() const { return VideoGravity::resizeAspectFill; }

    bool isMirrored() const
    {
        std::lock_guard lock(m_mutex);
        return m_mirrored;
    }
    void setMirrored(bool mirrored)
    {
        std::lock_guard lock(m_mutex);
        m_mirrored = mirrored;
    }
    platform::SampleBufferRef latestFrame() const
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    void setLatestFrame(platform::SampleBufferRef frame)
    {
        std::function<void(const platform::SampleBufferRef&)> listener;
        {
            std::lock_guard lock(m_mutex);
            m_latest = frame;
            listener = m_listener;
        }
        if (listener)
            listener(frame);
    }
    // Called with every frame set from now on; an empty function stops it.
    void setFrameListener(std::function<void(const platform::SampleBufferRef&)> listener)
    {
        std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }

private:
    mutable std::mutex m_mutex;
    std::function<void(const platform::SampleBufferRef&)> m_listener;
    bool m_mirrored = false;
    platform::SampleBufferRef m_latest;
};

} // namespace qv
