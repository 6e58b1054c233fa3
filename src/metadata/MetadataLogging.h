#pragma once
// The logging category of the metadata recording, for our own warnings (the system's console lines
// go to standard output instead). Enable it with QT_LOGGING_RULES="qv.metadata.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcMetadata()
{
    static const QLoggingCategory category("qv.metadata");
    return category;
}

} // namespace qv
