#pragma once
// The logging category of the capture engines, for our own warnings (the system's console lines go
// to standard output instead). Enable it with QT_LOGGING_RULES="qv.capture.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcCapture()
{
    static const QLoggingCategory category("qv.capture");
    return category;
}

} // namespace qv
