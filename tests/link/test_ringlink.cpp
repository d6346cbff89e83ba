// Ring link: finding, connecting with the firmware check, disconnecting,
// the exchange with its platform parameters, queueing and time-outs.
#include "linkfixture.h"

#include "protocol/log.h"
#include "protocol/platform.h"
#include "store/preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

// The macro specialises a Qt template, so it stands outside the anonymous namespace and ahead of
// the first use. It lets connectChecksFirmware carry the enum in a data column and fetch it again
// with QFETCH.
Q_DECLARE_METATYPE(varek::ConnectResult::Kind)

namespace {

// A central whose clients fail one chosen step of connecting; everything
// else goes to the virtual ring.
class FaultyStepCentral : public BleCentral {
public:
    // A further step to fail needs a value here and a check of m_step in the matching Client
    // override; an override without such a check passes its call straight on.
    enum class Step { Subscribe };
    explicit FaultyStepCentral(Step step) : m_step(step) {}
    VirtualBleCentral inner;
    // The unwrapped client behind the newest wrapper. It lets a test see whether the connection to
    // the virtual ring was really closed, apart from what RingLink reports. It is replaced at each
    // createClient().
    std::shared_ptr<BleClient> lastInner;

    QCoro::Task<Result<QList<BleDeviceInfo>>> scan() override { return inner.scan(); }
    // The inner client is shared between lastInner and the wrapper, so it can still be queried
    // after the link has let its wrapper go.
    std::shared_ptr<BleClient> createClient(const QString& address) override {
        lastInner = inner.createClient(address);
        return std::make_shared<Client>(lastInner, m_step);
    }

private:
    class Client : public BleClient {
    public:
        Client(std::shared_ptr<BleClient> inner, Step step) : m_inner(std::move(inner)), m_step(step) {}
        QString address() const override { return m_inner->address(); }
        bool isConnected() const override { return m_inner->isConnected(); }
        // Passed on unchanged, so the inner connection is already up when startNotify() fails.
        // That half-open state is what the subscribe test needs.
        QCoro::Task<Result<void>> connectToDevice() override { return m_inner->connectToDevice(); }
        QCoro::Task<Result<void>> disconnectFromDevice() override { return m_inner->disconnectFromDevice(); }
        // The failing branch returns before the inner client is asked, so the callback is
        // registered nowhere and no notification can reach the link through it.
        QCoro::Task<Result<void>> startNotify(QString charUuid, NotifyCallback callback) override {
            if (m_step == Step::Subscribe)
                return failed(QStringLiteral("Notify not permitted"));
            return m_inner->startNotify(charUuid, callback);
        }
        QCoro::Task<Result<void>> stopNotify(QString charUuid) override { return m_inner->stopNotify(charUuid); }
        QCoro::Task<Result<QByteArray>> readCharacteristic(QString charUuid) override {
            return m_inner->readCharacteristic(charUuid);
        }
        QCoro::Task<Result<void>> writeCharacteristic(QString charUuid, QByteArray data, BleWriteType type) override {
            return m_inner->writeCharacteristic(charUuid, data, type);
        }

    private:
        // A coroutine of its own, because startNotify() is a plain function that returns one of
        // two tasks. The text is taken by value and so lives in the coroutine frame for as long as
        // the task does.
        static QCoro::Task<Result<void>> failed(QString text) { co_return Result<void>::failure(text); }
        std::shared_ptr<BleClient> m_inner;
        Step m_step;
    };
    Step m_step;
};

} // namespace

class TestRingLink : public QObject {
    Q_OBJECT
    IsolatedPreferences m_prefs;

private slots:
    // QtTest calls init() before each test function and before each data row. A registration left
    // by one case therefore can't reach the next; toolConnectFlow depends on this, as its first
    // run expects no known device.
    void init() { prefs::clearRegisteredDevice(); }

    void defaultsAreTheProducts();
    void findKeepsRingsOnly_data();
    void findKeepsRingsOnly();
    void findReturnsEmptyOnScanFailure();
    void connectChecksFirmware_data();
    void connectChecksFirmware();
    void connectFailsForUnknownAddress();
    void connectFailingToSubscribeLeavesNoLiveLink();
    void removeWithoutClient();
    void removeAfterDroppedLinkKeepsClient();
    void keepaliveOnlyWhenConnected();
    void exchangePlatformParameters_data();
    void exchangePlatformParameters();
    void exchangeNotConnected();
    void exchangeWriteRefused();
    void lateReplyAfterTimeoutIsDroppedQuietly();
    void gestureDuringExchangeIsRouted();
    void overlappingExchangesGetTheirOwnReplies();
    void toolConnectFlow();
};

// Pins the values of an untouched LinkTimings, since a test that calls setTimings() would not
// notice a changed default. The timer already runs on a link that has no client, which is why the
// ping handler has to cope with a missing connection.
void TestRingLink::defaultsAreTheProducts() {
    const LinkTimings t;
    QCOMPARE(t.keepaliveIntervalMs, 30000);
    QCOMPARE(t.exchangeTimeout, 3.0);
    QCOMPARE(t.darwinExchangeMinWait, 8.0);
    QCOMPARE(t.darwinExchangeDelay, 0.2);
    QCOMPARE(t.exchangeDelay, 0.05);
    QCOMPARE(t.getInfoPause, 0.1);
    VirtualBleCentral central;
    RingLink link(central);
    QCOMPARE(link.batTimer().interval(), 30000);
    QVERIFY(link.batTimer().isActive());
}

// The rows fix the filter: case does not matter and text may follow the product name ("varek app
// ring 2" is kept), but "Varek Ring", without the middle word, is not enough.
void TestRingLink::findKeepsRingsOnly_data() {
    QTest::addColumn<QString>("name"); // "<none>": no advertised name
    QTest::addColumn<bool>("kept");
    QTest::newRow("default name") << "VAREK APP RING" << true;
    QTest::newRow("lower case") << "varek app ring 2" << true;
    QTest::newRow("device-status ring") << "Varek Ring" << false;
    QTest::newRow("no name") << "<none>" << false;
}

void TestRingLink::findKeepsRingsOnly() {
    QFETCH(QString, name);
    QFETCH(bool, kept);
    LinkFixture f;
    f.ring().setName(name == "<none>" ? QString() : name);
    // A second device that is no ring, so each row scans two devices. The filtered result is then
    // 1 or 0, while devices() holds 2 either way, the ring without a name included.
    f.central.addOtherDevice({QStringLiteral("Keyboard"), QStringLiteral("01:02:03:04:05:06")});
    const auto found = QCoro::waitFor(f.link.handleFindDevice());
    QCOMPARE(found.size(), kept ? 1 : 0);
    QCOMPARE(f.link.devices().size(), 2); // the complete scan stays on the link
    if (kept)
        QCOMPARE(found.first().address, f.ring().address());
}

// The error does not reach the caller: a failed scan gives the same empty list as a scan that
// found no ring.
void TestRingLink::findReturnsEmptyOnScanFailure() {
    LinkFixture f;
    f.central.failNextScan(QStringLiteral("adapter off"));
    QVERIFY(QCoro::waitFor(f.link.handleFindDevice()).isEmpty());
}

// Blanks around the version are trimmed, then the part before "+" must equal 1.0.5. So "
// 1.0.5+7\n" is reported as "1.0.5+7" and accepted by its base 1.0.5. Bytes that are not complete,
// valid UTF-8 count as unreadable: the link stays up and the version falls back to "1.0.0".
void TestRingLink::connectChecksFirmware_data() {
    QTest::addColumn<QByteArray>("firmware"); // "<unreadable>": the read fails
    QTest::addColumn<ConnectResult::Kind>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("connected");
    QTest::newRow("same base") << QByteArray("1.0.5") << ConnectResult::Kind::Connected << "1.0.5" << true;
    QTest::newRow("build suffix, blanks")
        << QByteArray(" 1.0.5+7\n") << ConnectResult::Kind::Connected << "1.0.5+7" << true;
    QTest::newRow("older") << QByteArray("1.0.4") << ConnectResult::Kind::Rejected << "1.0.4" << false;
    // Guards against a prefix comparison: "1.0.50" begins with "1.0.5" but is another version.
    QTest::newRow("longer number") << QByteArray("1.0.50") << ConnectResult::Kind::Rejected << "1.0.50" << false;
    QTest::newRow("unreadable") << QByteArray("<unreadable>") << ConnectResult::Kind::Connected << "1.0.0" << true;
    QTest::newRow("not utf-8") << QByteArray("\xff\xfe") << ConnectResult::Kind::Connected << "1.0.0" << true;
    QTest::newRow("cut inside a character")
        << QByteArray("1.0.5\xc3") << ConnectResult::Kind::Connected << "1.0.0" << true;
    QTest::newRow("cut three-byte character")
        << QByteArray("1.0.5\xe2\x82") << ConnectResult::Kind::Connected << "1.0.0" << true;
    // The mark is valid UTF-8 and is not a blank, so it survives decoding and trimming; U+FEFF
    // followed by 1.0.5 does not equal 1.0.5. The literal is split because a hex escape takes in
    // every hex digit after it: written in one piece, the "1" would become part of the last
    // escape.
    QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbf"
                                                        "1.0.5")
                                          << ConnectResult::Kind::Rejected << QString(QChar(0xFEFF)) + "1.0.5" << false;
}

void TestRingLink::connectChecksFirmware() {
    QFETCH(QByteArray, firmware);
    QFETCH(ConnectResult::Kind, kind);
    QFETCH(QString, version);
    QFETCH(bool, connected);

    // Each preference that a rejection has to clear gets a value first, the user name included;
    // otherwise the isEmpty() checks below would pass without anything being cleared.
    prefs::setDeviceName(QStringLiteral("VAREK APP RING"));
    prefs::setDeviceSerial(QStringLiteral("SN1"));
    prefs::setDeviceFirmware(QStringLiteral("1.0.5"));
    prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    prefs::setUsername(QStringLiteral("Ada"));
    // A version that no row expects, so the comparison after connecting proves that the connection
    // itself stored the new one.
    setFirmwareVersion(QStringLiteral("9.9.9"));

    LinkFixture f;
    // The other rows go in as raw bytes because some are not valid UTF-8 and could not pass
    // through a QString unchanged.
    if (firmware == "<unreadable>")
        f.ring().setFirmwareRevision(std::nullopt);
    else
        f.ring().setFirmwareRevisionBytes(firmware);
    // A spy records only what is emitted after its construction, so all of them are set up before
    // the connection starts.
    QSignalSpy warnings(&f.link, &RingLink::firmwareWarning);
    QSignalSpy toasts(&f.link, &RingLink::toast);
    QSignalSpy cleared(&f.link, &RingLink::registrationCleared);
    QSignalSpy unverified(&f.link, &RingLink::firmwareUnverified);
    QSignalSpy connection(&f.link, &RingLink::connectionChanged);
    LogCapture log;

    const ConnectResult result = QCoro::waitFor(f.link.handleConnectDevice(f.ring().address()));
    QCOMPARE(result.kind, kind);
    QCOMPARE(FIRMWARE_VERSION(), version);
    QCOMPARE(f.link.isConnected(), connected);

    if (kind == ConnectResult::Kind::Rejected) {
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.at(0).at(0).toString(),
                 QStringLiteral("Detected firmware version: %1\nVarek Studio 1.0.5 requires firmware 1.0.5+build.\n\n"
                                "Build suffixes such as +1, +2, or +3 are compatible when the base version matches.")
                     .arg(version));
        QCOMPARE(cleared.size(), 1);
        QVERIFY(prefs::deviceName().isEmpty());
        QVERIFY(prefs::deviceSerial().isEmpty());
        QVERIFY(prefs::deviceFirmware().isEmpty());
        QVERIFY(prefs::deviceAddress().isEmpty());
        QVERIFY(prefs::username().isEmpty());
        // A rejection drops the client altogether, unlike a failed connection, which leaves it
        // stored.
        QVERIFY(!f.link.client());
        QCOMPARE(f.mouse.releases, 1);
        // Only the last emission counts here: an earlier "true" is allowed as long as the final
        // state is "false".
        QCOMPARE(connection.last().at(0).toBool(), false);
    } else {
        QCOMPARE(warnings.size(), 0);
        QCOMPARE(prefs::deviceName(), QStringLiteral("VAREK APP RING"));
        QCOMPARE(connection.last().at(0).toBool(), true);
        // No row has the ring report 1.0.0 itself, so in this branch the value marks a version
        // that could not be read. The user is told, but the connection stays.
        if (version == "1.0.0") {
            QCOMPARE(unverified.size(), 1);
            QCOMPARE(
                toasts.last().at(0).toString(),
                QStringLiteral("Could not verify firmware version. Varek Studio 1.0.5 requires firmware 1.0.5+build."));
        } else {
            QVERIFY(log.contains(QStringLiteral("Ok: Studio 1.0.5 is compatible with firmware ") + version));
            QCOMPARE(unverified.size(), 0);
        }
        // The settings read ran after connecting.
        const auto packets = f.ring().commandPackets();
        // Checked first because at(7) below needs eight packets. Only the first and the eighth are
        // pinned, so a packet added or removed between them moves the last check.
        QVERIFY(packets.size() >= 8);
        QCOMPARE(packets.at(0), buildKeepalive());
        QCOMPARE(packets.at(7), bytes({102}));
    }
}

// client() alone does not prove a live link: after this failure it is set while isConnected() is
// false. Code that wants to talk to the ring has to ask isConnected().
void TestRingLink::connectFailsForUnknownAddress() {
    LinkFixture f;
    const auto result = QCoro::waitFor(f.link.handleConnectDevice(QStringLiteral("00:00:00:00:00:00")));
    QCOMPARE(result.kind, ConnectResult::Kind::Failed);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(f.link.client()); // stays stored, not connected
    QVERIFY(!f.link.isConnected());
}

// The connection succeeds and the subscription after it fails, so the link has to close what it
// opened. Checking lastInner as well shows that the ring's side is down too.
void TestRingLink::connectFailingToSubscribeLeavesNoLiveLink() {
    FaultyStepCentral central(FaultyStepCentral::Step::Subscribe);
    RingLink link(central);
    link.setTimings(fastTimings());
    QSignalSpy connection(&link, &RingLink::connectionChanged);
    const auto result = QCoro::waitFor(link.handleConnectDevice(central.inner.ring()->address()));
    QCOMPARE(result.kind, ConnectResult::Kind::Failed);
    QCOMPARE(result.error, QStringLiteral("Notify not permitted"));
    // The client stays stored but is not connected: no ping goes out to a
    // ring whose answers nobody would hear.
    QVERIFY(link.client());
    QVERIFY(!link.isConnected());
    QVERIFY(!central.lastInner->isConnected());
    // The link never counted as connected, so neither a "true" nor a closing "false" is announced.
    QCOMPARE(connection.size(), 0);
    // Empties the ring's record, so that a packet found below could only come from the ping.
    central.inner.ring()->clearWrites();
    QCoro::waitFor(link.handlePingKeepAlive());
    QVERIFY(central.inner.ring()->commandPackets().isEmpty());
}

void TestRingLink::removeWithoutClient() {
    LinkFixture f;
    QCOMPARE(QCoro::waitFor(f.link.handleRemoveDevice()).error(), QStringLiteral("No device connected"));
    // Held mouse buttons are released even though the call fails for want of a client.
    QCOMPARE(f.mouse.releases, 1);
}

void TestRingLink::removeAfterDroppedLinkKeepsClient() {
    LinkFixture f;
    QVERIFY(f.connect());
    // This spy stays in place for both halves. Its count is 0 after the failed removal and 1 after
    // the good one, so the signal belongs to a successful removal only.
    QSignalSpy local(&f.link, &RingLink::removed);
    f.ring().dropLink();
    const Result<void> removed = QCoro::waitFor(f.link.handleRemoveDevice());
    QVERIFY(!removed.ok());
    QVERIFY(!removed.error().isEmpty());
    QVERIFY(f.link.client());
    QCOMPARE(local.size(), 0);

    QVERIFY(f.connect());
    // Created after the second connection, so label changes made while connecting are not counted.
    QSignalSpy labels(&f.link, &RingLink::statusLabelsVisible);
    QVERIFY(QCoro::waitFor(f.link.handleRemoveDevice()).ok());
    QVERIFY(!f.link.client());
    QCOMPARE(local.size(), 1);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.at(0).at(0).toBool(), false);
}

void TestRingLink::keepaliveOnlyWhenConnected() {
    LinkFixture f;
    QCoro::waitFor(f.link.handlePingKeepAlive());
    QVERIFY(f.ring().commandPackets().isEmpty());
    QVERIFY(f.connect());
    // Connecting sends a keepalive of its own, so both records are emptied; the exact packet list
    // and writeLog().at(0) below then belong to this one ping.
    f.ring().clearWrites();
    f.central.clearWriteLog();
    QSignalSpy battery(&f.router, &NotificationRouter::batteryText);
    QCoro::waitFor(f.link.handlePingKeepAlive());
    QCOMPARE(f.ring().commandPackets(), QList<QByteArray>{bytes({120, 0, 0})});
    QCOMPARE(f.central.writeLog().at(0).type, BleWriteType::Default);
    QTRY_COMPARE(battery.size(), 1);
    QCOMPARE(battery.at(0).at(0).toString(), QStringLiteral("87%"));
    // A failed write is printed and otherwise ignored.
    f.ring().addFault(VirtualRingFault::refuseWrite(120, QStringLiteral("GATT busy")));
    LogCapture log;
    QCoro::waitFor(f.link.handlePingKeepAlive());
    QVERIFY(log.contains(QStringLiteral("GATT busy")));
}

void TestRingLink::exchangePlatformParameters_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QString>("txLine");
    QTest::addColumn<BleWriteType>("type");
    QTest::newRow("linux") << "Linux" << 3.0 << "BLE EXCHANGE TX: 7605 response=False timeout=3.0"
                           << BleWriteType::WithoutResponse;
    QTest::newRow("windows short") << "Windows" << 0.5 << "BLE EXCHANGE TX: 7605 response=False timeout=0.5"
                                   << BleWriteType::WithoutResponse;
    QTest::newRow("darwin raises to 8") << "Darwin" << 3.0 << "BLE EXCHANGE TX: 7605 response=True timeout=8.0"
                                        << BleWriteType::WithResponse;
    QTest::newRow("darwin keeps longer") << "Darwin" << 9.5 << "BLE EXCHANGE TX: 7605 response=True timeout=9.5"
                                         << BleWriteType::WithResponse;
}

void TestRingLink::exchangePlatformParameters() {
    QFETCH(QString, platform);
    QFETCH(double, timeout);
    QFETCH(QString, txLine);
    QFETCH(BleWriteType, type);
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    // Set only after connecting, so the chosen platform governs just the exchange under test.
    ScopedPlatform p(platform);
    f.central.clearWriteLog();
    LogCapture log;
    // The callback decides which notification completes the exchange. It checks the size before it
    // looks at the first byte, as a notification may be shorter than the reply it waits for.
    const auto reply = QCoro::waitFor(f.link.bleExchangeNotify(
        bytes({118, 5}), [](const QByteArray& d) { return d.size() >= 4 && quint8(d[0]) == 118; }, timeout));
    QCOMPARE(reply, std::optional<QByteArray>(bytes({118, 5, 0xBF, 0x22})));
    QCOMPARE(log.lines().first(), txLine);
    QVERIFY(log.contains(QStringLiteral("BLE EXCHANGE RX: tx=7605 rx=7605bf22")));
    QCOMPARE(f.central.writeLog().last().type, type);
}

void TestRingLink::exchangeNotConnected() {
    LinkFixture f;
    LogCapture log;
    QVERIFY(!QCoro::waitFor(f.link.bleExchangeNotify(bytes({122}), [](const QByteArray&) { return true; })));
    // The whole log is compared, so this also shows that no TX line was written: the exchange
    // gives up before it tries to send.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("BLE EXCHANGE: not connected, tx=7a")});
}

void TestRingLink::exchangeWriteRefused() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    ScopedPlatform p(QStringLiteral("Linux"));
    // The fault is used up by one write; the same opcode goes through in the second exchange
    // below.
    f.ring().addFault(VirtualRingFault::refuseWrite(122, QStringLiteral("GATT error 14")));
    LogCapture log;
    QVERIFY(!QCoro::waitFor(f.link.bleExchangeNotify(bytes({122}), [](const QByteArray&) { return true; })));
    QVERIFY(log.contains(QStringLiteral("BLE EXCHANGE ERROR: tx=7a response=False err=GATT error 14")));
    // The slot is free again: the next exchange works.
    QVERIFY(QCoro::waitFor(
        f.link.bleExchangeNotify(bytes({122}), [](const QByteArray& d) { return quint8(d[0]) == 122; })));
}

void TestRingLink::lateReplyAfterTimeoutIsDroppedQuietly() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    // Linux matters here: on Darwin the 0.05 seconds would be raised to 8, and the reply delayed
    // by 150 ms would arrive in time.
    ScopedPlatform p(QStringLiteral("Linux"));
    LogCapture log;
    // A reply that comes after its exchange gave up.
    f.ring().addFault(VirtualRingFault::delayReply(118, 150));
    const auto reply = QCoro::waitFor(f.link.bleExchangeNotify(
        bytes({118, 5}), [](const QByteArray& d) { return d.size() >= 4 && quint8(d[0]) == 118; }, 0.05));
    QVERIFY(!reply);
    QCOMPARE(log.lines().last(), QStringLiteral("BLE EXCHANGE TIMEOUT: tx=7605 response=False"));
    // The exchange gave up after about 50 ms and the reply is due at 150, so this spy is in place
    // before it arrives and sees that one notification.
    QSignalSpy routed(&f.router, &NotificationRouter::routed);
    QTRY_COMPARE(routed.size(), 1);
    QCOMPARE(routed.at(0).at(0).value<NotificationRouter::Route>(), NotificationRouter::Route::Silent);
    QCOMPARE(log.lines().size(), 2); // TX and TIMEOUT only
}

void TestRingLink::gestureDuringExchangeIsRouted() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    f.ring().addFault(VirtualRingFault::delayReply(118, 60));
    // The timer fires while waitFor() below runs the event loop: the gesture and the battery
    // packet come at about 20 ms, the delayed reply at about 60, so both fall inside the open
    // exchange.
    QTimer::singleShot(20, [&f] {
        f.ring().sendGesture(21);
        f.ring().sendRaw(bytes({120, 50, 0, 3})); // keepalive does not complete it either
    });
    QSignalSpy battery(&f.router, &NotificationRouter::batteryText);
    const auto flags = QCoro::waitFor(f.commands.advancedGetFlagGroup(3));
    // The battery packet carries 50 and the flag reply 7, so a mix-up of the two would show here.
    // Both extra packets were handled before the reply, so the checks below need no further
    // waiting.
    QCOMPARE(flags, std::optional<uint16_t>(7));
    QCOMPARE(f.runner.keys, QStringList{QStringLiteral("actionSwipeUp")});
    QCOMPARE(battery.size(), 1);
}

void TestRingLink::overlappingExchangesGetTheirOwnReplies() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    // Gives group 1 a word unlike that of group 5, so that a swapped reply would be noticed.
    f.ring().setFlagWord(1, 0x0003);
    f.ring().addFault(VirtualRingFault::delayReply(118, 80)); // the first one's reply is slow
    LogCapture log;
    // Both accept any flag-group reply: the second must not take the first's.
    const auto anyFlagReply = [](const QByteArray& d) { return d.size() >= 4 && quint8(d[0]) == 118; };
    // QCoro tasks start running when they are called, not when they are awaited. The first
    // exchange is therefore already under way when the second is made, and the two really overlap.
    auto first = f.link.bleExchangeNotify(bytes({118, 1}), anyFlagReply);
    auto second = f.link.bleExchangeNotify(bytes({118, 5}), anyFlagReply);
    const auto a = QCoro::waitFor(first);
    const auto b = QCoro::waitFor(second);
    // The word travels low byte first: 0x0003 arrives as 3, 0.
    QCOMPARE(a, std::optional<QByteArray>(bytes({118, 1, 3, 0})));
    QCOMPARE(b, std::optional<QByteArray>(bytes({118, 5, 0xBF, 0x22})));
    // The second was written only after the first had its reply.
    const QStringList lines = log.lines();
    QVERIFY(lines.indexOf(QRegularExpression("^BLE EXCHANGE RX: tx=7601.*")) <
            lines.indexOf(QRegularExpression("^BLE EXCHANGE TX: 7605.*")));

    // A time-out of the first leaves the second's slot alone.
    f.ring().addFault(VirtualRingFault::dropReply(118));
    // The fault swallows one reply, the one to group 2, because the requests go out in the order
    // of the calls. Group 4 is sent after that time-out and still gets its answer.
    auto lost = f.commands.advancedGetFlagGroup(2);
    auto kept = f.commands.advancedGetFlagGroup(4);
    QCOMPARE(QCoro::waitFor(lost), std::nullopt);
    QCOMPARE(QCoro::waitFor(kept), std::optional<uint16_t>(7));
}

// Three runs share the same spies, which are never cleared, so the counts add up: finished is 0
// after the run without a device, 1 after the good one and 2 after the failed one.
void TestRingLink::toolConnectFlow() {
    LinkFixture f;
    QSignalSpy toasts(&f.link, &RingLink::toast);
    QSignalSpy started(&f.link, &RingLink::toolConnectStarted);
    QSignalSpy finished(&f.link, &RingLink::toolConnectFinished);
    QCoro::waitFor(f.link.handleToolConnect());
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Device not found"));
    QCOMPARE(started.size(), 0);
    QCOMPARE(finished.size(), 0);

    prefs::setDeviceName(QStringLiteral("VAREK APP RING"));
    prefs::setDeviceAddress(f.ring().address());
    QCoro::waitFor(f.link.handleToolConnect());
    QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Successfully reconnected device"));
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.last().at(0).toBool(), true);
    QVERIFY(f.link.isConnected());
    QCOMPARE(f.mouse.releases, 1);

    // A failure text becomes a toast, and the run ends unconnected.
    prefs::setDeviceAddress(QStringLiteral("00:00:00:00:00:00"));
    // The link from the run before is still up at this point, so a tool connect does not stop at
    // an existing connection but tries the stored address again.
    QCoro::waitFor(f.link.handleToolConnect());
    QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Device with address 00:00:00:00:00:00 was not found"));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.last().at(0).toBool(), false);

    // Reconnect without an address is false; auto-connect leaves a live link alone.
    prefs::setDeviceAddress(QString());
    // The name is still registered and only the address is missing. That has a result of its own,
    // apart from Failed, which stands for an attempt that was made.
    QCOMPARE(QCoro::waitFor(f.link.handleReconnect()).kind, ConnectResult::Kind::NoAddress);
}

QTEST_GUILESS_MAIN(TestRingLink)
#include "test_ringlink.moc"
