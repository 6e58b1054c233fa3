#pragma once
// The logging category of the model layer, for our own warnings (the system's console lines go to
// standard output instead). Enable it with QT_LOGGING_RULES="qv.model.debug=true". Any thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcModel()
{
    static const QLoggingCategory category("qv.model");
    return category;
}

} // namespace qv
