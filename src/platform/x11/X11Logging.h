#pragma once
// The logging category of the X11 capture, for our own warnings (the system's console lines go to
// standard output instead). Enable it with QT_LOGGING_RULES="qv.platform.x11.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcX11()
{
    static const QLoggingCategory category("qv.platform.x11");
    return category;
}

} // namespace qv::platform
