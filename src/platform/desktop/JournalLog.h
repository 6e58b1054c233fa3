#pragma once
// Lines for the systemd journal: the message with its priority, the application as the syslog
// identifier and the subsystem and category as fields of their own (QV_SUBSYSTEM,
// QV_CATEGORY), so `journalctl QV_CATEGORY=ErrorReporter` finds them.
// Thread: any.

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

class JournalLog {
public:
    enum class Level { error, warning, info, debug };

    // The journal fields of one line, as "NAME=value" texts in the order they are sent.
    static std::vector<std::string> fields(Level level, std::string_view subsystem,
        std::string_view category, std::string_view message);

    // Sends one line; false when no journal takes it (no journald on this machine, say).
    // A missing journal is normal on minimal systems, so this never logs or throws.
    static bool send(Level level, std::string_view subsystem, std::string_view category,
        std::string_view message);

    // Routes Qt's own messages (our logging categories) to the journal as well as to standard
    // error, where they keep appearing as before.
    static void installQtMessageHandler(std::string subsystem);
};

} // namespace qv::platform
