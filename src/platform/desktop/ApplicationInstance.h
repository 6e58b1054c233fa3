#pragma once
// One running copy of the application per user session. The first process owns a well-known
// name on the session bus and serves org.freedesktop.Application there; a later launch finds
// the name taken, asks the owner to activate (which shows its main window) and is told to end.
// Without a session bus every launch runs alone.
// Thread: main (the bus delivers Activate on the thread that owns this object).

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace qv::platform {

class ApplicationInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process owns the name and serves activation
        secondary, // another process owns it and was asked to activate
        alone // no bus, or the name could be neither owned nor reached
    };

    // `serviceName` is a D-Bus well-known name ("com.example.app"); the object path follows
    // the freedesktop rule (dots become slashes).
    explicit ApplicationInstance(const QString& serviceName,
        const QDBusConnection& connection = QDBusConnection::sessionBus(),
        QObject* parent = nullptr);
    ~ApplicationInstance() override;

    // Claims the name, or activates its owner. Call once, before the first window shows.
    Role claim();
    Role role() const { return m_role; }

    static QString objectPathFor(const QString& serviceName);

signals:
    // Another launch asked this one to come forward.
    void activationRequested();

private:
    friend class ApplicationInstanceAdaptor;
    QString m_serviceName;
    // Kept for the object's life: Qt's D-Bus thread holds copies of the names it was handed, and
    // the last reference must not drop on our side while it may still free them.
    QString m_objectPath;
    QDBusConnection m_connection;
    Role m_role = Role::alone;
};

} // namespace qv::platform
