#pragma once
// The recording layer's logging category, for its own warnings (the system's console lines go
// to standard output instead). Enable it with QT_LOGGING_RULES="qv.recording.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcRecording()
{
    static const QLoggingCategory category("qv.recording");
    return category;
}

} // namespace qv
