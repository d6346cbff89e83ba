// The ring link, router and device commands on the QtBluetooth central,
// against the virtual BlueZ service: the app's real BLE path end to end.

#include "bluezfixture.h"
#include "link/devicecommands.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "vbluez_control.h"

#include <QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varek;
using vbluez_test::Control;

namespace {

using testing::BluezFixture;

const QString RING = QString::fromLatin1(vbluez_test::RING);

} // namespace

class TestLinkOverBluez : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. When a check fails here, Qt Test runs none of the test
    // functions, so a missing service gives one clear message instead of a failure in each test.
    void initTestCase();
    void init();

    void findKeepsOnlyAppRings();
    void findWithAdapterOffIsEmpty();
    void connectChecksFirmware_data();
    void connectChecksFirmware();
    void unreadableFirmwareStaysConnected();
    void keepaliveStatusReachesTheRouter();
    void gestureRunsItsAction();
    void advancedExchangeRoundTrips();
    void droppedRingIsNotConnected();

private:
    // One control object serves all tests of the class. What a test changes in the service through
    // it stays in force until init() resets it.
    Control m_control;
};

void TestLinkOverBluez::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"),
             "run through virtual-bluez (see tests/bluetooth/CMakeLists.txt)");
    QVERIFY2(m_control.available(), "the virtual BlueZ service is not on the bus");
}

void TestLinkOverBluez::init() {
    QVERIFY(m_control.reset());
    // The firmware version is global state outside the fixture, so the value read in one test
    // would carry over to the next. unreadableFirmwareStaysConnected() relies on the 1.0.0 set
    // here.
    setFirmwareVersion(QStringLiteral("1.0.0"));
}

// Four rings are on the air: the one present after a reset and the three added here. Only names
// with the app ring wording pass, in either letter case; "Varek Ring" and the ring without a name
// are left out.
void TestLinkOverBluez::findKeepsOnlyAppRings() {
    QVERIFY(m_control.addRing(QStringLiteral("C4:5A:00:00:05:02"), QStringLiteral("Varek Ring")));
    QVERIFY(m_control.addRing(QStringLiteral("C4:5A:00:00:05:03"), QString()));
    QVERIFY(m_control.addRing(QStringLiteral("C4:5A:00:00:05:04"), QStringLiteral("varek app ring 2")));
    BluezFixture f;
    const QList<BleDeviceInfo> found = QCoro::waitFor(f.link.handleFindDevice());
    QStringList addresses;
    for (const auto& d : found)
        addresses << d.address;
    // The order in which a scan reports devices is not fixed, so the addresses are sorted before
    // they are compared with a fixed list.
    addresses.sort();
    QCOMPARE(addresses, (QStringList{RING, QStringLiteral("C4:5A:00:00:05:04")}));
    QCOMPARE(f.link.devices().size(), 4); // the complete scan stays on the link
}

// The central reports a scan with the adapter off as an error. The link turns that into an empty
// list, so callers of handleFindDevice() see no devices rather than a failure.
void TestLinkOverBluez::findWithAdapterOffIsEmpty() {
    QVERIFY(m_control.setPowered(false));
    BluezFixture f;
    QVERIFY(QCoro::waitFor(f.link.handleFindDevice()).isEmpty());
}

// The rows are judged against Studio 1.0.5. A build suffix does not count, so 1.0.5+7 is accepted
// like 1.0.5, while 1.0.4 is turned away.
void TestLinkOverBluez::connectChecksFirmware_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same version") << "1.0.5" << true;
    QTest::newRow("build suffix") << "1.0.5+7" << true;
    QTest::newRow("older") << "1.0.4" << false;
}

void TestLinkOverBluez::connectChecksFirmware() {
    QFETCH(QString, firmware);
    QFETCH(bool, accepted);
    QVERIFY(m_control.setFirmware(firmware, true));
    BluezFixture f;
    // The spy has to exist before connect(), because the warning is emitted while the connection
    // is being made.
    QSignalSpy warning(&f.link, &RingLink::firmwareWarning);
    LogCapture log;
    const ConnectResult r = f.connect();
    // Checked ahead of the branch on purpose: the version that was read is stored for a rejected
    // ring as well.
    QCOMPARE(FIRMWARE_VERSION(), firmware);
    if (accepted) {
        QVERIFY2(r.connected(), qPrintable(r.error));
        QVERIFY(log.contains(QStringLiteral("Ok: Studio 1.0.5 is compatible with firmware ") + firmware));
        QVERIFY(f.link.isConnected());
        QCOMPARE(warning.count(), 0);
        f.disconnect();
    } else {
        QCOMPARE(r.kind, ConnectResult::Kind::Rejected);
        QCOMPARE(warning.count(), 1);
        QVERIFY(warning.first().first().toString().startsWith(QStringLiteral("Detected firmware version: 1.0.4\n")));
        QVERIFY(!f.link.isConnected());
        // The link already says it is not connected, but the service may learn of the closed
        // connection a little later, so its side is polled for up to 3 seconds.
        QVERIFY(
            QTest::qWaitFor([&] { return !m_control.ringState().value(QStringLiteral("Connected")).toBool(); }, 3000));
    }
}

void TestLinkOverBluez::unreadableFirmwareStaysConnected() {
    // The second argument makes the characteristic unreadable, so the version check has nothing to
    // compare. That leads to a toast and a kept connection, unlike a version that was read and
    // found too old.
    QVERIFY(m_control.setFirmware(QString(), false));
    BluezFixture f;
    QSignalSpy toast(&f.link, &RingLink::toast);
    const ConnectResult r = f.connect();
    QVERIFY2(r.connected(), qPrintable(r.error));
    // Still the value from init(): a failed read leaves no other version behind.
    QCOMPARE(FIRMWARE_VERSION(), QStringLiteral("1.0.0"));
    QVERIFY(f.link.isConnected());
    QCOMPARE(toast.count(), 1);
    QVERIFY(toast.first().first().toString().startsWith(QStringLiteral("Could not verify firmware version.")));
    f.disconnect();
}

void TestLinkOverBluez::keepaliveStatusReachesTheRouter() {
    BluezFixture f;
    QVERIFY(f.connect().connected());
    // Created after the connection is up, so only battery texts that come later are counted.
    QSignalSpy battery(&f.router, &NotificationRouter::batteryText);
    QCoro::waitFor(f.link.handlePingKeepAlive());
    // The status comes back as a notification, separate from the keepalive call, so the event loop
    // has to run until the router has handled it.
    QVERIFY(QTest::qWaitFor([&] { return battery.count() > 0; }, 3000));
    QCOMPARE(battery.first().first().toString(), QStringLiteral("87%"));
    QVERIFY(m_control.commandPackets().contains(buildKeepalive()));
    f.disconnect();
}

// Follows one gesture the whole way: the service sends code 21, the link hands the notification to
// the router, and the router has the recording runner perform the action. Comparing the full list
// also shows that the action ran a single time.
void TestLinkOverBluez::gestureRunsItsAction() {
    BluezFixture f;
    QVERIFY(f.connect().connected());
    QVERIFY(m_control.sendGesture(21));
    QVERIFY(QTest::qWaitFor([&] { return !f.runner.keys.isEmpty(); }, 3000));
    QCOMPARE(f.runner.keys, QStringList{QStringLiteral("actionSwipeUp")});
    f.disconnect();
}

void TestLinkOverBluez::advancedExchangeRoundTrips() {
    BluezFixture f;
    QVERIFY(f.connect().connected());
    // The two bytes of 0x1234 differ, so a mix-up of the byte order on the way back would show as
    // 0x3412.
    QVERIFY(QCoro::waitFor(f.commands.advancedSetFlagGroup(3, 0x1234)));
    const auto word = QCoro::waitFor(f.commands.advancedGetFlagGroup(3));
    QVERIFY(word.has_value());
    QCOMPARE(*word, uint16_t(0x1234));
    const auto info = QCoro::waitFor(f.commands.advancedFetchProtocolInfo());
    QVERIFY(info.has_value());
    QCOMPARE(int((*info)[0]), EXPECTED_PROTOCOL_VER);
    f.disconnect();
}

void TestLinkOverBluez::droppedRingIsNotConnected() {
    BluezFixture f;
    QVERIFY(f.connect().connected());
    QVERIFY(m_control.setInRange(false));
    // The loss reaches the link through the event loop, so the test waits for it before it tries
    // to send.
    QVERIFY(QTest::qWaitFor([&] { return !f.link.isConnected(); }, 3000));
    // Nothing is sent while the ring is away, and the link stays usable.
    QCoro::waitFor(f.link.handlePingKeepAlive());
    // The predicate accepts any packet. An empty result therefore means that no reply came, not
    // that one was filtered out.
    const auto reply =
        QCoro::waitFor(f.link.bleExchangeNotify(buildGetFlagGroup(1), [](const QByteArray&) { return true; }));
    QVERIFY(!reply.has_value());
    QVERIFY(m_control.setInRange(true));
    QVERIFY(f.connect().connected());
    f.disconnect();
}

// Provides an event loop without a GUI, which QtBluetooth, D-Bus and the awaited tasks need.
QTEST_GUILESS_MAIN(TestLinkOverBluez)
#include "test_link_over_bluez.moc"
