#pragma once
// A fake D-Bus service that a test serves on the session bus from a connection of its own:
// `object`'s slots exported at `path`, and the well-known name held once claim() returns true.
// Another test program on the same bus may hold the name for a moment: claim() queues for it.
// The destructor gives the name and the path back and closes the connection.
//
// Hand Qt D-Bus static text (QStringLiteral) for the names and the path, and keep `object` for
// the whole run: Qt's D-Bus thread reads both on each call, ordered before their release only
// by Qt's own locks, which ThreadSanitizer does not see. Thread: the test's (main) thread.

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>

#include <chrono>

namespace qv::test {

// True for a call that this test program made over its session bus connection: other programs
// on the shared bus may call the service while this one holds the name. A fake's slot (its class
// a QDBusContext) passes over the others: `if (!isFromThisProgram(message())) return {};`.
inline bool isFromThisProgram(const QDBusMessage& call)
{
    return call.service() == QDBusConnection::sessionBus().baseService();
}

class HeldDBusService {
public:
    HeldDBusService(
        const QString& connectionName, const QString& service, const QString& path, QObject* object)
        : m_connectionName(connectionName)
        , m_service(service)
        , m_path(path)
        , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        m_registered = m_connection.isConnected()
            && m_connection.registerObject(path, object, QDBusConnection::ExportAllSlots);
    }
    ~HeldDBusService()
    {
        release();
        m_connection.unregisterObject(m_path);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    HeldDBusService(const HeldDBusService&) = delete;
    HeldDBusService& operator=(const HeldDBusService&) = delete;

    // Connected, and the object serves at its path.
    bool isRegistered() const { return m_registered; }
    // Queues for the name and waits until this connection owns it.
    bool claim(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        m_connection.interface()->registerService(m_service, QDBusConnectionInterface::QueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        return waitUntil(
            [&] {
                return m_connection.interface()->serviceOwner(m_service).value()
                    == m_connection.baseService();
            },
            timeout);
    }
    // Gives the name up: the service goes away for its clients.
    void release() { m_connection.interface()->unregisterService(m_service); }

private:
    QString m_connectionName, m_service, m_path;
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace qv::test
