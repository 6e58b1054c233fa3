#pragma once
// The recorder's own finishing errors: domain "AudioOnlyRecorder" with code -1, -2 or -3 and no
// text of its own, so its description is the generic one the platform gives such errors.

#include <stdexcept>
#include <string>

namespace qv {

class AudioOnlyRecorderError : public std::runtime_error {
public:
    static constexpr const char* kDomain = "AudioOnlyRecorder";

    explicit AudioOnlyRecorderError(int code)
        : std::runtime_error("The operation couldn’t be completed. (AudioOnlyRecorder error "
            + std::to_string(code) + ".)")
        , m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

} // namespace qv
