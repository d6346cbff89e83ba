#pragma once
// One remote desktop session of the desktop portal (org.freedesktop.portal
// .RemoteDesktop on the session bus): opened with CreateSession,
// SelectDevices (keyboard and pointer, kept until revoked, with the restore
// token of the last start) and Start; each of them answers through the
// Response signal of its Request object, which is subscribed on the path
// predicted from our handle token before the call is made.  Input events
// are sent without waiting for a reply.  Close() ends the session; the
// desktop ending it (the Session's Closed signal) drops it too.
//
// Opening blocks the caller in a local event loop, bounded in time: no
// portal, or one without the interface, fails within the call timeout.

#include "protocol/result.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace varek {

inline constexpr const char PORTAL_SERVICE[] = "org.freedesktop.portal.Desktop";
inline constexpr const char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
inline constexpr const char PORTAL_REMOTE_DESKTOP[] = "org.freedesktop.portal.RemoteDesktop";
inline constexpr const char PORTAL_REQUEST[] = "org.freedesktop.portal.Request";
inline constexpr const char PORTAL_SESSION[] = "org.freedesktop.portal.Session";

// Device types of SelectDevices and persist modes.
inline constexpr std::uint32_t PORTAL_DEVICE_KEYBOARD = 1;
inline constexpr std::uint32_t PORTAL_DEVICE_POINTER = 2;
inline constexpr std::uint32_t PORTAL_PERSIST_UNTIL_REVOKED = 2;

struct PortalTimings {
    int callTimeoutMs = 5000;    // each method's reply, and the first two responses
    int startTimeoutMs = 120000; // Start: the user answers the desktop's dialog
};

class RemoteDesktopSession : public QObject {
    Q_OBJECT
public:
    explicit RemoteDesktopSession(QDBusConnection bus, PortalTimings timings = {}, QObject* parent = nullptr);
    ~RemoteDesktopSession() override; // closes an open session

    // CreateSession, SelectDevices, Start.  `restoreToken` may be empty.
    // The value is the new restore token of the start, empty when the desktop
    // gave none or the session was open already.
    Result<QString> open(const QString& restoreToken);
    bool isOpen() const { return !m_handle.isEmpty(); }
    bool isOpening() const { return m_opening; }
    const QString& handle() const { return m_handle; }

    // Session.Close, without waiting; the session is dropped at once.
    void close();

    // Input events, sent without waiting for a reply.  False when no
    // session is open or the message could not be queued.
    bool keyboardKeysym(std::uint32_t keysym, bool pressed);
    bool pointerMotion(double dx, double dy);
    bool pointerButton(int evdevButton, bool pressed);
    bool pointerAxisDiscrete(std::uint32_t axis, int steps);

    // Delivers a Closed signal that has arrived but waits in the event
    // queue (the caller may be busy in a long action).
    void takePendingSignals();

signals:
    // The desktop closed the session.
    void closed();
    // A Response arrived for the request waited for (internal).
    void answered();

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onClosed(const QVariantMap& details);

private:
    // The Response of a request: its code (0: done) and results.
    struct Answer {
        uint response = 2;
        QVariantMap results;
    };
    // The request's Response, or why none came.
    Result<Answer> request(const QString& method, QVariantList args, QVariantMap options, int responseTimeoutMs);
    QString senderPart() const;
    bool subscribeResponse(const QString& path);
    void unsubscribeResponse();
    void drop();
    bool notify(const QString& method, const QVariantList& tail);

    QDBusConnection m_bus;
    PortalTimings m_timings;
    QString m_handle;
    bool m_opening = false;
    QString m_requestPath; // the Request whose Response we wait for
    std::optional<Answer> m_answer;
};

} // namespace varek
