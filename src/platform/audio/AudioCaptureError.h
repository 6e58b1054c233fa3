#pragma once
// A failure of the audio server or of an audio stream (no server, unknown source, a stream the
// server refused or killed). The server's own message travels in what().

#include <stdexcept>
#include <string>

namespace qv::platform {

class AudioCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv::platform
