#pragma once
// The logging category of the services layer, for our own warnings (the system's console lines go
// to standard output instead). Enable it with QT_LOGGING_RULES="qv.services.debug=true". Any
// thread.

#include <QLoggingCategory>

namespace qv {

inline const QLoggingCategory& lcServices()
{
    static const QLoggingCategory category("qv.services");
    return category;
}

} // namespace qv
