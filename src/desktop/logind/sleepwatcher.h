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

#include <optional>

namespace varek {

class SleepWatcher : public QObject {
    Q_OBJECT
public:
    // Watches on the system bus from start(): connecting to the bus and
    // asking logind wait for answers, which the app's start need not.
    explicit SleepWatcher(QObject* parent = nullptr);
    // Watches on `bus` from now on.
    explicit SleepWatcher(const QDBusConnection& bus, QObject* parent = nullptr);
    ~SleepWatcher() override;

    // Begins watching, once; later calls do nothing.
    void start();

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

    std::optional<QDBusConnection> m_bus;
    bool m_started = false;
    bool m_available = false;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace varek
