// NotificationManager against a notification service that this test puts on the session bus.

#include "services/NotificationManager.h"

#include "model/Uuid.h"
#include "platform/core/MainThread.h"

#include "HeldDBusService.h"
#include "TestSupport.h"

#include <QDBusContext>
#include <QElapsedTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <set>

using qv::NotificationManager;
using qv::test::waitUntil;

namespace {

// Names handed to Qt D-Bus as static text: a string the test built on the heap would be freed by
// Qt's D-Bus thread, which ThreadSanitizer cannot see synchronised with this one.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnection = QStringLiteral("notification-service");

// Plays the desktop's notification service. Qt D-Bus exposes the public slots as methods, matched
// by name and parameter types, so their signatures are the wire format. Q_OBJECT in a source file
// needs the .moc include at the end.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString application, icon, title, body;
        uint replaces;
        QVariantMap hints;
        int timeout;
        qint64 atMs;
    };
    std::vector<Shown> shown;
    // While set, Notify() answers with an error and counts the call in `refused` instead of
    // storing it.
    bool refuse = false;
    int refused = 0;
    // Started by reset(). Arrival times and the test's own send time are read from it, so they can
    // be subtracted.
    QElapsedTimer clock;

    // One server lives for the whole run (see server()); each test starts it afresh.
    void reset()
    {
        shown.clear();
        refuse = false;
        refused = 0;
        clock.start();
    }

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon,
        const QString& title, const QString& body, const QStringList&, const QVariantMap& hints,
        int timeout)
    {
        // Other programs on the session bus may call the service too; their notifications must not
        // enter the counts.
        if (!qv::test::isFromThisProgram(message()))
            return 0;
        if (refuse) {
            ++refused;
            // Once an error reply is sent, Qt does not send the slot's return value, so the 0
            // below never reaches the caller.
            sendErrorReply("org.example.Busy", "Do not disturb is on");
            return 0;
        }
        // Follows the order of the fields in Shown, which differs from the order of the
        // parameters: `replaces` comes after the texts.
        shown.push_back(
            { application, icon, title, body, replaces, hints, timeout, clock.elapsed() });
        // Ids run 1, 2, 3 and so on; the notification specification does not allow 0 as an id.
        return static_cast<uint>(shown.size());
    }
    // The D-Bus reply has four strings: the return value comes first, then the reference
    // parameters in order.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = "tests";
        version = "1";
        specVersion = "1.2";
        return "fake";
    }
};

// Qt's D-Bus thread reads a registered object (its meta-object) when a call comes in, and Qt
// orders that before the object's deletion with its connection lock, out of ThreadSanitizer's
// sight. The server is therefore never deleted.
FakeNotificationServer& freshServer()
{
    static auto* server = new FakeNotificationServer;
    server->reset();
    return *server;
}

// Puts the fake server on the bus for one test. SetUp() does not claim the service name; a test
// does that through claimName(), and can give it up again to play a missing service. Without a
// session bus the tests are skipped.
class NotificationManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::haveSessionBus())
            GTEST_SKIP() << "no session bus";
        bus = std::make_unique<qv::test::HeldDBusService>(kConnection, kService, kPath, &server);
        ASSERT_TRUE(bus->isRegistered());
    }
    // A failed assertion leaves only this helper: the test is marked as failed but its body
    // continues.
    void claimName() { ASSERT_TRUE(bus->claim()); }

    FakeNotificationServer& server = freshServer();
    std::unique_ptr<qv::test::HeldDBusService> bus;
};

// "<prefix>.<36-character upper-case UUID>"
bool isIdentifier(const QVariant& hint, const std::string& prefix)
{
    // The prefix alone is not enough, since "quorvantelis.notification" also begins the longer
    // ones. For "quorvantelis.notification.completed.<uuid>" the rest would be "completed." and 36
    // characters, 46 in all, and is turned down.
    const std::string id = hint.toString().toStdString();
    if (id.rfind(prefix + ".", 0) != 0)
        return false;
    const std::string uuid = id.substr(prefix.size() + 1);
    return qv::Uuid::fromString(uuid).has_value() && uuid.size() == 36
        && uuid.find_first_of("abcdef") == std::string::npos;
}

} // namespace

TEST_F(NotificationManagerTest, AuthorizedWhenTheServiceAnswers)
{
    claimName();
    NotificationManager manager;
    // Empty until the callback runs, which keeps "no answer yet" apart from "refused".
    std::optional<bool> granted;
    bool onMain = false;
    manager.requestAuthorization([&](bool answer) {
        granted = answer;
        onMain = qv::platform::isMainThread();
    });
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(manager.isAuthorized());
}

TEST_F(NotificationManagerTest, EachKindArrivesAfterASecondWithItsOwnTextsAndIdentifier)
{
    claimName();
    NotificationManager manager;
    // Read before the first send, so no measured delay comes out shorter than the real one.
    const qint64 sentAt = server.clock.elapsed();
    manager.sendCompletionNotification("/home/ann/Documents/Recordings/Recording at 1.mov");
    manager.sendErrorNotification(qv::RecordingError::streamInterrupted());
    manager.sendPermissionNotification(qv::PermissionType::microphone);
    manager.sendDiskSpaceWarning();
    // Markup characters in both texts: the title must arrive unchanged, but the body escaped,
    // because the notification specification lets a body carry markup. "a & b" arrives as "a &amp;
    // b".
    manager.sendNotification("Export <done>", "Saved to a & b <i>now</i>", false);
    // The sound argument is left out, and the last expected row shows that it defaults to on.
    manager.sendNotification("Export", "Again");
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 6; }));

    struct Expected {
        const char* title;
        std::string body;
        const char* prefix;
        bool sound;
    };
    // In the order of the calls above: arrival i is compared with row i.
    const Expected expected[] = {
        { "Recording Completed", "File saved to: /home/ann/Documents/Recordings/Recording at 1.mov",
            "quorvantelis.notification.completed", true },
        { "Recording Failed", qv::RecordingError::streamInterrupted().localizedDescription(),
            "quorvantelis.notification.failed", true },
        { "Permission Required", "quorvantelis needs Microphone permission to continue",
            "quorvantelis.notification.permission", true },
        { "Low Disk Space", "Your disk is running low on space. Recording may fail.",
            "quorvantelis.notification.diskspace", true },
        { "Export <done>", "Saved to a &amp; b &lt;i&gt;now&lt;/i&gt;", "quorvantelis.notification",
            false },
        { "Export", "Again", "quorvantelis.notification", true },
    };
    std::set<QString> identifiers;
    for (size_t i = 0; i < server.shown.size(); ++i) {
        const auto& shown = server.shown[i];
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(shown.application, "quorvantelis");
        // 0 asks for a new notification, so none of the six takes the place of an earlier one.
        EXPECT_EQ(shown.replaces, 0u);
        EXPECT_EQ(shown.title.toStdString(), expected[i].title);
        EXPECT_EQ(shown.body.toStdString(), expected[i].body);
        // The delay is one second; 50 ms are allowed for timer rounding.
        EXPECT_GE(shown.atMs - sentAt, 950);
        const QVariant id = shown.hints.value("x-quorvantelis-identifier");
        EXPECT_TRUE(isIdentifier(id, expected[i].prefix)) << id.toString().toStdString();
        identifiers.insert(id.toString());
        // The two hints exclude each other: a sound name when sound is wanted, suppress-sound when
        // it is not.
        if (expected[i].sound) {
            EXPECT_EQ(shown.hints.value("sound-name").toString(), "message-new-instant");
            EXPECT_FALSE(shown.hints.contains("suppress-sound"));
        } else {
            EXPECT_TRUE(shown.hints.value("suppress-sound").toBool());
            EXPECT_FALSE(shown.hints.contains("sound-name"));
        }
    }
    // A set drops duplicates, so six entries mean that the identifiers all differ, even between
    // the two that share a prefix.
    EXPECT_EQ(identifiers.size(), 6u);
}

TEST_F(NotificationManagerTest, RefusalsAndAMissingServiceAreOnlyPrinted)
{
    claimName();
    server.refuse = true;
    NotificationManager manager;
    testing::internal::CaptureStdout();
    manager.sendDiskSpaceWarning();
    ASSERT_TRUE(waitUntil([&] { return server.refused == 1; }));
    // The refusal travels back before the answer to a call sent after it.
    std::optional<bool> answered;
    manager.requestAuthorization([&](bool answer) { answered = answer; });
    ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
    // `refuse` affects Notify() only; the server still answers the query behind an authorization
    // request.
    EXPECT_TRUE(*answered);
    // An exact match: the refusal's own text follows the prefix, and the granted request adds no
    // line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "Failed to send notification: Do not disturb is on\n");

    // From here nobody owns the service name. The callback must still run, with false, and
    // isAuthorized() must turn false on a manager that had been granted before.
    bus->release();
    testing::internal::CaptureStdout();
    std::optional<bool> granted;
    manager.requestAuthorization([&](bool answer) { granted = answer; });
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);
    EXPECT_FALSE(manager.isAuthorized());
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the start is fixed; the rest is the D-Bus error's own wording.
    EXPECT_EQ(out.rfind("Notification authorization error: ", 0), 0u) << out;
}

#include "NotificationManagerIntegrationTest.moc"
