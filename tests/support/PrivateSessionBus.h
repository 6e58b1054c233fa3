#pragma once
// A D-Bus session bus of the test's own, on which no other test program serves anything (the
// shared one may carry another program's fake desktop services). Header-only; stopped when
// destroyed.

#include "TestSupport.h"

#include <QProcess>
#include <QStringList>

#include <string>

namespace qv::test {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        const QString socket = QString::fromStdString((m_dir / "bus").string());
        m_process.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:path=") + socket });
        if (m_process.waitForReadyRead(20000))
            m_address = m_process.readLine().trimmed().toStdString();
    }
    ~PrivateSessionBus()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // The bus's address for DBUS_SESSION_BUS_ADDRESS, or empty when it did not start.
    const std::string& address() const { return m_address; }

private:
    TempDir m_dir;
    QProcess m_process;
    std::string m_address;
};

} // namespace qv::test
