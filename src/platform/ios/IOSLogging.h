#pragma once
// The logging category of the iOS device backends, for our own warnings (the system's console lines
// go to standard output instead). Enable it with QT_LOGGING_RULES="qv.platform.ios.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcIOS()
{
    static const QLoggingCategory category("qv.platform.ios");
    return category;
}

} // namespace qv::platform
