// The profile transfer on the QtBluetooth central against the virtual
// BlueZ service: flash, readback, and a ring that leaves mid-flash.

#include "actions/interfaces.h"
#include "bluezfixture.h"
#include "link/bluetooth/qtblecentral.h"
#include "link/devicecommands.h"
#include "link/linkfixture.h"
#include "link/ringlink.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "transfer/transfer.h"
#include "vbluez_control.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace varek;
using namespace std::chrono_literals;
using vbluez_test::Control;

namespace {

const QString RING = QString::fromLatin1(vbluez_test::RING);

using testing::IsolatedPreferences;

// The order of the members matters: the link refers to the central and the transfer to the link,
// so each is built after the one it uses and destroyed before it.
struct Fixture {
    IsolatedPreferences prefs;
    QtBleCentral central{testing::bluezTestTimings()};
    RingLink link{central};
    ProfileTransfer transfer{link};

    Fixture() {
        LinkTimings t;
        t.exchangeTimeout = 2.0;
        t.getInfoPause = 0.0;
        link.setTimings(t);
        // No router: the link offers every notification to its exchange and
        // flash slots itself.
        transfer.timings().timeout = 2.0;
        transfer.timings().commitTimeout = 2.0;
        // No pause between DATA chunks, so the chunks follow each other as fast as the writes
        // complete.
        transfer.timings().chunkPause = 0.0;
    }
    bool connect() { return QCoro::waitFor(link.handleConnectDevice(RING)).connected(); }
};

// Six cursor swipes and taps with shortcuts: an image of several chunks.
nlohmann::ordered_json sampleProfile() {
    // The ordered JSON type keeps the keys as written here, where the plain one would sort them by
    // name.
    return nlohmann::ordered_json::parse(R"({
        "actionCursorSwipeUp":    {"selected": "radioKeyboard", "keySequence": "Ctrl+C"},
        "actionCursorSwipeDown":  {"selected": "radioKeyboard", "keySequence": "Ctrl+V"},
        "actionCursorSwipeLeft":  {"selected": "radioKeyboard", "keySequence": "Ctrl+Z"},
        "actionCursorSwipeRight": {"selected": "radioKeyboard", "keySequence": "Ctrl+Y"},
        "actionPinchIn":          {"selected": "radioKeyboard", "keySequence": "Ctrl+A"},
        "actionPinchOut":         {"selected": "radioKeyboard", "keySequence": "Ctrl+S"}
    })");
}

// Picks the packets whose first byte is the opcode and keeps their order, so the i-th DATA packet
// found is the i-th one sent. Empty packets are skipped before their first byte is read.
QList<QByteArray> withOpcode(const QList<QByteArray>& packets, uint8_t opcode) {
    QList<QByteArray> out;
    for (const auto& p : packets)
        if (!p.isEmpty() && uint8_t(p.at(0)) == opcode)
            out << p;
    return out;
}

} // namespace

class TestTransferOverBluez : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void flashThenReadBackTheSameBytes();
    void ringLeavingMidFlashEndsTheFlash();

private:
    Control m_control;
};

void TestTransferOverBluez::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"),
             "run through virtual-bluez (see tests/bluetooth/CMakeLists.txt)");
    QVERIFY2(m_control.available(), "the virtual BlueZ service is not on the bus");
}

void TestTransferOverBluez::init() {
    QVERIFY(m_control.reset());
}

// Compares three views of one profile: the image the ring stored, the packets that carried it, and
// the bytes read back. The stored image serves as the reference for the other two.
void TestTransferOverBluez::flashThenReadBackTheSameBytes() {
    Fixture f;
    QVERIFY(f.connect());
    LogCapture log;
    QVERIFY(QCoro::waitFor(f.transfer.flashProfileFull(sampleProfile())));
    QVERIFY(log.contains(QStringLiteral("✓ Flash completed successfully")));

    const QByteArray stored = m_control.storedImage();
    // Above two full chunks, which means at least three DATA packets. With a smaller image the
    // check of the offsets would say little.
    QVERIFY(stored.size() > 2 * FLASH_DATA_CHUNK_MAX);
    // Copied before the readback, whose commands would otherwise follow COMMIT and break the check
    // of the last packet. Comparing BEGIN with the first packet also shows that connecting sent no
    // command before it.
    const QList<QByteArray> packets = m_control.commandPackets();
    // BEGIN with size and CRC, DATA chunks of at most 17 bytes at their
    // offsets, COMMIT.
    QCOMPARE(packets.first(), buildFlashBegin(unsigned(stored.size()), profileCrc32(stored)));
    const QList<QByteArray> data = withOpcode(packets, OPCODE_FLASH_PROFILE_DATA);
    // Division rounded up. With chunks of 17 bytes, 40 bytes give (40 + 16) / 17 = 3 packets, and
    // exactly 34 bytes give 50 / 17 = 2.
    QCOMPARE(data.size(), (stored.size() + FLASH_DATA_CHUNK_MAX - 1) / FLASH_DATA_CHUNK_MAX);
    for (int i = 0; i < data.size(); ++i) {
        // Chunk 2 starts at byte 34. mid() stops at the end of the image, so for 40 bytes the last
        // chunk is expected to hold the 6 that remain.
        const int offset = i * FLASH_DATA_CHUNK_MAX;
        QCOMPARE(data.at(i), buildFlashData(unsigned(offset), stored.mid(offset, FLASH_DATA_CHUNK_MAX)));
    }
    QCOMPARE(packets.last(), buildFlashCommit());

    const Result<QByteArray> back = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(back);
    QCOMPARE(*back, stored);
    QVERIFY(f.transfer.lastSnapshot().has_value());
    // The readback also leaves a decoded profile in the transfer. Its number of entries must equal
    // the six actions of the sample.
    QCOMPARE(f.transfer.lastSnapshot()->size(), sampleProfile().size());
    (void)QCoro::waitFor(f.link.handleRemoveDevice());
}

void TestTransferOverBluez::ringLeavingMidFlashEndsTheFlash() {
    Fixture f;
    QVERIFY(f.connect());
    // Taken before the flash, as the reference for the check that the broken transfer changed
    // nothing.
    const QByteArray before = m_control.storedImage();
    // The ring drops the link as the second DATA chunk arrives.
    QVERIFY(m_control.injectFault(QStringLiteral("drop-link"), OPCODE_FLASH_PROFILE_DATA, 1));
    QElapsedTimer timer;
    timer.start();
    // The flash must come back with false. The time limit after it catches a transfer that does
    // end, but only after waiting far too long for a ring that is gone.
    QVERIFY(!QCoro::waitFor(f.transfer.flashProfileFull(sampleProfile())));
    QVERIFY(timer.elapsed() < 10000); // bounded: no step waits forever
    QVERIFY(!f.link.isConnected());
    // COMMIT must not go out after a loss in the DATA phase, since the ring has received just a
    // part of the image.
    QVERIFY(withOpcode(m_control.commandPackets(), OPCODE_FLASH_PROFILE_COMMIT).isEmpty());
    QCOMPARE(m_control.storedImage(), before); // nothing half-written was kept

    // The app is still responsive: it reconnects and talks to the ring.
    DeviceCommands commands(f.link);
    // The same link object is connected again, and the commands built on it while it was down work
    // once it is up. Reading a flag group needs an answer from the ring, so it proves traffic in
    // both directions.
    QVERIFY(f.connect());
    const auto word = QCoro::waitFor(commands.advancedGetFlagGroup(1));
    QVERIFY(word.has_value());
    (void)QCoro::waitFor(f.link.handleRemoveDevice());
}

QTEST_GUILESS_MAIN(TestTransferOverBluez)
#include "test_transfer_over_bluez.moc"
