#pragma once
// The logging category of the camera backends, for our own warnings (the system's console lines go
// to standard output instead). Enable it with QT_LOGGING_RULES="qv.platform.camera.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcCamera()
{
    static const QLoggingCategory category("qv.platform.camera");
    return category;
}

} // namespace qv::platform
