// Automatic connection against the in-process virtual ring: a dropped link
// comes back with back-off, the user's Disconnect and Forget stop it, a
// rejected firmware ends it, long operations are never interrupted, sleep
// closes the link and the wake-up brings it back.  The waits are shortened
// through the timings hook.

#include "link/linkfixture.h"
#include "link/reconnector.h"
#include "protocol/log.h"
#include "store/preferences.h"
#include "transfer/transfer.h"

#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

namespace {

ReconnectTimings shortTimings() {
    ReconnectTimings t;
    t.backoffMs = {20, 40, 60, 80};
    t.steadyMs = 100;
    return t;
}

struct ReconnectFixture {
    IsolatedPreferences prefs;
    LinkFixture f;
    Reconnector reconnector{f.link};

    ReconnectFixture() {
        reconnector.setTimings(shortTimings());
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(f.ring().address());
    }
    // An attempt that connected is still reading the settings: let it end
    // before the link goes.
    ~ReconnectFixture() { QTRY_VERIFY_WITH_TIMEOUT(!reconnector.isAttempting(), 3000); }
    VirtualRingFirmware& ring() { return f.ring(); }
    RingLink& link() { return f.link; }
    // The GET requests of a settings read reached the ring since the mark.
    bool settingsReadSince(int mark) const {
        const auto packets = f.central.ring()->commandPackets().mid(mark);
        return packets.contains(buildGet(OPCODE_GET_SENSITIVITY)) && packets.contains(buildGet(OPCODE_GET_USER_NAME));
    }
};

} // namespace

class TestReconnector : public QObject {
    Q_OBJECT
private slots:
    void dropReconnectsAndGesturesRunAgain();
    void keepaliveFailureCountsAsDrop();
    void backoffStepsUntilTheRingReturns();
    void userDisconnectAndForgetStopAttempts_data();
    void userDisconnectAndForgetStopAttempts();
    void rejectedFirmwareStops();
    void longOperationIsNotInterrupted();
    void flashIsNotInterrupted();
    void sleepClosesAndWakeReconnects();
    void startupConnection_data();
    void startupConnection();
};

void TestReconnector::dropReconnectsAndGesturesRunAgain() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    QSignalSpy lost(&r.link(), &RingLink::linkLost);
    QSignalSpy reconnecting(&r.reconnector, &Reconnector::reconnectingChanged);
    const int mark = int(r.ring().commandPackets().size());
    const int releases = r.f.mouse.releases;

    r.ring().dropLink();
    QCOMPARE(lost.size(), 1);
    QVERIFY(!r.link().isConnected());
    QVERIFY(r.reconnector.isReconnecting());
    QCOMPARE(r.f.mouse.releases, releases + 1); // held buttons go with the link

    QTRY_VERIFY(r.link().isConnected());
    QVERIFY(!r.reconnector.isReconnecting());
    QCOMPARE(reconnecting.size(), 2);
    // A full connection: the settings are read again.
    QTRY_VERIFY(r.settingsReadSince(mark));

    r.ring().sendGesture(21);
    QTRY_COMPARE(r.f.runner.keys, QStringList{QStringLiteral("actionSwipeUp")});
}

void TestReconnector::keepaliveFailureCountsAsDrop() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    QSignalSpy lost(&r.link(), &RingLink::linkLost);
    r.ring().addFault(VirtualRingFault::refuseWrite(OPCODE_PING_KEEPALIVE, QStringLiteral("GATT error 14")));
    LogCapture log;
    QCoro::waitFor(r.link().handlePingKeepAlive());
    QCOMPARE(lost.size(), 1);
    QVERIFY(log.contains(QStringLiteral("GATT error 14")));
    QTRY_VERIFY(r.link().isConnected());
    QCOMPARE(lost.size(), 1);
}

void TestReconnector::backoffStepsUntilTheRingReturns() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    QSignalSpy scheduled(&r.reconnector, &Reconnector::attemptScheduled);
    r.ring().setInRange(false);
    QTRY_VERIFY_WITH_TIMEOUT(r.reconnector.attempts() >= 6, 5000);
    QVERIFY(!r.link().isConnected());
    QVERIFY(r.reconnector.isReconnecting());
    QList<int> delays;
    for (int i = 0; i < 6; ++i)
        delays << scheduled.at(i).at(0).toInt();
    QCOMPARE(delays, (QList<int>{20, 40, 60, 80, 100, 100}));

    r.ring().setInRange(true);
    QTRY_VERIFY_WITH_TIMEOUT(r.link().isConnected(), 2000);
    QVERIFY(!r.reconnector.isReconnecting());
    // The next drop starts the back-off from its first step again.
    scheduled.clear();
    r.ring().dropLink();
    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.at(0).at(0).toInt(), 20);
    QTRY_VERIFY(r.link().isConnected());
}

void TestReconnector::userDisconnectAndForgetStopAttempts_data() {
    QTest::addColumn<bool>("forget");
    QTest::newRow("disconnect") << false;
    QTest::newRow("forget") << true;
}

void TestReconnector::userDisconnectAndForgetStopAttempts() {
    QFETCH(bool, forget);
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    // Out of range, the back-off runs; then the user gives up on the ring.
    r.ring().setInRange(false);
    QTRY_VERIFY(r.reconnector.attempts() >= 1);
    r.reconnector.stop();
    if (forget)
        prefs::clearRegisteredDevice();
    QVERIFY(!r.reconnector.isReconnecting());
    const int attempts = r.reconnector.attempts();
    r.ring().setInRange(true);
    QSignalSpy started(&r.reconnector, &Reconnector::attemptStarted);
    QVERIFY(nothingHappensWithin(300, [&] { return !started.isEmpty(); }));
    QCOMPARE(r.reconnector.attempts(), attempts);
    QVERIFY(!r.link().isConnected());

    // A connected ring that drops after Disconnect is left alone as well.
    if (!forget) {
        QVERIFY(r.f.connect());
        r.ring().dropLink();
        QTRY_VERIFY(!r.link().isConnected());
        QVERIFY(!r.reconnector.isReconnecting());
        // Connect / Reconnect allow the attempts again.
        r.reconnector.allow();
        QVERIFY(r.reconnector.isReconnecting());
        QTRY_VERIFY(r.link().isConnected());
    }
}

void TestReconnector::rejectedFirmwareStops() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    r.ring().setFirmwareRevision(QStringLiteral("1.0.4")); // updated while away
    QSignalSpy cleared(&r.link(), &RingLink::registrationCleared);
    r.ring().dropLink();
    QTRY_COMPARE(cleared.size(), 1);
    QTRY_VERIFY(!r.reconnector.isReconnecting());
    QCOMPARE(r.reconnector.attempts(), 1);
    QVERIFY(prefs::deviceName().isEmpty());
    QSignalSpy started(&r.reconnector, &Reconnector::attemptStarted);
    QVERIFY(nothingHappensWithin(300, [&] { return !started.isEmpty(); }));
}

void TestReconnector::longOperationIsNotInterrupted() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    QSignalSpy started(&r.reconnector, &Reconnector::attemptStarted);
    {
        const LinkBusyScope flash(r.link()); // a flash that outlives the drop
        r.ring().dropLink();
        QVERIFY(r.reconnector.isReconnecting());
        QVERIFY(nothingHappensWithin(300, [&] { return !started.isEmpty(); })); // well past the first steps
        QVERIFY(!r.link().isConnected());
    }
    // Once it ends, the attempt follows.
    QTRY_COMPARE(started.size(), 1);
    QTRY_VERIFY(r.link().isConnected());
}

void TestReconnector::flashIsNotInterrupted() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    ProfileTransfer transfer(r.link());
    TransferTimings& t = transfer.timings();
    t.postWrite = t.chunkPause = 0.0;
    t.timeout = t.commitTimeout = 0.4;
    // The ring leaves at the first DATA chunk; the flash still waits for
    // its reply while the back-off's first steps pass.
    r.ring().addFault(VirtualRingFault::dropLink(OPCODE_FLASH_PROFILE_DATA));
    int attemptsDuringFlash = 0;
    connect(&r.reconnector, &Reconnector::attemptStarted, this, [&] { attemptsDuringFlash += r.link().isBusy(); });
    QSignalSpy lost(&r.link(), &RingLink::linkLost);
    const Result<void> flashed = QCoro::waitFor(transfer.flashImage(VirtualRingFirmware::factoryImage()));
    QVERIFY(!flashed);
    QCOMPARE(lost.size(), 1);
    QTRY_VERIFY(r.link().isConnected());
    QCOMPARE(attemptsDuringFlash, 0);
}

void TestReconnector::sleepClosesAndWakeReconnects() {
    ReconnectFixture r;
    QVERIFY(r.f.connect());
    const int releases = r.f.mouse.releases;
    QCoro::waitFor(r.reconnector.prepareForSleep());
    QVERIFY(!r.link().isConnected());
    QVERIFY(!r.link().client()); // closed cleanly, not dropped
    QVERIFY(!r.link().batTimer().isActive());
    QVERIFY(r.f.mouse.releases > releases);
    QSignalSpy started(&r.reconnector, &Reconnector::attemptStarted);
    QVERIFY(nothingHappensWithin(200, [&] { return !started.isEmpty(); })); // no attempts while asleep

    QSignalSpy scheduled(&r.reconnector, &Reconnector::attemptScheduled);
    r.reconnector.resumeFromSleep();
    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.at(0).at(0).toInt(), 0); // at once
    QTRY_VERIFY(r.link().isConnected());
    QVERIFY(r.link().batTimer().isActive());
}

void TestReconnector::startupConnection_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("connects");
    QTest::newRow("on, registered") << true << true << true;
    QTest::newRow("off, registered") << false << true << false;
    QTest::newRow("on, nothing registered") << true << false << false;
}

void TestReconnector::startupConnection() {
    QFETCH(bool, enabled);
    QFETCH(bool, registered);
    QFETCH(bool, connects);
    ReconnectFixture r;
    if (!registered)
        prefs::clearRegisteredDevice();
    r.reconnector.setEnabled(enabled);
    r.reconnector.connectAtStartup();
    if (connects) {
        QTRY_VERIFY(r.link().isConnected());
    } else {
        QSignalSpy started(&r.reconnector, &Reconnector::attemptStarted);
        QVERIFY(nothingHappensWithin(200, [&] { return !started.isEmpty(); }));
        QVERIFY(!r.link().client());
    }
}

QTEST_GUILESS_MAIN(TestReconnector)
#include "test_reconnector.moc"
