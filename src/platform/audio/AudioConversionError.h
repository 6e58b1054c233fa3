#pragma once
// A captured stretch of audio that could not be converted to the capture format. The stretch
// is dropped; the stream goes on. What went wrong is told apart because the microphone engine
// reports each case with a console line of its own.

#include "platform/audio/AudioCaptureError.h"

#include <string>

namespace qv::platform {

class AudioConversionError : public AudioCaptureError {
public:
    enum class Kind {
        bufferNotCreated, // no room could be made for the converted samples
        failed, // the resampler gave an error; detail() is its description
        badResult, // the resampler gave back more samples than the room it was given
    };

    AudioConversionError(Kind kind, const std::string& detail)
        : AudioCaptureError(message(kind, detail))
        , m_kind(kind)
        , m_detail(detail)
    {
    }

    Kind kind() const { return m_kind; }
    const std::string& detail() const { return m_detail; }

private:
    static std::string message(Kind kind, const std::string& detail)
    {
        switch (kind) {
        case Kind::bufferNotCreated:
            return "Cannot make room for converted audio: " + detail;
        case Kind::failed:
            return "Audio conversion failed: " + detail;
        case Kind::badResult:
            return "Audio conversion gave an unusable result: " + detail;
        }
        return detail;
    }

    Kind m_kind;
    std::string m_detail;
};

} // namespace qv::platform
