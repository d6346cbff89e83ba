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
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The installed desktop entry and icon name.
const QString kAppId = QStringLiteral("io.github.orbelune.VarekStudio");
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

void DesktopNotifier::warnOnce(const QString& why) {
    if (m_warned)
        return;
    m_warned = true;
    log_line(QStringLiteral("WARNING: desktop notifications are not available: ") + why);
}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!m_bus.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << QStringLiteral("Varek Studio") << m_lastId << kAppId << summary << body << QStringList() << hints
         << int(-1);
    QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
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
