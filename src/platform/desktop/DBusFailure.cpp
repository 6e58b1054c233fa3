/*
 * Converts Qt's D-Bus error into a plain value whose name is never empty, substituting the generic
 * Failed name.
 */
#include "platform/desktop/DBusFailure.h"

#include <QDBusError>

namespace qv::platform {

DBusFailure DBusFailure::from(const QDBusError& error)
{
    DBusFailure failure { error.name().toStdString(), error.message().toStdString() };
    if (failure.name.empty())
        failure.name = "org.freedesktop.DBus.Error.Failed";
    return failure;
}

} // namespace qv::platform
