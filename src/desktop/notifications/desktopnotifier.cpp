/*
 * Sends notices as asynchronous D-Bus calls and remembers the id from each successful answer.
 * notify() passes that id along, so the server can replace the earlier notice, and the answer
 * updates it for the following call. A missing connection and an error reply both end in
 * warnOnce(), which logs the first reason and ignores the rest.
 */
#include "desktop/notifications/desktopnotifier.h"

#include "protocol/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace varek {

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
// The installed desktop entry and icon name.
const QString APP_ID = QStringLiteral("io.github.orbelune.VarekStudio");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

QDBusConnection& DesktopNotifier::bus() {
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void DesktopNotifier::warnOnce(const QString& why) {
    if (m_warned)
        return;
    m_warned = true;
    logLine(QStringLiteral("WARNING: desktop notifications are not available: ") + why);
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!bus().isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
    // The urgency hint has to travel as a D-Bus byte; a plain int would be sent as a 32-bit
    // integer.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), APP_ID},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    // The order and the types of these arguments form the signature of Notify. m_lastId is 0 until
    // a first answer, which asks for a new notice.
    call << QStringLiteral("Varek Studio") << m_lastId << APP_ID << summary << body << QStringList() << hints
         << int(-1);
    // As a child of this object the watcher goes with it, so no answer reaches a destroyed
    // notifier.
    QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            warnOnce(reply.error().message());
            return;
        }
        m_lastId = reply.value();
        emit notified(m_lastId);
    });
}

} // namespace varek
