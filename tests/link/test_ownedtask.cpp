// onFinished: the result reaches the callback while the owner lives; an
// owner destroyed before the task ends gets nothing, and the task still
// runs to its end.

#include "link/asyncevent.h"
#include "link/ownedtask.h"

#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Waits for `event`, notes that it ran to its end, returns `value`.
QCoro::Task<int> valueAfter(varek::AsyncEvent& event, int value, bool& ended) {
    co_await event.wait(-1ms);
    ended = true;
    co_return value;
}

QCoro::Task<void> nothingAfter(varek::AsyncEvent& event, bool& ended) {
    co_await event.wait(-1ms);
    ended = true;
}

QCoro::Task<int> valueAtOnce(int value) {
    co_return value;
}

} // namespace

class TestOwnedTask : public QObject {
    Q_OBJECT
private slots:
    void resultReachesALivingOwner();
    void ownerGoneBeforeTheEnd_data();
    void ownerGoneBeforeTheEnd();
    void taskFinishedBeforeTheCall();
};

void TestOwnedTask::resultReachesALivingOwner() {
    varek::AsyncEvent event;
    bool ended = false;
    QObject owner;
    int got = 0;
    int calls = 0;
    varek::onFinished(valueAfter(event, 42, ended), &owner, [&](int value) {
        got = value;
        ++calls;
    });
    QCOMPARE(calls, 0);
    event.set();
    QTRY_COMPARE(calls, 1);
    QCOMPARE(got, 42);
    QVERIFY(ended);

    // A void task, and a callback that ignores a result.
    varek::AsyncEvent second;
    bool voidEnded = false;
    bool voidCalled = false;
    bool ignoredCalled = false;
    varek::onFinished(nothingAfter(second, voidEnded), &owner, [&] { voidCalled = true; });
    varek::onFinished(valueAfter(second, 7, ended), &owner, [&] { ignoredCalled = true; });
    second.set();
    QTRY_VERIFY(voidCalled && ignoredCalled);
    QVERIFY(voidEnded);
}

void TestOwnedTask::ownerGoneBeforeTheEnd_data() {
    QTest::addColumn<bool>("withCallback");
    QTest::newRow("callback") << true;
    QTest::newRow("no callback") << false;
}

void TestOwnedTask::ownerGoneBeforeTheEnd() {
    QFETCH(bool, withCallback);
    varek::AsyncEvent event;
    bool ended = false;
    bool called = false;
    auto owner = std::make_unique<QObject>();
    // The callback would use the owner: it must never run once it is gone.
    QObject* raw = owner.get();
    if (withCallback)
        varek::onFinished(valueAfter(event, 1, ended), owner.get(), [&called, raw](int) {
            called = true;
            raw->setObjectName(QStringLiteral("touched"));
        });
    else
        varek::onFinished(valueAfter(event, 1, ended), owner.get());
    owner.reset();
    event.set();
    QTRY_VERIFY(ended);
    QCoreApplication::processEvents(); // anything queued behind the end
    QVERIFY(!called);
}

void TestOwnedTask::taskFinishedBeforeTheCall() {
    QObject owner;
    int got = 0;
    varek::onFinished(valueAtOnce(5), &owner, [&](int value) { got = value; });
    QTRY_COMPARE(got, 5);
}

QTEST_GUILESS_MAIN(TestOwnedTask)
#include "test_ownedtask.moc"
