#pragma once
// The logging category of the desktop services, for our own warnings (the system's console lines go
// to standard output instead). Enable it with QT_LOGGING_RULES="qv.platform.desktop.debug=true".
// Any thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcDesktop()
{
    static const QLoggingCategory category("qv.platform.desktop");
    return category;
}

} // namespace qv::platform
