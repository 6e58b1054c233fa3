#pragma once
// A D-Bus session bus of the test's own, on which no other test program serves anything (the
// shared one may carry another program's fake desktop services). Header-only; stopped when
// destroyed.

#include "ChildProcess.h"
#include "TestSupport.h"

#include <string>

namespace qv::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() { m_address = m_process.readLine(std::chrono::seconds(20)); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The bus's address for DBUS_SESSION_BUS_ADDRESS, or empty when it did not start.
    const std::string& address() const { return m_address; }

private:
    TempDir m_dir;
    ChildProcess m_process { { "dbus-daemon", "--session", "--nofork", "--print-address=1",
        "--address=unix:path=" + (m_dir / "bus").string() } };
    std::string m_address;
};

} // namespace qv::test
