/*
 * Answers notification calls without displaying anything, and keeps what a test wants to inspect.
 * Notify appends each call to `calls`, which the control object reads and clears, and notes its id
 * in m_shown. That set decides whether a later Notify may reuse an id and whether
 * CloseNotification has anything to close.
 */
#include "fakenotifications.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QTextStream>

FakeNotifications::FakeNotifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    // QtDBus can marshal this list type for the control object's Calls() only after it is
    // registered.
    qDBusRegisterMetaType<NotifyCalls>();
}

bool FakeNotifications::publish(QString* error) {
    if (!m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportScriptableContents)) {
        *error = QStringLiteral("cannot export /org/freedesktop/Notifications");
        return false;
    }
    // The control constructor takes no parent, so ownership is set separately. Both objects are
    // exported before the name is requested, so whoever sees the name can call them.
    auto* control = new FakeNotificationsControl(*this);
    control->setParent(this);
    m_bus.registerObject(QStringLiteral("/org/varek/FakeNotifications"), control,
                         QDBusConnection::ExportScriptableContents);
    if (!m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        *error = m_bus.lastError().message();
        return false;
    }
    return true;
}

// Ids start at 1 because 0 means "replaces nothing". A first call gets 1, and a second with
// replaces_id 1 gets 1 again; once 1 is closed, the same request gets 2.
uint FakeNotifications::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                               const QString& summary, const QString& body, const QStringList& actions,
                               const QVariantMap& hints, int expire_timeout) {
    // A notice still shown is replaced in place and keeps its id; any other
    // replaces_id is treated as 0.
    const uint id = (replaces_id != 0 && m_shown.contains(replaces_id)) ? replaces_id : m_nextId++;
    m_shown.insert(id);
    QVariantMap call{{QStringLiteral("id"), id},
                     {QStringLiteral("app_name"), app_name},
                     {QStringLiteral("replaces_id"), replaces_id},
                     {QStringLiteral("app_icon"), app_icon},
                     {QStringLiteral("summary"), summary},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("actions"), actions},
                     {QStringLiteral("expire_timeout"), expire_timeout}};
    // The prefix keeps hints apart from the fixed keys above. Values are stored as strings, so one
    // without a string conversion is recorded as empty.
    for (auto it = hints.begin(); it != hints.end(); ++it)
        call.insert(QStringLiteral("hint:") + it.key(), it.value().toString());
    calls.append(call);
    QTextStream(stderr) << "fake-notifications: Notify id=" << id << " replaces=" << replaces_id << " app=" << app_name
                        << " summary=" << summary << " body=" << body << Qt::endl;
    return id;
}

void FakeNotifications::CloseNotification(uint id) {
    // remove() is false for an id that is unknown or already closed, so closing twice emits one
    // signal.
    if (m_shown.remove(id))
        emit NotificationClosed(id, 3);
}

QStringList FakeNotifications::GetCapabilities() {
    return {QStringLiteral("body")};
}

// QtDBus sends the return value first and then the reference parameters, so the reply holds name,
// vendor, version and specification version in that order.
QString FakeNotifications::GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QStringLiteral("Varek Studio tests");
    version = QStringLiteral("1.0");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}
