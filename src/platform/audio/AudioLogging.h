#pragma once
// The logging category of the PulseAudio capture, for our own warnings (the system's console lines
// go to standard output instead). Enable it with QT_LOGGING_RULES="qv.platform.audio.debug=true".
// Any thread.

#include <QLoggingCategory>

namespace qv::platform {

inline const QLoggingCategory& lcAudio()
{
    static const QLoggingCategory category("qv.platform.audio");
    return category;
}

} // namespace qv::platform
