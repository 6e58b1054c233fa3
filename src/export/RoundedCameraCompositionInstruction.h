#pragma once
// What an export tells its compositor about one stretch of the output: the range it covers and
// the source tracks each frame needs, in order (the screen first, the camera second). Every
// frame of the range is rendered; nothing is passed through. A plain value: any thread.

#include "platform/core/MediaTime.h"

#include <cstdint>
#include <vector>

namespace qv {

struct RoundedCameraCompositionInstruction {
    platform::MediaTime start = platform::MediaTime::zero();
    platform::MediaTime duration = platform::MediaTime::zero();
    bool enablePostProcessing = false;
    bool containsTweening = true;
    std::vector<std::int32_t> requiredSourceTrackIDs;
    std::int32_t passthroughTrackID = 0; // none

    RoundedCameraCompositionInstruction(platform::MediaTime start_, platform::MediaTime duration_,
        std::vector<std::int32_t> sourceTrackIDs)
        : start(start_)
        , duration(duration_)
        , requiredSourceTrackIDs(std::move(sourceTrackIDs))
    {
    }
};

} // namespace qv
