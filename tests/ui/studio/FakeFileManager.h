#pragma once
// A file manager on the private session bus that records what it was asked to show. While a
// test holds the name, the reveals of other test programs on the bus queue behind it, and this
// test's reveal reaches no one else's fake.

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>

#include <vector>

namespace qv::test {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// Holds "org.freedesktop.FileManager1" for as long as it lives.
class HeldFileManager {
public:
    HeldFileManager()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection))
    {
        m_connection.registerObject(kPath, &fake(), QDBusConnection::ExportAllSlots);
        m_connection.interface()->registerService(kService, QDBusConnectionInterface::QueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        held = waitUntil(
            [&] {
                return m_connection.interface()->serviceOwner(kService).value()
                    == m_connection.baseService();
            },
            std::chrono::seconds(60));
        fake().shown.clear();
    }
    ~HeldFileManager()
    {
        m_connection.interface()->unregisterService(kService);
        m_connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(kConnection);
    }
    HeldFileManager(const HeldFileManager&) = delete;
    HeldFileManager& operator=(const HeldFileManager&) = delete;

    // Registered objects live for the whole run: Qt's D-Bus thread may read them at any call.
    static FakeFileManager& fake()
    {
        static auto* service = new FakeFileManager;
        return *service;
    }
    const std::vector<QStringList>& shown() const { return fake().shown; }

    bool held = false;

private:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kConnection = "studio-file-manager";
    QDBusConnection m_connection;
};

} // namespace qv::test
