#pragma once
// Keeps the registered ring connected: connects at start when the user
// wants it, takes a dropped link up again with back-off (1 s, 2 s, 5 s,
// 10 s, then every 30 s while the ring stays registered), and takes the
// link down before the computer sleeps and up again after it wakes.
//
// Every attempt is a full connection of the ring link (subscription,
// firmware check, settings read; the keepalive timer runs on its own).
// Attempts never interrupt a long operation: while the link is busy they
// wait until it is idle.  Disconnect and Forget stop the attempts; Connect
// and Reconnect allow them again; a rejected firmware ends them, since the
// ring is then no longer registered.
//
// No widgets: the windows read isReconnecting() and listen to
// reconnectingChanged().

#include "link/ringlink.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace varek {

// Waits before the attempts, in ms.  The defaults are the product's; tests
// shorten them.
struct ReconnectTimings {
    QList<int> backoffMs{1000, 2000, 5000, 10000}; // the first attempts after a drop
    int steadyMs = 30000;                          // every later attempt
};

class Reconnector : public QObject {
    Q_OBJECT
public:
    explicit Reconnector(RingLink& link, QObject* parent = nullptr);
    ~Reconnector() override;

    ReconnectTimings& timings() { return m_timings; }
    void setTimings(const ReconnectTimings& timings) { m_timings = timings; }

    // A fixed address to keep connected (a tool's session); without one the
    // registered ring's ("DeviceAddress" while "DeviceName" is set).
    void setAddress(const QString& address) { m_address = address; }

    // The user's choice (automatic connection).  Off: no attempts after a
    // drop and no connection at start; what the user asks for still runs.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    // Waiting for the next attempt or making one.
    bool isReconnecting() const { return m_reconnecting; }
    // An attempt (a connection with its settings read) is running.
    bool isAttempting() const { return m_attempting; }
    // Attempts made since the last connection (or stop()).
    int attempts() const { return m_attempts; }

    // Disconnect, Forget Device: no attempts until allow().
    void stop();
    // Connect, Reconnect: attempts are allowed again; when the link is not
    // up once the user's own connection ends, the back-off starts.
    void allow();
    // At start: with the option on and a ring registered, connect (a full
    // connection, as the Connect button makes), then keep the link up.
    void connectAtStartup();

    // Before the computer sleeps: no attempts, no keepalive, held buttons
    // released, the link closed cleanly.  After it wakes: keepalive again
    // and, when the ring was connected before or the option is on, an
    // attempt at once followed by the usual back-off.
    QCoro::Task<void> prepareForSleep();
    void resumeFromSleep();

signals:
    void reconnectingChanged(bool reconnecting);
    // One attempt begins (number n since the drop, from 1).
    void attemptStarted(int n);
    // The next attempt comes after this wait.
    void attemptScheduled(int delayMs);

private:
    void onLinkLost();
    void onConnectionChanged(bool connected);
    void begin(bool immediately);
    void scheduleNext();
    void onTimer();
    QCoro::Task<void> attempt();
    void setReconnecting(bool on);
    bool wanted() const;

    RingLink& m_link;
    QString m_address;
    ReconnectTimings m_timings;
    QTimer m_timer;
    bool m_enabled = true;
    bool m_allowed = true; // false after Disconnect / Forget until Connect
    bool m_sleeping = false;
    bool m_wasConnectedAtSleep = false;
    bool m_reconnecting = false;
    bool m_attempting = false;
    bool m_waitingForIdle = false;
    int m_attempts = 0;
    int m_step = 0;
};

} // namespace varek
