// System events from the real sources on the test's private session bus: the screen saver's
// ActiveChanged signal and a logind session's Active property (a manager and session this test
// serves on the session bus, standing in for the system bus). Other test programs may cause the
// same events at any moment, so counts are checked as "at least", and "no longer observed"
// against an observer that still is.

#include "TestSupport.h"
#include "platform/desktop/SystemEventWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

using namespace qv::platform;
using qv::test::keepSendingUntil;
using qv::test::waitUntil;

namespace {

const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginManagerPath = QStringLiteral("/org/freedesktop/login1");
// The fake manager hands out this path and the test's signals are sent from it, so both sides have
// to use the same one.
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_3test");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kEmitterConnection = QStringLiteral("system-event-emitter");
const QString kLoginConnection = QStringLiteral("login-service");

// Stands in for logind's manager: whichever session id or process id is asked for, the answer is
// the one test session. The class info gives the slots their D-Bus interface name.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSession(const QString&) { return QDBusObjectPath(kSessionPath); }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(kSessionPath); }
};

FakeLoginManager& loginManager()
{
    static auto* manager = new FakeLoginManager; // Qt's D-Bus thread may read it at any time
    return *manager;
}

struct Counter {
    int count = 0;
    // The callback holds a pointer to this counter, so the counter must stay in place and outlive
    // the observation. The tests declare counters before the observations, which are therefore
    // destroyed first.
    std::function<void()> callback()
    {
        return [this] { ++count; };
    }
};

} // namespace

TEST(SystemEventWatcher, FollowsTheScreenSaversActiveChangedBothWays)
{
    if (!qv::test::haveSessionBus())
        GTEST_SKIP() << "no session bus";
    auto emitter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kEmitterConnection);
    // Builds a sender to be run later, perhaps many times. The flag is captured by value because
    // the parameter is gone once this lambda returns; the connection is captured by reference and
    // outlives the senders.
    auto activeChanged = [&](bool active) {
        return [&emitter, active] {
            auto signal = QDBusMessage::createSignal(
                kScreenSaverPath, kScreenSaverInterface, QStringLiteral("ActiveChanged"));
            signal << active;
            emitter.send(signal);
        };
    };
    Counter slept, woke;
    auto sleeping = SystemEventWatcher::observe(SystemEvent::displaysSlept, slept.callback());
    auto waking = SystemEventWatcher::observe(SystemEvent::displaysWoke, woke.callback());
    // The signal may go out more than once, so the count is checked as at least 1, not exactly 1.
    ASSERT_TRUE(keepSendingUntil(activeChanged(true), [&] { return slept.count >= 1; }));
    ASSERT_TRUE(keepSendingUntil(activeChanged(false), [&] { return woke.count >= 1; }));

    sleeping.reset();
    // Counted only after the observation has ended, so the earlier signals are already in the
    // baseline.
    const int sleptBefore = slept.count;
    const int wokeBefore = woke.count;
    // D-Bus keeps one sender's messages in order, so this true arrives ahead of the false below.
    // Once the false has been heard, an observation still alive would have counted the true as
    // well, and no fixed delay is needed.
    activeChanged(true)();
    activeChanged(false)();
    ASSERT_TRUE(waitUntil([&] { return woke.count > wokeBefore; }))
        << "the remaining observer still hears";
    EXPECT_EQ(slept.count, sleptBefore) << "an ended observation hears nothing";
    QDBusConnection::disconnectFromBus(kEmitterConnection);
}

TEST(SystemEventWatcher, FollowsTheLoginSessionsActiveProperty)
{
    if (!qv::test::haveSessionBus())
        GTEST_SKIP() << "no session bus";
    auto service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kLoginConnection);
    // The object is registered before the name is claimed, so a caller that finds the name also
    // finds the manager behind it.
    ASSERT_TRUE(service.registerObject(
        kLoginManagerPath, &loginManager(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(kLoginService));
    auto activeIs = [&](bool active) {
        return [&service, active] {
            auto signal = QDBusMessage::createSignal(kSessionPath,
                QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"));
            // The standard PropertiesChanged arguments: the interface, the changed values, then
            // the names of invalidated properties. activeIs(false) sends Active = false with an
            // empty last list.
            signal << kSessionInterface << QVariantMap { { QStringLiteral("Active"), active } }
                   << QStringList();
            service.send(signal);
        };
    };
    SystemEventWatcher::Buses buses;
    // Only the system bus is replaced, so the watcher looks for logind where this test serves it
    // and not on the machine's real system bus.
    buses.system = QDBusConnection::sessionBus();
    Counter resigned, became;
    auto resigning = SystemEventWatcher::observe(
        SystemEvent::sessionResignedActive, resigned.callback(), buses);
    auto becoming
        = SystemEventWatcher::observe(SystemEvent::sessionBecameActive, became.callback(), buses);
    ASSERT_TRUE(keepSendingUntil(activeIs(false), [&] { return resigned.count >= 1; }));
    // Only Active = false has been sent so far, so neither starting to observe nor a session
    // turning inactive may count as becoming active.
    EXPECT_EQ(became.count, 0);
    ASSERT_TRUE(keepSendingUntil(activeIs(true), [&] { return became.count >= 1; }));
    // The observations end before the service goes away, so its removal cannot reach the
    // callbacks. Name, object and connection are then released in turn, leaving the bus name free.
    resigning.reset();
    becoming.reset();
    service.unregisterService(kLoginService);
    service.unregisterObject(kLoginManagerPath);
    QDBusConnection::disconnectFromBus(kLoginConnection);
}

#include "SystemEventWatcherIntegrationTest.moc"
