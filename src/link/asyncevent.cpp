/*
 * Coroutine waits built on the Qt event loop: a one-shot event with a time-out, and a pause that
 * does not end early. wait() suspends on an Awaiter that registers a shared Waiter with the event.
 * set(), the destructor or the time-out marks that waiter done and resumes it, and whichever comes
 * second finds the flag and leaves it alone.
 */
#include "link/asyncevent.h"

#include <QTimer>

namespace varek {

namespace {

// The lambda's copy of `keep` holds the waiter until the later turn, when the event and its list
// may be gone.
void resumeLater(const std::shared_ptr<void>& keep, std::coroutine_handle<> handle) {
    QTimer::singleShot(0, [keep, handle] { handle.resume(); });
}

// Resumes the awaiting coroutine when `timer` fires once.
struct TimerAwaiter {
    QTimer* timer;
    std::chrono::milliseconds interval;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        connection = QObject::connect(timer, &QTimer::timeout, timer, [this, handle] {
            // Cut before resuming: pauseAtLeast() may start the same timer again, and an old
            // connection would then resume a stale handle.
            QObject::disconnect(connection);
            handle.resume();
        });
        timer->start(interval);
    }
    void await_resume() const noexcept {}
};

} // namespace

struct AsyncEvent::Awaiter {
    AsyncEvent* event;
    std::chrono::milliseconds timeout;
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();

    bool await_ready() const noexcept { return event->m_set; }

    void await_suspend(std::coroutine_handle<> handle) {
        waiter->handle = handle;
        event->m_waiters.push_back(waiter);
        if (timeout.count() >= 0) {
            std::shared_ptr<Waiter> w = waiter;
            // A waiter that timed out stays in the event's list; set() and the destructor skip it
            // by the same flag.
            QTimer::singleShot(timeout, Qt::PreciseTimer, [w] {
                if (w->done)
                    return;
                w->done = true;
                w->handle.resume();
            });
        }
    }

    // No handle means await_ready() found the event set and the coroutine was not suspended at
    // all.
    bool await_resume() const noexcept { return !waiter->handle || waiter->signalled; }
};

AsyncEvent::~AsyncEvent() {
    // Waiters of a vanished event end as if timed out.
    for (auto& w : m_waiters) {
        if (w->done)
            continue;
        w->done = true;
        resumeLater(w, w->handle);
    }
}

void AsyncEvent::set() {
    m_set = true;
    std::vector<std::shared_ptr<Waiter>> waiters;
    waiters.swap(m_waiters);
    for (auto& w : waiters) {
        if (w->done)
            continue;
        w->done = true;
        w->signalled = true;
        resumeLater(w, w->handle);
    }
}

QCoro::Task<void> pauseAtLeast(std::chrono::milliseconds duration) {
    using clock = std::chrono::steady_clock;
    const clock::time_point end = clock::now() + duration;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    clock::duration left = duration;
    do {
        // Rounded up: with 0.3 ms left the timer gets 1 ms, not 0, which would fire at once and
        // spin.
        const auto interval = std::chrono::ceil<std::chrono::milliseconds>(left);
        // A named awaiter: temporaries with destructors inside a co_await
        // expression are not safe with this compiler.
        TimerAwaiter awaiter{&timer, interval, {}};
        co_await awaiter;
        left = end - clock::now();
    } while (left > clock::duration::zero());
}

QCoro::Task<bool> AsyncEvent::wait(std::chrono::milliseconds timeout) {
    // A named awaiter: temporaries with destructors inside a co_await
    // expression are not safe with this compiler.
    Awaiter awaiter{this, timeout};
    const bool signalled = co_await awaiter;
    co_return signalled;
}

} // namespace varek
