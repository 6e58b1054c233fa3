#pragma once
// The logging category of the FFmpeg writers and players, for our own warnings (the system's
// console lines go to standard output instead). Enable it with
// QT_LOGGING_RULES="qv.platform.media.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcMedia()
{
    static const QLoggingCategory category("qv.platform.media");
    return category;
}

} // namespace qv::platform
