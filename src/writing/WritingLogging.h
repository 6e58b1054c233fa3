#pragma once
// The logging category of the writing layer, for our own warnings (the system's console lines go to
// standard output instead). Enable it with QT_LOGGING_RULES="qv.writing.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcWriting()
{
    static const QLoggingCategory category("qv.writing");
    return category;
}

} // namespace qv
