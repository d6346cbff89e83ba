/*
 * Plays the suspend handshake on the event loop. Inhibit gives the caller the write end of a pipe
 * and watches the read end, whose end-of-file tells lockClosed that the lock is gone. Suspend
 * announces the sleep and marks it pending in m_suspending; then either maybeSleep, once no delay
 * lock on sleep is left, or the delay timer clears that mark and schedules wake.
 */
#include "fakelogind.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QSocketNotifier>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

FakeLogind::FakeLogind(const QDBusConnection& bus, int sleepMs, int maxDelayMs, QObject* parent)
    : QObject(parent), m_bus(bus), m_sleepMs(sleepMs), m_maxDelayMs(maxDelayMs) {
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, [this] {
        QTextStream(stderr) << "fake-logind: a delay lock outlived " << m_maxDelayMs << " ms; sleeping anyway"
                            << Qt::endl;
        // Cleared here so that a lock closed after the timeout finds nothing pending in maybeSleep
        // and does not schedule a second wake-up.
        m_suspending = false;
        QTimer::singleShot(m_sleepMs, this, &FakeLogind::wake);
    });
}

FakeLogind::~FakeLogind() {
    for (auto& l : m_locks) {
        // The notifier goes before its descriptor is closed, so it does not watch a number that is
        // no longer open.
        delete l.watch;
        ::close(l.readEnd);
    }
}

bool FakeLogind::publish(QString* error) {
    if (!m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                              QDBusConnection::ExportScriptableContents)) {
        *error = QStringLiteral("cannot export /org/freedesktop/login1");
        return false;
    }
    // Both objects are registered before the service name is requested, so a client that waits for
    // the name finds them in place.
    auto* control = new FakeLogindControl(*this);
    control->setParent(this);
    m_bus.registerObject(QStringLiteral("/org/varek/FakeLogind"), control, QDBusConnection::ExportScriptableContents);
    if (!m_bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        *error = m_bus.lastError().message();
        return false;
    }
    return true;
}

// Counts delay locks on anything, while maybeSleep waits just for those on sleep: a delay lock on
// "shutdown" adds 1 here but holds nothing back.
int FakeLogind::openDelayLocks() const {
    int n = 0;
    for (const auto& l : m_locks)
        n += l.delay ? 1 : 0;
    return n;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode) {
    if (mode != QLatin1String("delay") && mode != QLatin1String("block")) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Unknown inhibitor mode %1").arg(mode));
        return {};
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs this process starts; an inherited write end would
    // keep the lock open after its holder closed it.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("cannot create the inhibitor pipe"));
        return {};
    }
    Lock lock;
    lock.readEnd = fds[0];
    lock.delay = mode == QLatin1String("delay");
    // `what` is a colon-separated list compared by whole entries, so "shutdown:sleep" counts as a
    // sleep lock.
    lock.sleep = what.split(QLatin1Char(':')).contains(QStringLiteral("sleep"));
    lock.watch = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    // The lock is identified by its descriptor, not by a pointer, because m_locks moves its
    // elements as it grows and shrinks.
    const int readEnd = fds[0];
    connect(lock.watch, &QSocketNotifier::activated, this, [this, readEnd] { lockClosed(readEnd); });
    m_locks.push_back(lock);
    QTextStream(stderr) << "fake-logind: " << mode << " lock on " << what << " for " << who << " (" << why << ")"
                        << Qt::endl;
    // The caller gets its own copy; ours goes, so closing theirs ends it.
    QDBusUnixFileDescriptor handed(fds[1]);
    ::close(fds[1]);
    return handed;
}

void FakeLogind::lockClosed(int readEnd) {
    for (auto it = m_locks.begin(); it != m_locks.end(); ++it) {
        if (it->readEnd != readEnd)
            continue;
        // This runs inside the notifier's own signal, so it is disabled at once but deleted later.
        it->watch->setEnabled(false);
        it->watch->deleteLater();
        ::close(it->readEnd);
        m_locks.erase(it);
        break;
    }
    maybeSleep();
}

void FakeLogind::Suspend(bool) {
    if (m_suspending)
        return;
    // One block lock on sleep refuses the request before any state changes or a signal goes out.
    for (const auto& l : m_locks) {
        if (l.sleep && !l.delay) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.OperationInProgress"),
                           QStringLiteral("Operation inhibited"));
            return;
        }
    }
    // The mark and the timer are set before maybeSleep, which needs the first and stops the
    // second. With no delay locks the sleep therefore begins at once and wake follows after
    // m_sleepMs.
    m_suspending = true;
    emit PrepareForSleep(true);
    m_delayTimer.start(m_maxDelayMs);
    maybeSleep();
}

void FakeLogind::maybeSleep() {
    if (!m_suspending)
        return;
    for (const auto& l : m_locks)
        if (l.sleep && l.delay)
            return;
    m_delayTimer.stop();
    m_suspending = false;
    QTimer::singleShot(m_sleepMs, this, &FakeLogind::wake);
}

void FakeLogind::wake() {
    emit PrepareForSleep(false);
}
