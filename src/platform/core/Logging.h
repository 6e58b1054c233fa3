#pragma once
// The logging category of the platform core (queues, main thread, files), for our own warnings (the
// system's console lines go to standard output instead). Enable it with
// QT_LOGGING_RULES="qv.platform.core.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcCore()
{
    static const QLoggingCategory category("qv.platform.core");
    return category;
}

} // namespace qv::platform
