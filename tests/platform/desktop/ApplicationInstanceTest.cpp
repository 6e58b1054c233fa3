// One copy of the application per session, on the private session bus: the first claim owns
// the name, a later one (its own bus connection, as another process has) activates the owner
// instead, and the name is free again once the owner is gone.

#include "platform/desktop/ApplicationInstance.h"

#include "TestSupport.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <unistd.h>

using qv::platform::ApplicationInstance;
using Role = ApplicationInstance::Role;

namespace {

// A connection of its own, like a second process's.
class OwnConnection {
public:
    explicit OwnConnection(const QString& name)
        : m_name(name)
        , connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~OwnConnection() { QDBusConnection::disconnectFromBus(m_name); }

private:
    QString m_name;

public:
    QDBusConnection connection;
};

} // namespace

TEST(ApplicationInstance, LaterLaunchesActivateTheFirstUntilItIsGone)
{
    if (!qv::test::haveSessionBus())
        GTEST_SKIP() << "no session bus";
    // A name of this test run alone, so parallel runs on the bus never meet.
    const QString service = QStringLiteral("com.quorvantelis.test.instance%1").arg(getpid());
    OwnConnection first(QStringLiteral("first")), second(QStringLiteral("second")),
        third(QStringLiteral("third"));

    int activations = 0;
    auto owner = std::make_unique<ApplicationInstance>(service, first.connection);
    QObject::connect(
        owner.get(), &ApplicationInstance::activationRequested, [&] { ++activations; });
    ASSERT_EQ(owner->claim(), Role::primary);

    ApplicationInstance later(service, second.connection);
    EXPECT_EQ(later.claim(), Role::secondary);
    EXPECT_TRUE(qv::test::waitUntil([&] { return activations == 1; }));

    owner.reset();
    ApplicationInstance next(service, third.connection);
    EXPECT_EQ(next.claim(), Role::primary) << "the name is free once its owner is gone";
}

TEST(ApplicationInstance, WithoutABusALaunchRunsAlone)
{
    QDBusConnection none(QStringLiteral("not-connected"));
    ApplicationInstance alone(QStringLiteral("com.quorvantelis.test.alone"), none);
    EXPECT_EQ(alone.claim(), Role::alone);
}
