#pragma once
// org.kde.StatusNotifierWatcher as the published StatusNotifierItem interface
// describes it: items and hosts register, the watcher lists the items and
// tells when one comes or goes (its bus name leaving the bus).  It says a
// host is registered unless told otherwise, like a desktop with a tray.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    StatusNotifierWatcher(QDBusConnection bus, bool withHost);

    // Owns org.kde.StatusNotifierWatcher and exports /StatusNotifierWatcher.
    bool publish(QString* error);

    QStringList registeredItems() const { return m_items; }
    bool hostRegistered() const { return m_withHost || !m_hosts.isEmpty(); }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void serviceGone(const QString& service);

    QDBusConnection m_bus;
    bool m_withHost;
    QStringList m_items; // "<bus name><object path>"
    QStringList m_hosts;
    QDBusServiceWatcher* m_owners = nullptr;
};
