#pragma once
// Follows the computer's suspend and resume through logind on the system
// bus (org.freedesktop.login1): PrepareForSleep(true) before the sleep,
// PrepareForSleep(false) after the wake-up.  While it watches, it holds a
// "delay" inhibitor lock so the system waits (a few seconds at most) until
// the app has done its part; releaseSleepDelay() lets it go on.
//
// Without logind on the bus (other systems, tests) it does nothing and
// prints one WARNING: line.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace varek {

class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~SleepWatcher() override;

    bool isAvailable() const { return m_available; }
    // True while the delay lock is held.
    bool holdsSleepDelay() const { return m_lock.isValid(); }
    // The work before the sleep is done: the system may sleep now.
    void releaseSleepDelay();

signals:
    void aboutToSleep();
    void resumed();

private slots:
    void onPrepareForSleep(bool start);

private:
    void takeSleepDelay();

    QDBusConnection m_bus;
    bool m_available = false;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace varek
