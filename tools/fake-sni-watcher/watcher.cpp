/*
 * Keeps the tray items and hosts that register over D-Bus and announces each change by signal.
 * Registering also puts the bus name under watch in m_owners; when that name leaves the bus,
 * serviceGone() drops what it had registered, which is the one way entries are removed. Items are
 * stored as bus name plus object path, and that form is what ties an item back to its owner.
 */
#include "watcher.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTextStream>

namespace {
const QString SERVICE = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString PATH = QStringLiteral("/StatusNotifierWatcher");
const QString ITEM_PATH = QStringLiteral("/StatusNotifierItem");
} // namespace

// m_owners is built from m_bus, as the parameter has been moved from; this relies on m_bus being
// declared before it in the class.
StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection bus, bool withHost)
    : m_bus(std::move(bus)), m_withHost(withHost),
      m_owners(new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this)) {
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::serviceGone);
}

bool StatusNotifierWatcher::publish(QString* error) {
    // The object is exported before the name is taken, so a client that reacts to the name
    // appearing finds the object in place.
    if (!m_bus.registerObject(PATH, this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties)) {
        *error = QStringLiteral("cannot export %1: %2").arg(PATH, m_bus.lastError().message());
        return false;
    }
    if (!m_bus.registerService(SERVICE)) {
        *error = QStringLiteral("cannot own %1: %2").arg(SERVICE, m_bus.lastError().message());
        return false;
    }
    return true;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    // The argument is a bus name (the item at /StatusNotifierItem) or an
    // object path on the caller's own connection.
    const bool path = service.startsWith(QLatin1Char('/'));
    // With a path, the owner is the caller's unique name: "/Item" from :1.7 becomes ":1.7/Item",
    // while "org.example.App" becomes "org.example.App/StatusNotifierItem". message() is valid
    // only during a D-Bus call.
    const QString owner = path ? message().service() : service;
    const QString item = owner + (path ? service : ITEM_PATH);
    // A name that is not on the bus would never be reported as leaving, so its item would stay
    // listed for good.
    if (!m_bus.interface()->isServiceRegistered(owner).value()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such service: %1").arg(owner));
        return;
    }
    if (m_items.contains(item))
        return;
    m_items << item;
    m_owners->addWatchedService(owner);
    QTextStream(stderr) << "fake-sni-watcher: item registered: " << item << Qt::endl;
    emit StatusNotifierItemRegistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString& service) {
    if (m_hosts.contains(service))
        return;
    m_hosts << service;
    m_owners->addWatchedService(service);
    emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::serviceGone(const QString& service) {
    // A copy, because the loop removes entries from m_items.
    const QStringList items = m_items;
    for (const QString& item : items) {
        // The slash keeps :1.1 from matching the items of :1.10.
        if (item.startsWith(service + QLatin1Char('/'))) {
            m_items.removeAll(item);
            QTextStream(stderr) << "fake-sni-watcher: item gone: " << item << Qt::endl;
            emit StatusNotifierItemUnregistered(item);
        }
    }
    if (m_hosts.removeAll(service) > 0)
        emit StatusNotifierHostUnregistered();
    m_owners->removeWatchedService(service);
}
