#pragma once
// A one-shot event that coroutines wait on with a time-out, as the ring
// operations use for their reply slots.  set() never resumes a waiter from
// inside the caller: waiters continue on a later turn of the event loop, so
// the notification callback that sets the event finishes first.  Each
// waiter resumes exactly once, either for the event or for its time-out.

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <vector>

namespace varek {

class AsyncEvent {
public:
    AsyncEvent() = default;
    ~AsyncEvent();
    AsyncEvent(const AsyncEvent&) = delete;
    AsyncEvent& operator=(const AsyncEvent&) = delete;

    bool isSet() const { return m_set; }
    void set();

    // True when the event was set (also before the call), false when the
    // time-out ran out first or the event went away.  A negative time-out
    // waits without limit.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout);

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool done = false;
        bool signalled = false;
    };
    struct Awaiter;

    bool m_set = false;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

// Suspends the calling coroutine for at least `duration`, and only a
// millisecond or so more when the event loop is free: a precise timer, and
// if it fires early (or the clock says so), another wait for the rest.
// Plain Qt timers are coarse and may fire up to 5 % early, which cuts short
// the pauses the ring needs.  A duration of zero still lets the event loop
// run once.
QCoro::Task<void> pauseAtLeast(std::chrono::milliseconds duration);

// Seconds as the descriptions give them, to a timer interval.
inline std::chrono::milliseconds secondsToMs(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

} // namespace varek
