#pragma once
// How a D-Bus call failed: the error's name (D-Bus errors have a name, not a number) and its
// message. Plain value; any thread.

#include <string>
#include <variant>

class QDBusError;

namespace qv::platform {

struct DBusFailure {
    std::string name; // "org.freedesktop.DBus.Error.ServiceUnknown"
    std::string message; // the service's or the bus's own text

    static DBusFailure from(const QDBusError& error);
    bool operator==(const DBusFailure&) const = default;
};

// The answer of a call: its value, or how it failed.
template <typename T> using DBusResult = std::variant<T, DBusFailure>;

} // namespace qv::platform
