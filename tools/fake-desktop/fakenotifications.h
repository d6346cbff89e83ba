#pragma once
// A notification server as freedesktop.org's desktop notifications (1.2)
// describes it: Notify() gives an id (the same one when it replaces a notice
// still shown), CloseNotification() closes with reason 3 and
// NotificationClosed, GetCapabilities(), GetServerInformation().  Notices
// never expire by themselves.  Every Notify call is recorded.
//
// Control (org.varek.FakeNotifications1 at /org/varek/FakeNotifications):
// Calls() gives the recorded calls, Clear() forgets them.

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

using NotifyCalls = QList<QVariantMap>;

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    bool publish(QString* error);

    NotifyCalls calls;

public slots:
    Q_SCRIPTABLE uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints,
                             int expire_timeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& action_key);

private:
    QDBusConnection m_bus;
    uint m_nextId = 1;
    QSet<uint> m_shown;
};

class FakeNotificationsControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varek.FakeNotifications1")
public:
    explicit FakeNotificationsControl(FakeNotifications& server) : m_server(server) {}

public slots:
    Q_SCRIPTABLE NotifyCalls Calls() const { return m_server.calls; }
    Q_SCRIPTABLE void Clear() { m_server.calls.clear(); }

private:
    FakeNotifications& m_server;
};
