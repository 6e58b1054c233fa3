#pragma once
// A camera that can't be used: no permission to open it, gone or busy, or a driver failure.
// The system's message (strerror, the driver's) travels in what().

#include <stdexcept>
#include <string>

namespace qv::platform {

class CameraError : public std::runtime_error {
public:
    enum class Kind { permissionDenied, unavailable, failed };
    CameraError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace qv::platform
