#pragma once
// The camera's live picture as a view shows it: the newest frame, filling the view's bounds
// (aspect fill), mirrored left to right when asked. The engine feeds the frame from its
// capture thread; the mirror changes on the main thread. A view reads both when it paints.
// Thread: any; one mutex.

#include "platform/core/SampleBuffer.h"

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
        std::lock_guard lock(m_mutex);
        m_latest = std::move(frame);
    }

private:
    mutable std::mutex m_mutex;
    bool m_mirrored = false;
    platform::SampleBufferRef m_latest;
};

} // namespace qv
