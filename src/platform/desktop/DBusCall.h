#pragma once
// Sends one D-Bus method call without blocking: the call leaves from the main thread (whose
// event loop sees its answer) and `done` gets the finished call there. A connection that is not
// up answers with its error at once, through `done` like any other failure.
// Thread: any.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <functional>

namespace qv::platform {

void asyncCallOnMain(const QDBusConnection& connection, const QDBusMessage& message,
    std::function<void(const QDBusPendingCall&)> done);

} // namespace qv::platform
