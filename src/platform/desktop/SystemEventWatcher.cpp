#include "platform/desktop/SystemEventWatcher.h"

#include "platform/DBusCall.h"
#include "platform/Logging.h"
#include "platform/X11Connection.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariantMap>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

namespace qv::platform {

namespace {

// Names go to Qt D-Bus as static strings (QStringLiteral): one built on the heap may be freed
// by Qt's D-Bus thread, whose reference counting ThreadSanitizer cannot see.

// The screen saver's ActiveChanged(bool): true when the displays blank, false when they wake.
class ScreenSaverObservation : public QObject, public SystemEventWatcher::Observation {
    Q_OBJECT
public:
    ScreenSaverObservation(bool whenActive, std::function<void()> callback, QDBusConnection bus)
        : m_whenActive(whenActive)
        , m_callback(std::move(callback))
        , m_bus(std::move(bus))
    {
        if (!m_bus.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                this, SLOT(activeChanged(bool))))
            qCDebug(lcPlatform) << "No screen saver signals:" << m_bus.lastError().message();
    }
    ~ScreenSaverObservation() override
    {
        m_bus.disconnect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
            SLOT(activeChanged(bool)));
    }

public slots:
    void activeChanged(bool active)
    {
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
            message << uint(::getpid());
        }
        QPointer<LoginSessionObservation> self(this);
        asyncCallOnMain(m_bus, message, [self](const QDBusPendingCall& call) {
            QDBusPendingReply<QDBusObjectPath> reply(call);
            if (!self)
                return;
            if (reply.isError()) {
                qCDebug(lcPlatform) << "No login session to follow:" << reply.error().message();
                return;
            }
            self->follow(reply.value().path());
        });
    }
    ~LoginSessionObservation() override
    {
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
        if (interface != QLatin1String("org.freedesktop.login1.Session"))
            return;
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
        m_path = path;
        if (!m_bus.connect(QStringLiteral("org.freedesktop.login1"), m_path,
                QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList))))
            qCDebug(lcPlatform) << "Cannot follow the login session:"
                                << m_bus.lastError().message();
    }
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

// X events on the root window of a connection of our own: the current desktop property and
// RandR's screen change.
class X11Observation : public QObject, public SystemEventWatcher::Observation {
    Q_OBJECT
public:
    X11Observation(SystemEvent event, std::function<void()> callback)
        : m_event(event)
        , m_callback(std::move(callback))
    {
        try {
            m_connection = std::make_unique<X11Connection>();
        } catch (const X11Error& error) {
            qCDebug(lcPlatform) << "No X events to follow:" << error.what();
            return;
        }
        auto* c = m_connection->raw();
        if (event == SystemEvent::workspaceChanged) {
            m_currentDesktop = m_connection->atom("_NET_CURRENT_DESKTOP");
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
        } else {
            const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
            if (!randr || !randr->present) {
                qCDebug(lcPlatform) << "No RandR: screen changes are not followed";
                m_connection.reset();
                return;
            }
            m_randrFirstEvent = randr->first_event;
            xcb_randr_select_input(c, m_connection->root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
        }
        m_connection->flush();
        m_notifier
            = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11Observation::readEvents);
        readEvents();
    }

private:
    void readEvents()
    {
        if (!m_connection)
            return;
        auto* c = m_connection->raw();
        bool happened = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (m_event == SystemEvent::workspaceChanged && type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                happened = happened || notify->atom == m_currentDesktop;
            } else if (m_event == SystemEvent::screenParametersChanged
                && type == m_randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
                happened = true;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            qCDebug(lcPlatform) << "The X connection for system events broke";
            m_notifier.reset();
            m_connection.reset();
        }
        if (happened && m_callback)
            m_callback();
    }

    SystemEvent m_event;
    std::function<void()> m_callback;
    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    uint32_t m_currentDesktop = 0;
    uint8_t m_randrFirstEvent = 0;
};

} // namespace

std::unique_ptr<SystemEventWatcher::Observation> SystemEventWatcher::observe(
    SystemEvent event, std::function<void()> callback, const Buses& buses)
{
    switch (event) {
    case SystemEvent::displaysSlept:
    case SystemEvent::displaysWoke:
        return std::make_unique<ScreenSaverObservation>(
            event == SystemEvent::displaysSlept, std::move(callback), buses.session);
    case SystemEvent::sessionResignedActive:
    case SystemEvent::sessionBecameActive:
        return std::make_unique<LoginSessionObservation>(
            event == SystemEvent::sessionBecameActive, std::move(callback), buses.system);
    case SystemEvent::workspaceChanged:
    case SystemEvent::screenParametersChanged:
        return std::make_unique<X11Observation>(event, std::move(callback));
    }
    return nullptr;
}

} // namespace qv::platform

#include "SystemEventWatcher.moc"
