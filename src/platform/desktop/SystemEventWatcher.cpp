/*
 * Turns D-Bus signals about the screen saver and the login session into plain callbacks. observe()
 * picks one of two QObject classes and a boolean that says which of the two opposite states to
 * report; each object subscribes on its bus and calls back only when the incoming state equals
 * that boolean. The screen saver is subscribed to directly, while the login session first needs an
 * asynchronous call to learn its object path. Destroying the handle removes the subscription. Only
 * signals lead to a callback, so the state at the time of observe() is not reported.
 */
#include "platform/desktop/SystemEventWatcher.h"

#include "platform/desktop/DBusCall.h"
#include "platform/desktop/DesktopLogging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

#include <cstdlib>
#include <unistd.h>

namespace qv::platform {

namespace {

// Names go to Qt D-Bus as static strings (QStringLiteral): one built on the heap may be freed
// by Qt's D-Bus thread, whose reference counting ThreadSanitizer cannot see. A refused match is
// logged without the connection's lastError(): Qt's D-Bus thread rewrites that error unlocked.

// The screen saver's ActiveChanged(bool): true when the displays blank, false when they wake.
class ScreenSaverObservation : public QObject, public SystemEventWatcher::Observation {
    Q_OBJECT
public:
    ScreenSaverObservation(bool whenActive, std::function<void()> callback, QDBusConnection bus)
        : m_whenActive(whenActive)
        , m_callback(std::move(callback))
        , m_bus(std::move(bus))
    {
        // The empty service name matches any sender, so the signal is taken from whichever program
        // emits it on this path. SLOT() names the slot as text: renaming activeChanged or changing
        // its parameter would still compile, but the connection would fail at run time.
        if (!m_bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                this, SLOT(activeChanged(bool))))
            qCDebug(lcDesktop) << "No screen saver signals: the bus refused the match";
    }
    ~ScreenSaverObservation() override
    {
        // The arguments have to repeat those of the connect exactly, or the match stays in place.
        m_bus.disconnect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
            SLOT(activeChanged(bool)));
    }

public slots:
    void activeChanged(bool active)
    {
        // For displaysSlept m_whenActive is true: ActiveChanged(true) calls back and
        // ActiveChanged(false) is dropped. For displaysWoke it is the other way round.
        if (active == m_whenActive && m_callback)
            m_callback();
    }

private:
    bool m_whenActive;
    std::function<void()> m_callback;
    QDBusConnection m_bus;
};

// The logind session of this process: its path comes from the manager, then its Active
// property is followed through PropertiesChanged.
class LoginSessionObservation : public QObject, public SystemEventWatcher::Observation {
    Q_OBJECT
public:
    LoginSessionObservation(bool whenActive, std::function<void()> callback, QDBusConnection bus)
        : m_whenActive(whenActive)
        , m_callback(std::move(callback))
        , m_bus(std::move(bus))
    {
        // The session id from the environment is preferred; when it is unset or empty, logind is
        // asked which session this process id belongs to.
        const char* sessionId = std::getenv("XDG_SESSION_ID");
        QDBusMessage message;
        if (sessionId && *sessionId) {
            message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
            message << QString::fromLocal8Bit(sessionId);
        } else {
            message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("GetSessionByPID"));
            // The cast matters: logind expects an unsigned 32-bit argument, and a signed pid_t
            // would be sent with another D-Bus type and not match the method's signature.
            message << uint(::getpid());
        }
        // The reply can arrive after the observation is gone. The QPointer turns null when the
        // object is destroyed, so the lambda can tell and leaves without touching it.
        QPointer<LoginSessionObservation> self(this);
        asyncCallOnMain(m_bus, message, [self](const QDBusPendingCall& call) {
            QDBusPendingReply<QDBusObjectPath> reply(call);
            if (!self)
                return;
            if (reply.isError()) {
                qCDebug(lcDesktop) << "No login session to follow:" << reply.error().message();
                return;
            }
            self->follow(reply.value().path());
        });
    }
    ~LoginSessionObservation() override
    {
        // The path stays empty until logind has answered, and nothing was connected before that,
        // so there is nothing to undo.
        if (!m_path.isEmpty())
            m_bus.disconnect(QStringLiteral("org.freedesktop.login1"), m_path,
                QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }

public slots:
    void propertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        // PropertiesChanged is shared by all interfaces of the object, and its first argument says
        // whose properties changed.
        if (interface != QLatin1String("org.freedesktop.login1.Session"))
            return;
        // A sender may put the new value in `changed` or only list the name in `invalidated`. The
        // first is reported at once, the second needs a call to read the value.
        const auto active = changed.constFind(QStringLiteral("Active"));
        if (active != changed.constEnd()) {
            report(active->toBool());
            return;
        }
        if (invalidated.contains(QStringLiteral("Active")))
            fetchActive();
    }

private:
    void follow(const QString& path)
    {
        // Kept for the disconnect in the destructor and for fetchActive(). Changes of the session
        // before this point go unnoticed, as the match is only made now.
        m_path = path;
        if (!m_bus.connect(QStringLiteral("org.freedesktop.login1"), m_path,
                QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList))))
            qCDebug(lcDesktop) << "Cannot follow the login session: the bus refused the match";
    }
    // Reads the Active property and passes it to report(). An error reply is dropped without a
    // callback, and the next PropertiesChanged gets its own chance.
    void fetchActive()
    {
        auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("Active");
        QPointer<LoginSessionObservation> self(this);
        asyncCallOnMain(m_bus, message, [self](const QDBusPendingCall& call) {
            QDBusPendingReply<QDBusVariant> reply(call);
            if (self && !reply.isError())
                self->report(reply.value().variant().toBool());
        });
    }
    // Both ways of learning the state end here. With sessionResignedActive m_whenActive is false,
    // so Active = false calls back and Active = true does not.
    void report(bool active)
    {
        if (active == m_whenActive && m_callback)
            m_callback();
    }

    bool m_whenActive;
    std::function<void()> m_callback;
    QDBusConnection m_bus;
    QString m_path;
};

} // namespace

std::unique_ptr<SystemEventWatcher::Observation> SystemEventWatcher::observe(
    SystemEvent event, std::function<void()> callback, const Buses& buses)
{
    // Each pair of events shares a class and differs only in the boolean. There is no default
    // case, so compilers that check enum switches can point out a new enumerator; the nullptr
    // below is for values outside the enum.
    switch (event) {
    case SystemEvent::displaysSlept:
    case SystemEvent::displaysWoke:
        return std::make_unique<ScreenSaverObservation>(
            event == SystemEvent::displaysSlept, std::move(callback), buses.session);
    case SystemEvent::sessionResignedActive:
    case SystemEvent::sessionBecameActive:
        return std::make_unique<LoginSessionObservation>(
            event == SystemEvent::sessionBecameActive, std::move(callback), buses.system);
    }
    return nullptr;
}

} // namespace qv::platform

#include "SystemEventWatcher.moc"
