// The virtual ring's firmware model and the in-process central around it.
#include "link/virtualcentral.h"
#include "link/virtualring_firmware.h"
#include "protocol/opcodes.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <zlib.h>

using namespace varek;

namespace {

// Takes ints so that values such as 0xBF can be written without casts; char(b) keeps the low eight
// bits.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Writes one packet and returns the notifications it produced at once.
QList<QByteArray> exchange(VirtualRingFirmware& fw, const QByteArray& packet) {
    QList<QByteArray> got;
    // The lambda writes to the local list, so the connection has to be cut before the function
    // returns. A delayed reply is therefore not in the result and needs a QSignalSpy.
    auto c = QObject::connect(&fw, &VirtualRingFirmware::notification, [&got](const QByteArray& d) { got.append(d); });
    const Result<void> written = fw.receiveWrite(QString::fromLatin1(GESTURE_CHAR_UUID), packet);
    QObject::disconnect(c);
    // A refused write adds a marker, so a test can tell it from a packet that was accepted without
    // a reply.
    if (!written)
        got.append(QByteArray("refused"));
    return got;
}

// CRC-32 as zlib computes it, from the start value 0. The commit check compares the image with
// this number from the BEGIN packet.
uint32_t crcOf(const QByteArray& d) {
    return uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(d.constData()), uInt(d.size())));
}

} // namespace

// Tests the firmware model directly through exchange(), and in the last two slots through a client
// of the virtual central, where replies arrive by way of the event loop.
class TestVirtualRing : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
    void setsChangeState();
    void flashCommitResults_data();
    void flashCommitResults();
    void readbackWalksTheImage();
    void faults();
    void identityAndFirmwareRead();
    void centralScanConnectAndOrderedDelivery();
    void centralLinkDropAndRefusal();
};

// Requests to a ring in its factory state. Error replies consist of the opcode and a status byte,
// so their length sets them apart from most value replies.
void TestVirtualRing::replies_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: no reply at all
    QTest::newRow("keepalive") << bytes({120, 0, 0}) << bytes({120, 87, 0, 1});
    QTest::newRow("sensitivity single form") << bytes({104}) << bytes({104, 75});
    QTest::newRow("auto-sleep") << bytes({114}) << bytes({114, 120});
    QTest::newRow("led mode and brightness") << bytes({110}) << bytes({110, 1, 50});
    QTest::newRow("user name empty") << bytes({102}) << bytes({102});
    // Group, then the word with its low byte first: 0xBF, 0x22 is 0x22BF = 8895.
    QTest::newRow("flag group 5 factory") << bytes({118, 5}) << bytes({118, 5, 0xBF, 0x22});
    QTest::newRow("flag group 1 factory") << bytes({118, 1}) << bytes({118, 1, 15, 0});
    QTest::newRow("flag group out of range") << bytes({118, 9}) << bytes({118, 2});
    // The doubled form repeats the opcode before the value. setsChangeState() covers the single
    // form.
    QTest::newRow("edge step doubled") << bytes({122}) << bytes({122, 122, 32});
    QTest::newRow("edge width doubled") << bytes({116}) << bytes({116, 116, 10});
    QTest::newRow("protocol info doubled") << bytes({119}) << bytes({119, 119, 2, 2, 19});
    QTest::newRow("long hold doubled") << bytes({125}) << bytes({125, 125, 1});
    QTest::newRow("set step ok") << bytes({121, 40}) << bytes({121, 0});
    // A flag word needs two bytes after the group. With only one the ring answers status 1 and not
    // the 2 it uses for a bad group.
    QTest::newRow("set flags bad length") << bytes({117, 5, 3}) << bytes({117, 1});
    QTest::newRow("write-only set has no reply") << bytes({103, 80}) << QByteArray();
    // DATA outside a transfer has its own status, 255, while a COMMIT without BEGIN gets 2.
    QTest::newRow("data without begin") << bytes({131, 0, 0, 1}) << bytes({131, 255});
    QTest::newRow("begin of size 0") << bytes({130, 0, 0, 0, 0, 0, 0}) << bytes({130, 2});
    // The size comes low byte first: 1 + 8 * 256 = 2049, one more than the limit.
    QTest::newRow("begin over 2048") << bytes({130, 1, 8, 0, 0, 0, 0}) << bytes({130, 2});
    QTest::newRow("commit without begin") << bytes({132}) << bytes({132, 2});
    QTest::newRow("readback short request") << bytes({133, 0, 0}) << bytes({133, 1});
    QTest::newRow("never-sent opcode") << bytes({200}) << bytes({200, 4});
}

void TestVirtualRing::replies() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    // A new ring for each row, so no row sees the settings or the transfer state of another.
    VirtualRingFirmware fw;
    const auto got = exchange(fw, request);
    // An empty column stands for silence, not for an empty notification. In the other branch the
    // list must hold exactly one reply.
    if (reply.isEmpty())
        QVERIFY(got.isEmpty());
    else
        QCOMPARE(got, QList<QByteArray>{reply});
}

// Some SET opcodes send no reply, so their effect is checked through the matching GET or the state
// of the model.
void TestVirtualRing::setsChangeState() {
    VirtualRingFirmware fw;
    exchange(fw, bytes({103, 99}));
    exchange(fw, bytes({109, 2, 40}));
    exchange(fw, bytes({101, 'A', 'd', 'a'}));
    QCOMPARE(exchange(fw, bytes({117, 5, 3, 2})), QList<QByteArray>{bytes({117, 0})});
    exchange(fw, bytes({126, 2}));
    QCOMPARE(fw.settings().sensitivity, 99);
    QCOMPARE(exchange(fw, bytes({110})), QList<QByteArray>{bytes({110, 2, 40})});
    QCOMPARE(exchange(fw, bytes({102})), QList<QByteArray>{bytes({102, 'A', 'd', 'a'})});
    // The bytes 3, 2 were sent low byte first: 3 + 2 * 256 = 515.
    QCOMPARE(fw.flagWord(5), 515);
    QCOMPARE(exchange(fw, bytes({125})), QList<QByteArray>{bytes({125, 125, 2})});
    fw.setEdgeGetDoubled(false);
    QCOMPARE(exchange(fw, bytes({122})), QList<QByteArray>{bytes({122, 32})});
}

void TestVirtualRing::flashCommitResults_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("crcDelta");
    QTest::addColumn<int>("skipChunk"); // -1: send all
    QTest::addColumn<int>("result");
    // 18 bytes, so the 17-byte chunks in flashCommitResults() split it in two, the second with a
    // single byte.
    const QByteArray good = bytes({1, 0, 2, 0, 21, 1, 3, 0, 1, 1, 6, 22, 1, 3, 0, 2, 8, 0});
    QTest::newRow("success") << good << 0 << -1 << 0;
    // All data arrives intact; only the announced checksum is one too high.
    QTest::newRow("crc mismatch") << good << 1 << -1 << 1;
    // Leaves out the chunk at offset 0, so the ring holds the last byte alone and answers 2.
    QTest::newRow("missing chunk") << good << 0 << 0 << 2;
    // Size and checksum match these bytes, so status 4 comes from the check of the content itself.
    QTest::newRow("corrupt blob") << bytes({1, 0, 3, 0, 21, 1, 3, 0, 1, 1, 6}) << 0 << -1 << 4;
}

// Runs a whole transfer of BEGIN, DATA and COMMIT. Faults in the image surface at COMMIT, so the
// replies before it are all 0, even in the failing rows.
void TestVirtualRing::flashCommitResults() {
    QFETCH(QByteArray, image);
    QFETCH(int, crcDelta);
    QFETCH(int, skipChunk);
    QFETCH(int, result);
    VirtualRingFirmware fw;
    const QByteArray before = fw.storedImage();
    QCOMPARE(exchange(fw, buildFlashBegin(unsigned(image.size()), crcOf(image) + uint32_t(crcDelta))),
             QList<QByteArray>{bytes({130, 0})});
    int k = 0;
    // k counts chunks and off counts bytes. Both advance in the loop header, so the continue below
    // skips the sending but not the counting.
    for (int off = 0; off < image.size(); off += 17, ++k) {
        if (k == skipChunk)
            continue;
        QCOMPARE(exchange(fw, buildFlashData(unsigned(off), image.mid(off, 17))), QList<QByteArray>{bytes({131, 0})});
    }
    QCOMPARE(exchange(fw, buildFlashCommit()), QList<QByteArray>{bytes({132, result})});
    // Only a successful commit replaces the stored image; after any of the failures the earlier
    // one is still there.
    QCOMPARE(fw.storedImage(), result == 0 ? image : before);
}

void TestVirtualRing::readbackWalksTheImage() {
    VirtualRingFirmware fw;
    QByteArray image;
    // Each byte has its own value, so a wrong offset shows. The values start at 10, so no data
    // reply here looks like a status 2.
    for (int i = 0; i < 38; ++i)
        image.append(char(i + 10));
    fw.setStoredImage(image);
    QCOMPARE(exchange(fw, buildFlashReadback(0, 19)), QList<QByteArray>{QByteArray(1, char(133)) + image.left(19)});
    // 40 bytes are asked for but 19 are left, and the reply is cut to those.
    QCOMPARE(exchange(fw, buildFlashReadback(19, 40)), QList<QByteArray>{QByteArray(1, char(133)) + image.mid(19)});
    // An offset need not be a multiple of 19; from 30 on, 8 bytes remain.
    QCOMPARE(exchange(fw, buildFlashReadback(30, 19)), QList<QByteArray>{QByteArray(1, char(133)) + image.mid(30)});
    // Offset 38 is the end of the image. Reading there gives status 2, not an empty reply, and so
    // does offset 0 of an empty image.
    QCOMPARE(exchange(fw, buildFlashReadback(38, 19)), QList<QByteArray>{bytes({133, 2})});
    fw.setStoredImage({});
    QCOMPARE(exchange(fw, buildFlashReadback(0, 19)), QList<QByteArray>{bytes({133, 2})});
}

void TestVirtualRing::faults() {
    VirtualRingFirmware fw;
    // BUSY on the second DATA chunk only.
    fw.addFault(VirtualRingFault::replyStatus(131, VAREK_STATUS_BUSY, 1));
    // 34 bytes make two full chunks. The checksum can be 0 because this transfer is not committed.
    exchange(fw, buildFlashBegin(34, 0));
    QCOMPARE(exchange(fw, buildFlashData(0, QByteArray(17, 'a'))), QList<QByteArray>{bytes({131, 0})});
    QCOMPARE(exchange(fw, buildFlashData(17, QByteArray(17, 'a'))), QList<QByteArray>{bytes({131, 3})});
    // After BUSY the same offset is sent again and accepted, so the refusal did not end the
    // transfer.
    QCOMPARE(exchange(fw, buildFlashData(17, QByteArray(17, 'a'))), QList<QByteArray>{bytes({131, 0})});

    // Dropped reply, then a normal one.
    fw.addFault(VirtualRingFault::dropReply(120));
    QVERIFY(exchange(fw, buildKeepalive()).isEmpty());
    QCOMPARE(exchange(fw, buildKeepalive()).size(), 1);

    // Replaced (short) reply; refused write; a persistent fault on any opcode.
    fw.addFault(VirtualRingFault::replaceReply(118, bytes({118})));
    QCOMPARE(exchange(fw, bytes({118, 1})), QList<QByteArray>{bytes({118})});
    fw.addFault(VirtualRingFault::refuseWrite(104, QStringLiteral("nope")));
    QCOMPARE(exchange(fw, bytes({104})), QList<QByteArray>{QByteArray("refused")});
    // -1 matches any opcode. Without the persistent flag a fault is used up by its first hit, as
    // the steps above show; with it, it stays until clearFaults().
    VirtualRingFault always = VirtualRingFault::dropReply(-1);
    always.persistent = true;
    fw.addFault(always);
    QVERIFY(exchange(fw, bytes({104})).isEmpty());
    QVERIFY(exchange(fw, bytes({122})).isEmpty());
    fw.clearFaults();
    QCOMPARE(exchange(fw, bytes({104})).size(), 1);

    // Delayed reply arrives later, after the event loop ran.
    fw.addFault(VirtualRingFault::delayReply(104, 30));
    // Must exist before the request, because exchange() has disconnected its own listener by the
    // time the reply arrives.
    QSignalSpy spy(&fw, &VirtualRingFirmware::notification);
    QVERIFY(exchange(fw, bytes({104})).isEmpty());
    QVERIFY(spy.wait(1000));
    QCOMPARE(spy.at(0).at(0).toByteArray(), bytes({104, 75}));

    // Link drop as a request arrives: nothing handled, the signal fires.
    QSignalSpy drops(&fw, &VirtualRingFirmware::linkDropped);
    fw.addFault(VirtualRingFault::dropLink(103));
    QVERIFY(exchange(fw, bytes({103, 1})).isEmpty());
    QCOMPARE(drops.size(), 1);
    // The dropped request carried the value 1, and the factory value 75 shows that it was not
    // applied.
    QCOMPARE(fw.settings().sensitivity, 75);
}

void TestVirtualRing::identityAndFirmwareRead() {
    VirtualRingFirmware fw;
    QCOMPARE(fw.name(), QStringLiteral("VAREK APP RING"));
    QCOMPARE(fw.readCharacteristic(QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID)), QByteArray("1.0.5"));
    // The same characteristic in capital letters: the lookup ignores case.
    QCOMPARE(fw.readCharacteristic(QStringLiteral("00002A26-0000-1000-8000-00805F9B34FB")), QByteArray("1.0.5"));
    // Without a revision the read returns no value, which differs from an empty one.
    fw.setFirmwareRevision(std::nullopt);
    QVERIFY(!fw.readCharacteristic(QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID)));
}

void TestVirtualRing::centralScanConnectAndOrderedDelivery() {
    VirtualBleCentral central;
    central.addOtherDevice({QStringLiteral("Headphones"), QStringLiteral("11:22:33:44:55:66")});
    // Some devices advertise no name. The scan has to list them with an empty optional and not
    // leave them out.
    central.addOtherDevice({std::nullopt, QStringLiteral("AA:AA:AA:AA:AA:AA")});
    const auto scan = QCoro::waitFor(central.scan());
    QVERIFY(scan.ok());
    QCOMPARE(scan->size(), 3);
    QCOMPARE(scan->at(0).name, std::optional<QString>(QStringLiteral("VAREK APP RING")));
    QVERIFY(!scan->at(2).name);

    // A device can show up in the scan and still not accept a connection; here only the ring does.
    auto stranger = central.createClient(QStringLiteral("11:22:33:44:55:66"));
    QVERIFY(!QCoro::waitFor(stranger->connectToDevice()).ok());

    // The lower-case address has to find the ring as well.
    auto client = central.createClient(central.ring()->address().toLower());
    QVERIFY(!client->isConnected());
    QVERIFY(!QCoro::waitFor(client->writeCharacteristic(QString::fromLatin1(GESTURE_CHAR_UUID), bytes({104}))).ok());
    QVERIFY(QCoro::waitFor(client->connectToDevice()).ok());
    QList<QByteArray> got;
    bool inWrite = false;
    bool reentered = false;
    // The callback notes whether it ran while the write was still under way. A client must deliver
    // notifications after the write has returned, or its caller would be re-entered.
    QVERIFY(QCoro::waitFor(client->startNotify(QString::fromLatin1(GESTURE_CHAR_UUID), [&](const QString&,
                                                                                           const QByteArray& d) {
                reentered = reentered || inWrite;
                got.append(d);
            })).ok());
    inWrite = true;
    QVERIFY(QCoro::waitFor(client->writeCharacteristic(QString::fromLatin1(GESTURE_CHAR_UUID), bytes({104}),
                                                       BleWriteType::WithResponse))
                .ok());
    inWrite = false;
    central.ring()->sendGesture(21);
    // The signed values go out as single bytes, so -1 becomes 0xFF; the last two bytes stay 0.
    central.ring()->sendPointerReport(3, 0, -1, 5);
    // Delivery needs the event loop, which QTRY_COMPARE runs until all three have arrived. The
    // checks below show that they keep the order of sending.
    QTRY_COMPARE(got.size(), 3);
    QVERIFY(!reentered);
    QCOMPARE(got.at(0), bytes({104, 75}));
    QCOMPARE(got.at(1), bytes({21}));
    QCOMPARE(got.at(2), bytes({3, 0, 0xFF, 5, 0, 0}));
    // The write attempted before connecting was refused and is not in the log.
    QCOMPARE(central.writeLog().size(), 1);
    QCOMPARE(central.writeLog().at(0).type, BleWriteType::WithResponse);
    QVERIFY(central.ring()->writes().at(0).withResponse);

    const auto fwRead = QCoro::waitFor(client->readCharacteristic(QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID)));
    QCOMPARE(fwRead.valueOr(QByteArray()), QByteArray("1.0.5"));
}

void TestVirtualRing::centralLinkDropAndRefusal() {
    VirtualBleCentral central;
    auto client = central.createClient(central.ring()->address());
    QVERIFY(QCoro::waitFor(client->connectToDevice()).ok());
    QVERIFY(QCoro::waitFor(client->startNotify(QString::fromLatin1(GESTURE_CHAR_UUID), [](const QString&,
                                                                                          const QByteArray&) {
            })).ok());
    central.ring()->addFault(VirtualRingFault::refuseWrite(104, QStringLiteral("GATT error 3")));
    const auto refused =
        QCoro::waitFor(client->writeCharacteristic(QString::fromLatin1(GESTURE_CHAR_UUID), bytes({104})));
    QCOMPARE(refused.error(), QStringLiteral("GATT error 3"));

    // The spy has to exist before the drop, as the signal is checked right after it without
    // running the event loop.
    QSignalSpy lost(client.get(), &BleClient::connectionLost);
    central.ring()->dropLink();
    QCOMPARE(lost.size(), 1);
    QVERIFY(!client->isConnected());
    // A lost link makes later calls fail with an error, even stopNotify for a subscription that
    // was running.
    QVERIFY(!QCoro::waitFor(client->stopNotify(QString::fromLatin1(GESTURE_CHAR_UUID))).ok());
    QVERIFY(!QCoro::waitFor(client->writeCharacteristic(QString::fromLatin1(GESTURE_CHAR_UUID), bytes({104}))).ok());
}

QTEST_GUILESS_MAIN(TestVirtualRing)
#include "test_virtualring.moc"
