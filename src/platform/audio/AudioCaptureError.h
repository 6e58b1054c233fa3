#pragma once
// A failure of the audio server or of an audio stream (no server, unknown source, a stream the
// server refused or killed). The server's own message travels in what(). A server that answers
// but turns this client away (its access-denied answer) is marked: that is a refusal of access,
// where every other failure means the server could not serve us.

#include <stdexcept>
#include <string>

namespace qv::platform {

class AudioCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    static AudioCaptureError accessDenied(const std::string& message)
    {
        AudioCaptureError error(message);
        error.m_accessDenied = true;
        return error;
    }
    bool isAccessDenied() const { return m_accessDenied; }

private:
    bool m_accessDenied = false;
};

} // namespace qv::platform
