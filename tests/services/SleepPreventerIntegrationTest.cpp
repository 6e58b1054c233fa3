// SleepPreventer against a screen saver service that this test puts on the session bus, and
// without one, against the X server's own screen saver.

#include "services/SleepPreventer.h"

#include "HeldDBusService.h"
#include "TestSupport.h"

#include <QDBusContext>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <cstdlib>

using qv::SleepPreventer;
using qv::test::waitUntil;

namespace {

// Names handed to Qt D-Bus as static text: a string the test built on the heap would be freed by
// Qt's D-Bus thread, which ThreadSanitizer cannot see synchronised with this one.
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kConnection = QStringLiteral("screensaver-service");

class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Inhibit {
        QString application, reason;
    };
    std::vector<Inhibit> inhibits;
    std::vector<uint> releases;
    int refuseReleases = 0;
    uint nextCookie = 7;

    // One service lives for the whole run (see freshService()); each test starts it afresh.
    void reset()
    {
        inhibits.clear();
        releases.clear();
        refuseReleases = 0;
        nextCookie = 7;
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        if (!qv::test::isFromThisProgram(message()))
            return 0;
        inhibits.push_back({ application, reason });
        return nextCookie++;
    }
    void UnInhibit(uint cookie)
    {
        if (!qv::test::isFromThisProgram(message()))
            return;
        releases.push_back(cookie);
        if (refuseReleases > 0) {
            --refuseReleases;
            sendErrorReply("org.example.Refused", "not now");
        }
    }
};

// Qt's D-Bus thread reads a registered object (its meta-object) when a call comes in, and Qt
// orders that before the object's deletion with its connection lock, out of ThreadSanitizer's
// sight. The service is therefore never deleted.
FakeScreenSaver& freshService()
{
    static auto* service = new FakeScreenSaver;
    service->reset();
    return *service;
}

class SleepPreventerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveSessionBus())
            GTEST_SKIP() << "no session bus";
        bus = std::make_unique<qv::test::HeldDBusService>(kConnection, kService, kPath, &service);
        ASSERT_TRUE(bus->isRegistered());
    }
    void claimName() { ASSERT_TRUE(bus->claim()); }
    static void settle(SleepPreventer& preventer)
    {
        ASSERT_TRUE(waitUntil([&] { return !preventer.isBusy(); }));
    }

    FakeScreenSaver& service = freshService();
    std::unique_ptr<qv::test::HeldDBusService> bus;
};

} // namespace

TEST_F(SleepPreventerTest, HoldsOneInhibitAndReleasesItsCookie)
{
    claimName();
    SleepPreventer preventer;
    testing::internal::CaptureStdout();
    preventer.allowSleep(); // nothing held: no line, no call
    preventer.preventSleep();
    EXPECT_TRUE(preventer.isSleepPrevented()); // settled at once, before the answer
    preventer.preventSleep("Another reason");
    settle(preventer);
    EXPECT_TRUE(preventer.isSleepPrevented());
    preventer.allowSleep();
    EXPECT_FALSE(preventer.isSleepPrevented());
    settle(preventer);
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_EQ(service.inhibits.size(), 1u);
    EXPECT_EQ(service.inhibits[0].application, "quorvantelis");
    EXPECT_EQ(service.inhibits[0].reason, "Screen recording in progress");
    EXPECT_EQ(service.releases, std::vector<uint> { 7 });
    EXPECT_EQ(out,
        "⚡ Sleep prevention already active\n"
        "⚡ Sleep prevention enabled: Screen recording in progress\n"
        "⚡ Sleep prevention disabled\n");
}

TEST_F(SleepPreventerTest, RefusedReleaseKeepsTheInhibitAndTriesAgain)
{
    claimName();
    service.refuseReleases = 1;
    SleepPreventer preventer;
    testing::internal::CaptureStdout();
    preventer.preventSleep("Demo");
    preventer.allowSleep(); // queued behind the inhibit
    settle(preventer);
    EXPECT_TRUE(preventer.isSleepPrevented());
    preventer.allowSleep();
    settle(preventer);
    EXPECT_FALSE(preventer.isSleepPrevented());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(service.releases, (std::vector<uint> { 7, 7 }));
    EXPECT_EQ(out,
        "⚡ Sleep prevention enabled: Demo\n"
        "⚠️ Failed to release sleep assertion, error code: org.example.Refused\n"
        "⚡ Sleep prevention disabled\n");
}

// Nobody answers for the screen saver (the name is not claimed): the failure is reported, and
// the X server's own screen saver is held instead while sleep is prevented; without an X server
// either, nothing is held.
TEST_F(SleepPreventerTest, WithoutTheServiceTheXServersScreenSaverIsHeldInstead)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    const std::string refused = "⚠️ Failed to prevent sleep, error code: "
                                "org.freedesktop.DBus.Error.ServiceUnknown\n";
    {
        SleepPreventer preventer;
        testing::internal::CaptureStdout();
        preventer.preventSleep("Demo");
        settle(preventer);
        EXPECT_TRUE(preventer.isSleepPrevented());
        preventer.preventSleep();
        preventer.allowSleep();
        settle(preventer);
        EXPECT_FALSE(preventer.isSleepPrevented());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
            refused
                + "⚡ Sleep prevention enabled through the X server: Demo\n"
                  "⚡ Sleep prevention already active\n"
                  "⚡ Sleep prevention disabled\n");
    }

    SleepPreventer nowhere(qv::platform::ScreenSaverInhibitor(), ":65000");
    testing::internal::CaptureStdout();
    nowhere.preventSleep();
    settle(nowhere);
    EXPECT_FALSE(nowhere.isSleepPrevented());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), refused);
    testing::internal::CaptureStdout();
    nowhere.allowSleep();
    settle(nowhere);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

#include "SleepPreventerIntegrationTest.moc"
