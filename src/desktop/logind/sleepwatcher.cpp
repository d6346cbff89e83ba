/*
 * Relays logind's sleep signal as aboutToSleep() and resumed(), and holds the inhibitor lock while
 * the computer is awake. start() looks for the service, subscribes and then takes the lock; a
 * failure in either of the first two steps leaves the object idle. After aboutToSleep() it is up
 * to the receiver to call releaseSleepDelay(). On the wake-up the lock is requested again before
 * resumed() goes out.
 */
#include "desktop/logind/sleepwatcher.h"

#include "protocol/log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace varek {

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.login1");
const QString PATH = QStringLiteral("/org/freedesktop/login1");
const QString MANAGER = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent) {}

SleepWatcher::SleepWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    start();
}

void SleepWatcher::start() {
    if (m_started)
        return;
    // Set before the checks, so a failed start is not tried again.
    m_started = true;
    if (!m_bus)
        m_bus = QDBusConnection::systemBus();
    // The connection is tested before its interface is asked; an error reply counts as not
    // registered.
    const bool onBus =
        m_bus->isConnected() && m_bus->interface() && m_bus->interface()->isServiceRegistered(SERVICE).value();
    if (!onBus) {
        logLine(QStringLiteral("WARNING: logind is not on the system bus; suspend and resume are not followed"));
        return;
    }
    m_available =
        m_bus->connect(SERVICE, PATH, MANAGER, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    if (!m_available) {
        logLine(QStringLiteral("WARNING: cannot listen to logind: %1").arg(m_bus->lastError().message()));
        return;
    }
    takeSleepDelay();
}

SleepWatcher::~SleepWatcher() {
    if (m_available)
        m_bus->disconnect(SERVICE, PATH, MANAGER, QStringLiteral("PrepareForSleep"), this,
                          SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::takeSleepDelay() {
    // A lock that was not released before the sleep is kept, not doubled.
    if (m_lock.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, MANAGER, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Varek Studio")
         << QStringLiteral("Release held buttons and close the ring link") << QStringLiteral("delay");
    // Blocks the calling thread for at most three seconds.
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus->call(call, QDBus::Block, 3000);
    // Without the lock the app still reacts, only the system may not wait.
    if (reply.isValid())
        m_lock = reply.value();
}

void SleepWatcher::releaseSleepDelay() {
    // The object holds its own copy of the descriptor: dropping it closes it.
    m_lock = QDBusUnixFileDescriptor();
}

void SleepWatcher::onPrepareForSleep(bool start) {
    if (start) {
        emit aboutToSleep();
        return;
    }
    takeSleepDelay();
    emit resumed();
}

} // namespace varek
