#pragma once
// A stand-in for the desktop portal's remote desktop interface
// (org.freedesktop.portal.RemoteDesktop at /org/freedesktop/portal/desktop
// of org.freedesktop.portal.Desktop), playing the published protocol:
// requests answer through org.freedesktop.portal.Request's Response signal
// on the path made of the caller's name and handleToken (sent before the
// method's reply), sessions live at their documented paths with
// org.freedesktop.portal.Session (Close, Closed).  The session handle comes
// back as a string, as the running portal service gives it.
//
// Every call is recorded as one line of text.  A control interface
// (org.varek.FakePortal at /org/varek/FakePortal) reads the record and
// makes the portal refuse, close its sessions, vanish or lose the interface.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace varek::fakeportal {

inline constexpr const char CONTROL_SERVICE[] = "org.varek.FakePortal";
inline constexpr const char CONTROL_PATH[] = "/org/varek/FakePortal";
inline constexpr const char CONTROL_INTERFACE[] = "org.varek.FakePortal";

class FakePortal;

// The org.freedesktop.portal.RemoteDesktop object.
class RemoteDesktopObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)
    Q_PROPERTY(uint version READ version)
public:
    explicit RemoteDesktopObject(FakePortal& portal) : m_portal(portal) {}
    uint availableDeviceTypes() const { return 3; }
    uint version() const { return 2; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options);
    QDBusObjectPath SelectDevices(const QDBusObjectPath& session, const QVariantMap& options);
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parentWindow, const QVariantMap& options);
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap& options, int keysym, uint state);
    void NotifyPointerMotion(const QDBusObjectPath& session, const QVariantMap& options, double dx, double dy);
    void NotifyPointerButton(const QDBusObjectPath& session, const QVariantMap& options, int button, uint state);
    void NotifyPointerAxisDiscrete(const QDBusObjectPath& session, const QVariantMap& options, uint axis, int steps);

private:
    FakePortal& m_portal;
};

// One org.freedesktop.portal.Session object.
class SessionObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    SessionObject(FakePortal& portal, QString path) : m_portal(portal), m_path(std::move(path)) {}

public slots:
    void Close();

private:
    FakePortal& m_portal;
    QString m_path;
};

// The control interface.
class ControlObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varek.FakePortal")
public:
    explicit ControlObject(FakePortal& portal) : m_portal(portal) {}

public slots:
    QStringList Calls();
    void Clear();
    // The response code of the next Start calls (0 granted, 1 declined, 2 other).
    void SetStartResponse(uint code);
    // Own the portal's name or not.
    void SetPresent(bool present);
    // Offer the RemoteDesktop interface or not (methods then fail as unknown).
    void SetRemoteDesktop(bool offered);
    // Leave method calls unanswered.
    void SetSilent(bool silent);
    // The desktop ends every open session (Closed signal).
    void CloseSessions();

private:
    FakePortal& m_portal;
};

struct Session {
    QString owner; // the unique name that created it
    bool started = false;
    std::unique_ptr<SessionObject> object;
};

class FakePortal : public QObject {
    Q_OBJECT
public:
    explicit FakePortal(QDBusConnection bus, QObject* parent = nullptr);
    ~FakePortal() override;

    // Registers the objects and the names.  `present`: own the portal's name.
    bool publish(bool present, QString* error);

    QStringList calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    void record(const QString& line);
    // Called with every recorded line (the benchmark's clock).
    void setObserver(std::function<void(const QString&)> observer) { m_observer = std::move(observer); }

    uint startResponse = 0;
    bool remoteDesktop = true;
    bool silent = false;
    bool setPresent(bool present);
    void closeSessions();

private:
    friend class RemoteDesktopObject;
    friend class SessionObject;
    QString sender(const QDBusMessage& message) const;
    void respond(const QDBusMessage& call, const QString& token, uint code, const QVariantMap& results);
    // Checks the session of an input event; records and answers an error otherwise.
    bool startedSession(const QDBusMessage& call, const QDBusObjectPath& session, const QString& line);
    void closeSession(const QString& path, bool emitClosed);

    QDBusConnection m_bus;
    RemoteDesktopObject m_remote;
    ControlObject m_control;
    std::map<QString, Session> m_sessions;
    QStringList m_calls;
    int m_tokens = 0;
    std::function<void(const QString&)> m_observer;
};

} // namespace varek::fakeportal
