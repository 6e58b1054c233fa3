#pragma once
// The zoom that an edited export gives each of its frames, for frames asked in any order (the
// trimmer's preview asks for the frame it shows, paused, playing or scrubbing): the export's own
// stepping (ScreenZoom) replayed from the nearest state kept on the way, calm stretches passed
// over in one step. The result is the export's, smoothing and cursor following included.
//
// A timeline made for an edited look takes over what the one before the edit learnt where the
// edit leaves it true (ZoomSegmentChange): the states kept before the changed segments act, and
// those kept after them once its own stepping, past them, meets one of those states.
//
// Thread: one consumer.

#include "export/RoundedCameraCompositorSettings.h"
#include "export/ScreenZoom.h"
#include "export/ZoomState.h"
#include "platform/core/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>

namespace qv {

class ExportZoomTimeline {
public:
    ExportZoomTimeline(
        std::shared_ptr<const RoundedCameraCompositorSettings> look, platform::Size renderSize);

    // A timeline of `look` that starts from what `previous`, of another look, learnt.
    ExportZoomTimeline(std::shared_ptr<const RoundedCameraCompositorSettings> look,
        platform::Size renderSize, const ExportZoomTimeline& previous);

    // Whether a timeline of `look` at `renderSize` gives the same zoom as this one: the same
    // segments, keyframes, click zooms and cursor samples.
    bool serves(const RoundedCameraCompositorSettings& look, platform::Size renderSize) const;

    // The zoom of output frame `frame` (ExportZoom's 1/60 s grid; below 0 counts as 0).
    ZoomState at(std::int64_t frame);
    // How many frames were stepped one by one so far (the cost of the answers).
    std::int64_t framesStepped() const { return m_stepped; }

private:
    // At a kept state past the change of look: whether it is one of the earlier stepping's, which
    // then all hold here; on to the latest state at or before frame `n` (true when moved).
    bool meetsEarlier(std::int64_t n);

    // A state is kept before every this many frames stepped one by one.
    static constexpr std::int64_t kKeepEvery = 60;

    std::shared_ptr<const RoundedCameraCompositorSettings> m_look;
    platform::Size m_renderSize;
    ScreenZoom m_start; // the state before the first frame
    ScreenZoom m_zoom;
    std::int64_t m_next = 0; // the frame m_zoom steps next
    ZoomState m_last; // of frame m_next - 1
    std::map<std::int64_t, ScreenZoom> m_kept; // the state before stepping the key's frame
    std::int64_t m_stepped = 0;
    // States of an earlier look's stepping, from frame m_earlierFrom on, where that look steps as
    // this one does: all of them hold here once this stepping meets one.
    std::map<std::int64_t, ScreenZoom> m_earlier;
    std::int64_t m_earlierFrom = 0;
};

} // namespace qv
