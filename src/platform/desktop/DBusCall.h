#pragma once
// Sends one D-Bus method call without blocking: the call leaves from the main thread (whose
// event loop sees its answer) and `done` gets the finished call there. A connection that is not
// up answers with its error at once, through `done` like any other failure.
// Thread: any.

#include "platform/desktop/DBusFailure.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <cstdint>
#include <functional>

namespace qv::platform {

void asyncCallOnMain(const QDBusConnection& connection, const QDBusMessage& message,
    std::function<void(const QDBusPendingCall&)> done);

// A `done` for asyncCallOnMain that reads an answer of one unsigned integer (a notification's
// id, an inhibition's cookie) and hands it, or the call's failure, to `result`.
std::function<void(const QDBusPendingCall&)> unsignedReply(
    std::function<void(DBusResult<uint32_t>)> result);

} // namespace qv::platform
