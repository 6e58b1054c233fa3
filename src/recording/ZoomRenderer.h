#pragma once
// The live click-zoom renderer of one recording: the captured area against which pointer
// positions are normalised and the switches the preparation sets. The zoom state, its
// animation and the rendering of zoomed frames belong to the live frame pipeline and build on
// these settings.
// Thread: set up on the main thread by the preparation; read by the pipeline afterwards.

#include "platform/core/Geometry.h"

#include <optional>

namespace qv {

class ZoomRenderer {
public:
    ZoomRenderer() = default;

    // The captured area, in global screen points (origin at the bottom left).
    void setCaptureFrame(platform::Size size, platform::Point origin);
    std::optional<platform::Rect> captureFrame() const { return m_captureFrame; }

    void setClickZoom(bool enabled) { m_clickZoomEnabled = enabled; }
    bool isClickZoomEnabled() const { return m_clickZoomEnabled; }
    void setFollowCursor(bool enabled) { m_followCursor = enabled; }
    bool followsCursor() const { return m_followCursor; }
    void setHUDEnabled(bool enabled) { m_hudEnabled = enabled; }
    bool isHUDEnabled() const { return m_hudEnabled; }
    void setHUDIncludeInRecording(bool include) { m_hudIncludedInRecording = include; }
    bool isHUDIncludedInRecording() const { return m_hudIncludedInRecording; }
    void setDebugEnabled(bool enabled) { m_debugEnabled = enabled; }
    bool isDebugEnabled() const { return m_debugEnabled; }

private:
    std::optional<platform::Rect> m_captureFrame;
    bool m_clickZoomEnabled = false;
    bool m_followCursor = false;
    bool m_hudEnabled = false;
    bool m_hudIncludedInRecording = false;
    bool m_debugEnabled = false;
};

} // namespace qv
