/*
 * Decides whether this launch is the one that keeps running. claim() exports the object, then asks
 * the bus for the name; if that fails it calls Activate on the owner. The owner's adaptor turns
 * that call into activationRequested(). The resulting role decides whether the destructor has
 * anything to give back.
 */
#include "platform/desktop/ApplicationInstance.h"

#include "platform/desktop/DesktopLogging.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace qv::platform {

// The org.freedesktop.Application interface: Activate shows the application; the other two
// methods have nothing to open here and answer without doing anything.
class ApplicationInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationInstanceAdaptor(ApplicationInstance* owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    {
    }

public slots:
    // The platform data argument is ignored; listeners of activationRequested() only learn that a
    // launch happened.
    void Activate(const QVariantMap&) { emit m_owner->activationRequested(); }
    void Open(const QStringList&, const QVariantMap&) { }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) { }

private:
    ApplicationInstance* m_owner;
};

ApplicationInstance::ApplicationInstance(
    const QString& serviceName, const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_objectPath(objectPathFor(serviceName))
    , m_connection(connection)
{
    // Owned by this object as its child. It must exist before claim() registers the object,
    // because ExportAdaptors publishes the adaptors attached to it.
    new ApplicationInstanceAdaptor(this);
}

ApplicationInstance::~ApplicationInstance()
{
    // Only a primary still holds the name and the object; claim() has already withdrawn the object
    // in the other cases.
    if (m_role == Role::primary && m_connection.isConnected()) {
        m_connection.unregisterObject(m_objectPath);
        m_connection.interface()->unregisterService(m_serviceName);
    }
}

// "com.example.my-app" becomes "/com/example/my_app": hyphens are legal in bus names but not in
// object paths. Both launches must compute the same path, since the later one calls the owner at
// it.
QString ApplicationInstance::objectPathFor(const QString& serviceName)
{
    QString path = QLatin1Char('/') + serviceName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

ApplicationInstance::Role ApplicationInstance::claim()
{
    if (!m_connection.isConnected() || !m_connection.interface()) {
        qCWarning(lcDesktop) << "No session bus: this launch runs on its own";
        return m_role = Role::alone;
    }
    const QString& path = m_objectPath;
    // The object first, so an activation that arrives the moment the name is ours finds it.
    m_connection.registerObject(path, this, QDBusConnection::ExportAdaptors);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_connection.interface()->registerService(m_serviceName,
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return m_role = Role::primary;
    // Without the name the object serves no purpose here, so it goes before the owner is called.
    m_connection.unregisterObject(path);

    QDBusMessage activate = QDBusMessage::createMethodCall(m_serviceName, path,
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate << QVariantMap();
    // Waits up to 5 seconds while the event loop keeps running, so other events can be handled
    // inside claim().
    const QDBusMessage answer = m_connection.call(activate, QDBus::BlockWithGui, 5000);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return m_role = Role::secondary;
    qCWarning(lcDesktop) << "Could not reach the running instance:" << answer.errorMessage()
                         << "- this launch runs on its own";
    // An owner that does not answer must not stop the user from starting the application, so this
    // launch goes on without the name.
    return m_role = Role::alone;
}

} // namespace qv::platform

#include "ApplicationInstance.moc"
