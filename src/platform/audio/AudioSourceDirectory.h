#pragma once
// Queries on the sound server's sources: every source, the default source, the monitor of the
// default sink, and the microphones (sources that are not monitors) as capture devices.
// Each call opens a short connection; callable from any thread except the audio loop's own.
// Throws AudioCaptureError with the server's message when the server can't be reached.

#include "platform/audio/AudioSourceInfo.h"
#include "platform/core/CaptureDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class AudioSourceDirectory {
public:
    static std::vector<AudioSourceInfo> sources();
    // Name of the server's default source; none when the server has no default.
    static std::optional<std::string> defaultSourceName();
    // Name of the monitor source of the default sink (system audio); none without a sink.
    static std::optional<std::string> defaultSinkMonitorName();

    // Microphones in the server's order: uniqueID is the source name, localizedName its
    // description. Monitors are left out.
    static std::vector<CaptureDevice> microphones();
    // The default source as a microphone; none when it is a monitor or there is none.
    static std::optional<CaptureDevice> defaultMicrophone();
    // The microphone whose shown name equals `shownName`; none when no present source has it.
    static std::optional<CaptureDevice> microphoneNamed(const std::string& shownName);
};

} // namespace qv::platform
