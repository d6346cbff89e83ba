// The QtBluetooth central end to end: Qt's BlueZ backend talking D-Bus to
// the virtual BlueZ service, which runs the virtual ring firmware.

#include "link/bluetooth/qtblecentral.h"
#include "protocol/opcodes.h"
#include "vbluez_control.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace std::chrono_literals;
using vbluez_test::Control;

namespace {

const QString RING = QString::fromLatin1(vbluez_test::RING);
const QString GESTURE = QString::fromLatin1(GESTURE_CHAR_UUID);
const QString FIRMWARE = QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID);

// Keeps scans and expected timeouts down to a few seconds. connectFailures() shortens the connect
// limit further for the ring that does not answer.
QtBleTimings fastTimings() {
    QtBleTimings t;
    t.scan = 1200ms;
    t.addressScan = 1500ms;
    t.connect = 4000ms;
    t.operation = 1500ms;
    t.disconnect = 2000ms;
    return t;
}

// Runs a coroutine to its end from plain test code. The event loop keeps turning meanwhile, so
// notifications and signals can be delivered during the call.
template <typename T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Collects notifications and lets a test wait for the n-th one.
struct Inbox {
    // Packets in the order of their arrival; the tests read the list directly.
    QList<QByteArray> packets;
    // The callback holds a pointer to this inbox, so the inbox must neither move nor go away while
    // notifications can still arrive.
    BleClient::NotifyCallback callback() {
        return [this](const QString&, const QByteArray& data) { packets.append(data); };
    }
    // Returns true as soon as at least n packets are there, and false when the time runs out. More
    // than n may have arrived, and earlier packets count too, so a test that needs a clean count
    // uses a new inbox.
    bool waitForCount(int n, int ms = 3000) {
        return QTest::qWaitFor([&] { return packets.size() >= n; }, ms);
    }
};

} // namespace

// Each test builds its own central and client, while the service behind them is shared and put
// back to its starting state by init().
class TestQtBleCentral : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void scanReportsNamesAsAdvertised();
    void scanWithAdapterOffFails();
    void connectFailures_data();
    void connectFailures();
    void connectScansForAnUnseenAddressFirst();
    void readsFirmwareRevision_data();
    void readsFirmwareRevision();
    void keepaliveStatusArrivesAsNotification();
    void writeTypesReachTheRing_data();
    void writeTypesReachTheRing();
    void refusedAcknowledgedWriteFails();
    void notificationsKeepTheirOrder();
    void droppedLinkIsReportedAsNotConnected();
    void stopNotifyOnDroppedLinkFails();
    void disconnectAndReconnect();

private:
    Control m_control;
};

void TestQtBleCentral::initTestCase() {
    // Qt takes the address of the system bus from this variable. Without it the tests would reach
    // for the machine's own bus and Bluetooth service.
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"),
             "run through virtual-bluez (see tests/bluetooth/CMakeLists.txt)");
    QVERIFY2(m_control.available(), "the virtual BlueZ service is not on the bus");
}

void TestQtBleCentral::init() {
    QVERIFY(m_control.reset());
}

void TestQtBleCentral::scanReportsNamesAsAdvertised() {
    QVERIFY(m_control.addRing(QStringLiteral("C4:5A:00:00:05:02"), QStringLiteral("Varek Ring")));
    QVERIFY(m_control.addRing(QStringLiteral("C4:5A:00:00:05:03"), QString()));
    QtBleCentral central(fastTimings());
    const auto result = run(central.scan());
    QVERIFY2(result.ok(), qPrintable(result.error()));
    // Keyed by address, so a device reported twice counts once. The name stays optional, to tell a
    // missing name from an empty one.
    QMap<QString, std::optional<QString>> byAddress;
    for (const auto& d : *result)
        byAddress.insert(d.address, d.name);
    // The ring present after a reset and the two added above.
    QCOMPARE(byAddress.size(), 3);
    QCOMPARE(byAddress.value(RING), std::optional<QString>(QStringLiteral("VAREK APP RING")));
    QCOMPARE(byAddress.value(QStringLiteral("C4:5A:00:00:05:02")),
             std::optional<QString>(QStringLiteral("Varek Ring")));
    // Needed besides the next check: value() gives an empty optional for an unknown address too,
    // so a ring that was not found at all would pass as one without a name.
    QVERIFY(byAddress.contains(QStringLiteral("C4:5A:00:00:05:03")));
    QCOMPARE(byAddress.value(QStringLiteral("C4:5A:00:00:05:03")), std::optional<QString>());
}

void TestQtBleCentral::scanWithAdapterOffFails() {
    QVERIFY(m_control.setPowered(false));
    QtBleCentral central(fastTimings());
    const auto result = run(central.scan());
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("Bluetooth adapter is powered off"));
}

// The setup column says how the service is prepared: "refuse" and "hang" are passed on as connect
// modes, the other words pick a branch in the test, and an empty one changes nothing. The last two
// address cases differ in kind: one is well formed but belongs to no ring, the other cannot be
// parsed.
void TestQtBleCentral::connectFailures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // part of the error text

    QTest::newRow("refused") << "refuse" << RING << "Could not connect to C4:5A:00:00:05:01";
    QTest::newRow("never answers") << "hang" << RING << "timed out";
    QTest::newRow("out of range") << "out-of-range" << RING << "was not found";
    QTest::newRow("no such ring") << ""
                                  << "C4:5A:00:00:0F:0F"
                                  << "was not found";
    QTest::newRow("adapter off") << "power-off" << RING << "powered off";
    QTest::newRow("not an address") << ""
                                    << "not-an-address"
                                    << "Invalid device address";
}

void TestQtBleCentral::connectFailures() {
    QFETCH(QString, setup);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QtBleTimings t = fastTimings();
    // The ring in this case stays silent until the limit is reached, so a shorter limit saves
    // three of the usual four seconds.
    if (setup == QLatin1String("hang"))
        t.connect = 1000ms;
    QtBleCentral central(t);
    if (setup == QLatin1String("refuse") || setup == QLatin1String("hang")) {
        // Seen by a scan first, so the connect itself is what fails.
        QVERIFY(run(central.scan()).ok());
        QVERIFY(m_control.setConnectMode(setup));
    } else if (setup == QLatin1String("out-of-range")) {
        // No scan comes before this, so the stack does not know the ring and the connect has to
        // look for it. That search finds nothing, which gives "was not found".
        QVERIFY(m_control.setInRange(false));
    } else if (setup == QLatin1String("power-off")) {
        // The scan must come first, as it would fail with the adapter off. Afterwards the ring is
        // known and the missing power is what stops the connect.
        QVERIFY(run(central.scan()).ok());
        QVERIFY(m_control.setPowered(false));
    }
    auto client = central.createClient(address);
    const Result<void> st = run(client->connectToDevice());
    QVERIFY(!st.ok());
    QVERIFY2(st.error().contains(expected), qPrintable(st.error()));
    QVERIFY(!client->isConnected());
    // After a failed connect the client must answer further operations with an error too, rather
    // than wait for a link that does not exist.
    const auto read = run(client->readCharacteristic(FIRMWARE));
    QVERIFY(!read.ok());
}

void TestQtBleCentral::connectScansForAnUnseenAddressFirst() {
    // Fresh service: the stack has never seen the ring.
    QVERIFY(!m_control.ringState().value(QStringLiteral("Known")).toBool());
    // The test makes no scan of its own, so a successful connect shows that connectToDevice()
    // searched for the address itself.
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    const Result<void> st = run(client->connectToDevice());
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(client->isConnected());
    // Asks the service as well, so that the client's own idea of being connected is not the sole
    // evidence.
    QVERIFY(m_control.ringState().value(QStringLiteral("Connected")).toBool());
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

// In the unreadable row the revision is a filler: the test then looks at the error text and
// compares no version.
void TestQtBleCentral::readsFirmwareRevision_data() {
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("revision");
    QTest::newRow("release") << true << "1.0.5";
    QTest::newRow("build suffix") << true << "1.0.5+7";
    QTest::newRow("older") << true << "1.0.4";
    QTest::newRow("unreadable") << false << "";
}

void TestQtBleCentral::readsFirmwareRevision() {
    QFETCH(bool, readable);
    QFETCH(QString, revision);
    QVERIFY(m_control.setFirmware(revision, readable));
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    const auto read = run(client->readCharacteristic(FIRMWARE));
    // The outcome has to match the row in both directions: an unreadable revision must give an
    // error, not an empty success.
    QCOMPARE(read.ok(), readable);
    if (readable)
        QCOMPARE(QString::fromUtf8(*read), revision);
    else
        QVERIFY2(read.error().startsWith(QStringLiteral("Reading ")), qPrintable(read.error()));
    // A failed read leaves the link usable.
    QVERIFY(client->isConnected());
    // A real write shows that the link still carries data, which isConnected() alone would not
    // prove.
    QVERIFY(run(client->writeCharacteristic(GESTURE, buildKeepalive())).ok());
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

void TestQtBleCentral::keepaliveStatusArrivesAsNotification() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    Inbox inbox;
    // Notifications must be on before the keepalive is written, because the ring answers with a
    // notification and the answer would otherwise be missed.
    QVERIFY(run(client->startNotify(GESTURE, inbox.callback())).ok());
    QVERIFY(m_control.ringState().value(QStringLiteral("Notifying")).toBool());
    QVERIFY(run(client->writeCharacteristic(GESTURE, buildKeepalive())).ok());
    QVERIFY(inbox.waitForCount(1));
    const auto status = parseKeepalive(inbox.packets.first());
    QVERIFY(status.has_value());
    QCOMPARE(status->battery, uint8_t(87));
    QVERIFY(run(client->stopNotify(GESTURE)).ok());
    // Read without waiting: when stopNotify() has finished, the service must already have ended
    // the subscription.
    QVERIFY(!m_control.ringState().value(QStringLiteral("Notifying")).toBool());
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

// The write type travels through the table as an int and is cast back in the test, so the enum
// needs no registration with Qt's type system.
void TestQtBleCentral::writeTypesReachTheRing_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("default") << int(BleWriteType::Default);
    QTest::newRow("with response") << int(BleWriteType::WithResponse);
    QTest::newRow("without response") << int(BleWriteType::WithoutResponse);
}

void TestQtBleCentral::writeTypesReachTheRing() {
    QFETCH(int, type);
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    Inbox inbox;
    QVERIFY(run(client->startNotify(GESTURE, inbox.callback())).ok());
    const QByteArray packet = buildGetFlagGroup(3);
    QVERIFY(run(client->writeCharacteristic(GESTURE, packet, BleWriteType(type))).ok());
    QVERIFY(inbox.waitForCount(1));
    // The reply begins with the opcode of its request, which ties it to this command and not to
    // some other notification.
    QCOMPARE(uint8_t(inbox.packets.first().at(0)), OPCODE_GET_FLAG_GROUP);
    // Compares the whole list: the packet arrived unchanged and once, and neither connecting nor
    // subscribing sent a command of its own.
    QCOMPARE(m_control.commandPackets(), QList<QByteArray>{packet});
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

void TestQtBleCentral::refusedAcknowledgedWriteFails() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    // Arms a single refusal for the keepalive opcode. The write has to ask for a response, since
    // in Bluetooth LE a write without response gives the ring no way to report a refusal.
    QVERIFY(m_control.injectFault(QStringLiteral("refuse-write"), OPCODE_PING_KEEPALIVE));
    const Result<void> refused =
        run(client->writeCharacteristic(GESTURE, buildKeepalive(), BleWriteType::WithResponse));
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().startsWith(QStringLiteral("Writing ")), qPrintable(refused.error()));
    // The fault is used up; the next write goes through.
    QVERIFY(run(client->writeCharacteristic(GESTURE, buildKeepalive(), BleWriteType::WithResponse)).ok());
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

void TestQtBleCentral::notificationsKeepTheirOrder() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    Inbox inbox;
    QVERIFY(run(client->startNotify(GESTURE, inbox.callback())).ok());
    // Eight different codes, so that a lost or swapped packet changes the list that is compared
    // below.
    const QList<uchar> codes{21, 22, 23, 24, 25, 26, 27, 28};
    for (uchar c : codes)
        QVERIFY(m_control.sendGesture(c));
    // sendGesture() can return before the packet has reached the client, so the test waits until
    // all eight are in.
    QVERIFY(inbox.waitForCount(codes.size()));
    QList<uchar> got;
    for (const auto& p : inbox.packets)
        got.append(uchar(p.at(0)));
    QCOMPARE(got, codes);
    QVERIFY(run(client->disconnectFromDevice()).ok());
}

void TestQtBleCentral::droppedLinkIsReportedAsNotConnected() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    // Watches from after the first connect to the end of the test, through the loss, the reconnect
    // and the final disconnect.
    QSignalSpy lost(client.get(), &BleClient::connectionLost);
    QVERIFY(m_control.setInRange(false));
    QVERIFY(QTest::qWaitFor([&] { return !client->isConnected(); }, 3000));
    // No further waiting here: by the time isConnected() turns false, the signal must have been
    // emitted, and once only.
    QCOMPARE(lost.count(), 1);
    const Result<void> write = run(client->writeCharacteristic(GESTURE, buildKeepalive()));
    // The text is compared in full: a write on a lost link is turned down for having no
    // connection, not for running into a timeout.
    QCOMPARE(write.error(), QStringLiteral("Not connected"));
    // Back in range, the same client connects again.
    QVERIFY(m_control.setInRange(true));
    QVERIFY(run(client->connectToDevice()).ok());
    QVERIFY(client->isConnected());
    QVERIFY(run(client->disconnectFromDevice()).ok());
    QCOMPARE(lost.count(), 1); // our own disconnect is not a loss
}

void TestQtBleCentral::stopNotifyOnDroppedLinkFails() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    QVERIFY(run(client->connectToDevice()).ok());
    Inbox inbox;
    QVERIFY(run(client->startNotify(GESTURE, inbox.callback())).ok());
    QVERIFY(m_control.dropLink());
    QVERIFY(QTest::qWaitFor([&] { return !client->isConnected(); }, 3000));
    // Without a link there is no subscription to end at the ring, so the call reports an error,
    // whereas the disconnect after it still succeeds.
    const Result<void> st = run(client->stopNotify(GESTURE));
    QVERIFY(!st.ok());
    QVERIFY(run(client->disconnectFromDevice()).ok()); // nothing left to close
}

void TestQtBleCentral::disconnectAndReconnect() {
    QtBleCentral central(fastTimings());
    auto client = central.createClient(RING);
    // The second round repeats the full cycle with the same client, to show that nothing left over
    // from the first one gets in the way.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(run(client->connectToDevice()).ok());
        // A new inbox for each round, so a packet from the first round cannot satisfy the wait in
        // the second. Notifications are stopped before it goes out of scope.
        Inbox inbox;
        QVERIFY(run(client->startNotify(GESTURE, inbox.callback())).ok());
        QVERIFY(run(client->writeCharacteristic(GESTURE, buildKeepalive())).ok());
        QVERIFY(inbox.waitForCount(1));
        QVERIFY(run(client->stopNotify(GESTURE)).ok());
        QVERIFY(run(client->disconnectFromDevice()).ok());
        QVERIFY(!client->isConnected());
        // Checked at once, so disconnectFromDevice() may not finish before the service has closed
        // the connection.
        QVERIFY(!m_control.ringState().value(QStringLiteral("Connected")).toBool());
    }
}

QTEST_GUILESS_MAIN(TestQtBleCentral)
#include "test_qtblecentral.moc"
