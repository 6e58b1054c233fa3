#pragma once
// The logging category of the editing layer, for our own warnings (the system's console lines go to
// standard output instead). Enable it with QT_LOGGING_RULES="qv.editing.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcEditing()
{
    static const QLoggingCategory category("qv.editing");
    return category;
}

} // namespace qv
