#pragma once
// One audio source of the sound server as the capture layer lists it: a microphone, a line
// input, or the monitor of an output (what the speakers play).

#include <string>

namespace qv::platform {

struct AudioSourceInfo {
    std::string name; // the server's name, e.g. "alsa_input.usb-…", "qvnull.monitor"
    std::string description; // what the user sees, e.g. "Built-in Audio Analog Stereo"
    bool isMonitor = false; // the monitor of a sink: system audio, never a microphone
    int sampleRate = 0;
    int channelCount = 0;

    bool operator==(const AudioSourceInfo&) const = default;
};

} // namespace qv::platform
