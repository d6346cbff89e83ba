#pragma once
// Waiting in tests.  A test waits for what it needs next (QTRY_VERIFY,
// QTRY_COMPARE, QSignalSpy::wait); only a test that proves something does
// NOT happen waits a bounded while, and says so with the helper below.

#include <QTest>

namespace varek::testing {

// Runs the event loop for `ms` and returns false as soon as `happened()`
// turns true; true when it stayed false the whole time.
template <typename Condition> [[nodiscard]] bool nothingHappensWithin(int ms, Condition happened) {
    return !QTest::qWaitFor(happened, ms);
}

} // namespace varek::testing
