#pragma once
// org.freedesktop.login1.Manager as far as sleep goes: Inhibit() hands out
// "delay" and "block" locks as file descriptors, Suspend() announces the
// sleep with PrepareForSleep(true), waits until every delay lock on "sleep"
// is closed (or the longest delay passed), sleeps a moment and announces the
// wake-up with PrepareForSleep(false).
//
// Control (org.varek.FakeLogind1 at /org/varek/FakeLogind): emit
// PrepareForSleep directly, and count the open delay locks.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTimer>

#include <vector>

class QSocketNotifier;

class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind(const QDBusConnection& bus, int sleepMs, int maxDelayMs, QObject* parent = nullptr);
    ~FakeLogind() override;
    bool publish(QString* error);

    int openDelayLocks() const;

public slots:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                                 const QString& mode);
    Q_SCRIPTABLE void Suspend(bool interactive);

signals:
    Q_SCRIPTABLE void PrepareForSleep(bool start);

private:
    struct Lock {
        int readEnd = -1;
        bool delay = false;
        bool sleep = false;
        QSocketNotifier* watch = nullptr;
    };
    void lockClosed(int readEnd);
    void maybeSleep();
    void wake();

    QDBusConnection m_bus;
    int m_sleepMs;
    int m_maxDelayMs;
    std::vector<Lock> m_locks;
    bool m_suspending = false;
    QTimer m_delayTimer;
};

// The control side.
class FakeLogindControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varek.FakeLogind1")
public:
    explicit FakeLogindControl(FakeLogind& logind) : m_logind(logind) {}

public slots:
    Q_SCRIPTABLE void EmitPrepareForSleep(bool start) { emit m_logind.PrepareForSleep(start); }
    Q_SCRIPTABLE uint DelayLocks() const { return uint(m_logind.openDelayLocks()); }

private:
    FakeLogind& m_logind;
};
