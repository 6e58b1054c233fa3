/*
 * Chooses between no notice and two kinds from a pair of optionals, and puts the system's reason
 * last in the message.
 */
#include "recording/CameraRecordingNotice.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::optional<CameraRecordingNotice> CameraRecordingNotice::of(
    const std::optional<std::string>& failure, std::optional<double> cameraSeconds)
{
    // Tested before `failure`, so a missing camera file gives a notice even when no reason came
    // with it.
    if (!cameraSeconds)
        return CameraRecordingNotice { "Camera Not Recorded",
            "The camera did not record, so this recording has no camera video. The rest of the "
            "recording was saved.\n\n"
                + failure.value_or("The camera sent no picture.") };
    if (!failure)
        return std::nullopt;
    char seconds[32];
    // A negative length reads as "0.0", and 12.34 as "12.3".
    std::snprintf(seconds, sizeof seconds, "%.1f", std::max(0.0, *cameraSeconds));
    return CameraRecordingNotice { "Camera Stopped",
        std::string("The camera stopped ") + seconds
            + " s into the recording, so its video ends there. The rest of the recording was "
              "saved.\n\n"
            + *failure };
}

} // namespace qv
