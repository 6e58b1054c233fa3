#pragma once
// Why a capture stream could not start or stopped by itself. Carries a domain and code like the
// other platform errors the recorder reports, the text a user reads, and details.

#include <map>
#include <stdexcept>
#include <string>

namespace qv::platform {

class CaptureStreamError : public std::runtime_error {
public:
    enum class Code {
        connectionFailed = 1, // the X server could not be reached or went away
        windowUnavailable = 2, // the captured window was closed or cannot be read
        grabFailed = 3, // the server refused to hand out the picture
        audioFailed = 4, // system audio could not be captured
        invalidParameter = 5, // the filter or settings cannot be captured
    };
    static constexpr const char* kDomain = "qv.platform.CaptureStream";

    CaptureStreamError(
        Code code, const std::string& description, std::map<std::string, std::string> userInfo = {})
        : std::runtime_error(description)
        , m_code(code)
        , m_userInfo(std::move(userInfo))
    {
    }

    Code code() const { return m_code; }
    std::string domain() const { return kDomain; }
    const std::map<std::string, std::string>& userInfo() const { return m_userInfo; }

private:
    Code m_code;
    std::map<std::string, std::string> m_userInfo;
};

} // namespace qv::platform
