// Automatic reconnection on the QtBluetooth central against the virtual
// BlueZ service: the ring drops the link, the daemon forgets the ring for a
// while, the ring refuses the first attempts.  Back-off shortened through
// the timings hook.

#include "bluezfixture.h"
#include "link/reconnector.h"
#include "store/preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace varek;
using vbluez_test::Control;
using namespace varek::testing;

namespace {

const QString RING = QString::fromLatin1(vbluez_test::RING);

// The link stack of the app with automatic reconnection, registered ring.
struct Fixture : BluezFixture {
    Reconnector reconnector{link};

    Fixture() {
        link.setTimings(fastTimings());
        ReconnectTimings t;
        t.backoffMs = {50, 100, 150};
        t.steadyMs = 200;
        reconnector.setTimings(t);
        varek::prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        varek::prefs::setDeviceAddress(RING);
    }
    ~Fixture() {
        QTRY_VERIFY_WITH_TIMEOUT(!reconnector.isAttempting(), 10000);
        reconnector.stop();
        if (link.client())
            (void)QCoro::waitFor(link.handleRemoveDevice());
    }
    bool connected() { return connect().connected(); }
    // Connected and done with the settings read.
    bool settled() const { return link.isConnected() && !link.isBusy() && !reconnector.isAttempting(); }
};

} // namespace

class TestReconnectOverBluez : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void ringDropsTheLink();
    void daemonForgetsTheRingForAWhile();
    void ringRefusesTheFirstAttempts();

private:
    Control m_control;
};

void TestReconnectOverBluez::initTestCase() {
    QVERIFY2(m_control.available(), "run through virtual-bluez (see tests/bluetooth/CMakeLists.txt)");
}

void TestReconnectOverBluez::init() {
    QVERIFY(m_control.reset());
}

void TestReconnectOverBluez::ringDropsTheLink() {
    Fixture f;
    QVERIFY(f.connected());
    QSignalSpy lost(&f.link, &RingLink::linkLost);
    QVERIFY(m_control.dropLink());
    QTRY_COMPARE(lost.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
    QCOMPARE(m_control.ringState().value(QStringLiteral("Notifying")).toBool(), true);
    // Notifications flow again and a gesture runs its action.
    QVERIFY(m_control.sendGesture(21));
    QTRY_COMPARE(f.runner.keys, QStringList{QStringLiteral("actionSwipeUp")});
}

void TestReconnectOverBluez::daemonForgetsTheRingForAWhile() {
    Fixture f;
    QVERIFY(f.connected());
    QVERIFY(m_control.vanish());
    // Each attempt scans for the address first: two of them take a few
    // seconds, more on a machine busy with other tests.
    QTRY_VERIFY_WITH_TIMEOUT(f.reconnector.attempts() >= 2, 30000);
    QVERIFY(!f.link.isConnected());
    QVERIFY(!m_control.ringState().value(QStringLiteral("Known")).toBool());
    // Back: a short discovery for the address finds it, and it connects.
    QVERIFY(m_control.setInRange(true));
    QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 20000);
    QVERIFY(m_control.ringState().value(QStringLiteral("Connected")).toBool());
}

void TestReconnectOverBluez::ringRefusesTheFirstAttempts() {
    Fixture f;
    QVERIFY(f.connected());
    QVERIFY(m_control.refuseConnections(2));
    QSignalSpy lost(&f.link, &RingLink::linkLost);
    QVERIFY(m_control.dropLink());
    QTRY_COMPARE(lost.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 15000);
    QCOMPARE(f.reconnector.attempts(), 3);
}

QTEST_GUILESS_MAIN(TestReconnectOverBluez)
#include "test_reconnect_over_bluez.moc"
