// Profile transfer against the virtual ring: the request-reply steps, the
// flash sequence, the exact-size readback and the decode into the snapshot.
#include "link/linkfixture.h"

#include "protocol/log.h"
#include "protocol/platform.h"
#include "store/settings_document.h"
#include "transfer/transfer.h"

#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

namespace {

TransferTimings fastTransfer() {
    TransferTimings t;
    t.postWrite = 0;
    t.darwinPostWrite = 0;
    t.chunkPause = 0;
    t.timeout = 0.2;
    t.commitTimeout = 0.2;
    return t;
}

// A valid image: header + `entries` one-step key entries (11 bytes for one).
QByteArray keyImage(int entries) {
    // Byte 2 of the header holds the entry count, so a test that appends entries by hand must
    // patch it too.
    QByteArray out = bytes({1, 0, entries, 0});
    // Each entry is 7 bytes: code, step count, payload length as 3, 0, then three payload bytes.
    // The image is therefore 4 + 7 × entries long: 18 bytes for two entries, 46 for six. The code
    // cycles through 21 to 25, and the last byte grows with i, so entries with the same code still
    // differ.
    for (int i = 0; i < entries; ++i)
        out += bytes({21 + (i % 5), 1, 3, 0, 1, 1, 4 + i});
    return out;
}

// Eight digits, zero-padded and in upper case, to match the log text. Without the padding a CRC
// with a leading zero would come out shorter than the logged one. Callers add the "0x" themselves,
// so it stays in lower case.
QString crcText(const QByteArray& image) {
    return QStringLiteral("%1").arg(profileCrc32(image), 8, 16, QLatin1Char('0')).toUpper();
}

// Picks the packets the ring received for one step, in order of arrival: 130 is BEGIN, 131 DATA,
// 132 COMMIT and 133 a readback request. The cast to quint8 is needed because these values exceed
// 127; where char is signed, 131 would read as -125 and match nothing.
QList<QByteArray> packetsWithOpcode(const VirtualRingFirmware& ring, int opcode) {
    QList<QByteArray> out;
    for (const auto& p : ring.commandPackets())
        if (!p.isEmpty() && quint8(p[0]) == opcode)
            out.append(p);
    return out;
}

// A connected link with a transfer on top. The short timings are set before connecting, and the
// writes made by the connection are cleared last, so packet counts and "nothing was sent" checks
// in a test see just that test's own traffic.
struct TransferFixture : LinkFixture {
    ProfileTransfer transfer{link};
    TransferFixture() {
        transfer.timings() = fastTransfer();
        QVERIFY(connect());
        QVERIFY(allRouted());
        ring().clearWrites();
    }
};

} // namespace

// Each test builds its own fixture, starts a transfer coroutine and runs it with QCoro::waitFor,
// which spins the event loop so that timers and the virtual ring's replies get their turn. Results
// are checked from three sides: the returned Result, the captured log lines and the packets or
// image held by the ring. Qt Test calls a slot ending in _data first, to supply the rows for the
// slot of the same name.
class TestTransfer : public QObject {
    Q_OBJECT
    IsolatedPreferences m_prefs;
    // Pins the platform, so that timings and write types do not depend on the machine running the
    // tests. chunksAndWriteType overrides it for its own rows.
    ScopedPlatform m_platform{QStringLiteral("Linux")};

private slots:
    void defaultsAreTheProducts();
    void crcOfCheckString();
    void flashThenReadbackReturnsTheSameBytes();
    void flashFromJsonProfile();
    void chunksAndWriteType_data();
    void chunksAndWriteType();
    void flashFailures_data();
    void flashFailures();
    void oversizeChunkIsRefusedBeforeSending();
    void notConnected();
    void gestureDuringStepIsRoutedAsGesture();
    void lateReplyAfterTimeoutIsDropped();
    void readbackStops_data();
    void readbackStops();
    void readbackDecodesIntoRingSnapshot();
    void shortImageStillRefreshesTheViews();
};

// Reads a fresh TransferTimings, since the fixture replaces several of these values and no other
// test here would notice a changed default. The chunk sizes matter beyond this test: the expected
// packet counts, offsets and log lines below are worked out from 17 and 19.
void TestTransfer::defaultsAreTheProducts() {
    const TransferTimings t;
    QCOMPARE(t.darwinPostWrite, 0.2);
    QCOMPARE(t.postWrite, 0.1);
    QCOMPARE(t.darwinTimeout, 8.0);
    QCOMPARE(t.timeout, 5.0);
    QCOMPARE(t.darwinCommitTimeout, 10.0);
    QCOMPARE(t.commitTimeout, 5.0);
    QCOMPARE(t.chunkPause, 0.05);
    QCOMPARE(MAX_DATA_CHUNK_SIZE, 17);
    QCOMPARE(MAX_READBACK_CHUNK_SIZE, 19);
    QCOMPARE(PROFILE_MAX_SIZE, 2048);
}

// 0xCBF43926 is the published check value of the common CRC-32 for these nine digits. A different
// polynomial, start value, bit order or final inversion would give another number.
void TestTransfer::crcOfCheckString() {
    QCOMPARE(profileCrc32("123456789"), 0xCBF43926u);
}

// Follows one image through the whole round trip: flash, compare with what the ring stored, then
// read back and compare again. Checking the stored image in between tells a fault in flashing from
// one in reading.
void TestTransfer::flashThenReadbackReturnsTheSameBytes() {
    TransferFixture f;
    const QByteArray image = keyImage(6); // 46 bytes
    LogCapture log;
    QSignalSpy progress(&f.transfer, &ProfileTransfer::flashProgress);
    QVERIFY(QCoro::waitFor(f.transfer.flashImage(image)));
    QVERIFY(log.contains(QStringLiteral("✓ Flash completed successfully")));
    QVERIFY(log.contains(QStringLiteral("Profile size: 46 bytes")));
    // Progress: chunk 0 of 3 before the first DATA, then one report per
    // accepted chunk with the bytes written so far.
    QCOMPARE(progress.size(), 4);
    // Columns are chunks accepted, chunks in total, bytes written and image size. The 46 bytes
    // split into 17 + 17 + 12, so the byte count goes 0, 17, 34, 46.
    const int expected[4][4] = {{0, 3, 0, 46}, {1, 3, 17, 46}, {2, 3, 34, 46}, {3, 3, 46, 46}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            QCOMPARE(progress.at(i).at(j).toInt(), expected[i][j]);
    QVERIFY(log.contains(QStringLiteral("CRC32: 0x") + crcText(image)));
    QVERIFY(log.contains(QStringLiteral("Sent 3 data chunks")));
    QCOMPARE(f.ring().storedImage(), image);
    const Result<QByteArray> back = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(back);
    QCOMPARE(*back, image);
}

// Takes the longer way in, where the profile is first converted to the binary image and then
// flashed. The readback is compared with the ring's stored bytes, so the test depends on no
// particular encoding of the key sequence.
void TestTransfer::flashFromJsonProfile() {
    TransferFixture f;
    const auto profile =
        nlohmann::ordered_json::parse(R"({"actionSwipeUp": {"selected": "radioKeyboard", "keySequence": "Ctrl+C"}})");
    LogCapture log;
    QVERIFY(QCoro::waitFor(f.transfer.flashProfileFull(profile)));
    QCOMPARE(log.lines().first(), QStringLiteral("=== Converting JSON to Binary Profile ==="));
    const Result<QByteArray> back = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(back);
    QCOMPARE(*back, f.ring().storedImage());

    // A profile that yields no entry never reaches the ring.
    f.ring().clearWrites();
    // Both records are emptied, so that the checks below cannot be met or spoiled by the
    // successful flash above.
    log.clear();
    QVERIFY(!QCoro::waitFor(f.transfer.flashProfileFull(nlohmann::ordered_json::object())));
    QVERIFY(log.contains(QStringLiteral("ERROR: Failed to convert profile to binary")));
    QVERIFY(f.ring().commandPackets().isEmpty());
}

void TestTransfer::chunksAndWriteType_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<BleWriteType>("type");
    QTest::newRow("linux") << "Linux" << BleWriteType::WithoutResponse;
    QTest::newRow("darwin") << "Darwin" << BleWriteType::WithResponse;
}

// Checks how an image is cut into DATA packets and which write type carries them. The packets are
// the same on both platforms; only the write type differs.
void TestTransfer::chunksAndWriteType() {
    QFETCH(QString, platform);
    QFETCH(BleWriteType, type);
    TransferFixture f;
    f.transfer.timings().darwinPostWrite = 0;
    // Comes after the fixture, so the connection is made as Linux and the flash alone runs under
    // the row's platform.
    ScopedPlatform p(platform);
    QByteArray image = keyImage(1);
    image[2] = char(4); // four entries of 7 bytes + header = 32; pad to 40 with the entries
    // 11 bytes plus three entries of 7 make 32; the fifth entry below adds 8 more.
    image += bytes({22, 1, 3, 0, 1, 1, 5, 23, 1, 3, 0, 1, 1, 6, 24, 1, 3, 0, 1, 1, 7});
    image.truncate(4 + 4 * 7);
    image[2] = char(4);
    image += bytes({25, 1, 4, 0, 2, 8, 0, 0}); // fifth entry with a 4-byte payload: 40 bytes
    // The count must agree with the entries actually present, now five.
    image[2] = char(5);
    QCOMPARE(image.size(), 40);
    // Drops the connection's own writes, since the loop at the end expects one write type for
    // everything in this log, BEGIN and COMMIT included.
    f.central.clearWriteLog();
    QVERIFY(QCoro::waitFor(f.transfer.flashImage(image)));
    // 40 bytes are cut into 17 + 17 + 6. A packet is the opcode, the offset as two bytes with the
    // low one first, then the data: offsets 0, 17 and 34, and sizes 3 + 17 = 20 and 3 + 6 = 9.
    const auto data = packetsWithOpcode(f.ring(), 131);
    QCOMPARE(data.size(), 3);
    QCOMPARE(data.at(0).left(3), bytes({131, 0, 0}));
    QCOMPARE(data.at(1).left(3), bytes({131, 17, 0}));
    QCOMPARE(data.at(1).size(), 20);
    QCOMPARE(data.at(2).left(3), bytes({131, 34, 0}));
    QCOMPARE(data.at(2).size(), 9);
    for (const auto& w : f.central.writeLog())
        QCOMPARE(w.type, type);
}

// One row for each way a step can fail: a refusing status, a missing reply, a reply too short to
// hold a status, a refused write and a lost link.
void TestTransfer::flashFailures_data() {
    QTest::addColumn<VirtualRingFault>("fault");
    QTest::addColumn<QStringList>("lines"); // must all appear, in this order
    QTest::addColumn<bool>("commitSent");
    // The last argument of a fault is how many matching packets pass before it strikes: 1 here
    // lets the first chunk through, so chunk 2 fails.
    QTest::newRow("busy on second data chunk")
        << VirtualRingFault::replyStatus(131, VAREK_STATUS_BUSY, 1)
        << QStringList{"DATA: Failed with status 0x03 (BUSY)", "ERROR: DATA chunk 2 failed"} << false;
    QTest::newRow("begin refused, unknown status")
        << VirtualRingFault::replyStatus(130, 9)
        << QStringList{"BEGIN: Failed with status 0x09 (UNKNOWN)", "ERROR: BEGIN failed"} << false;
    QTest::newRow("begin refused, err") << VirtualRingFault::replyStatus(130, 255)
                                        << QStringList{"BEGIN: Failed with status 0xFF (ERR)", "ERROR: BEGIN failed"}
                                        << false;
    // COMMIT is the last step, so here the packet does reach the ring and the refusal comes back
    // in its reply. In the rows for BEGIN and DATA the flash has to stop before COMMIT.
    QTest::newRow("commit crc mismatch") << VirtualRingFault::replyStatus(132, 1)
                                         << QStringList{"COMMIT: Failed with result 1 (CRC_MISMATCH)",
                                                        "ERROR: COMMIT failed"}
                                         << true;
    QTest::newRow("commit unknown result")
        << VirtualRingFault::replyStatus(132, 7) << QStringList{"COMMIT: Failed with result 7 (UNKNOWN(7))"} << true;
    // The %1 is filled in by flashFailures, which knows the image and its CRC. The opcode appears
    // in hexadecimal: 0x82 is 130.
    QTest::newRow("begin reply dropped") << VirtualRingFault::dropReply(130)
                                         << QStringList{"BEGIN: size=46, crc32=0x%1",
                                                        "Timeout waiting for opcode 0x82 (waited 0.2s)",
                                                        "ERROR: No valid response to BEGIN", "ERROR: BEGIN failed"}
                                         << false;
    // The reply carries the right opcode (131 is 0x83) but no status byte, so it counts as no
    // valid response and not as success.
    QTest::newRow("short data reply") << VirtualRingFault::replaceReply(131, bytes({131}))
                                      << QStringList{"ERROR: No valid response to DATA", "  Received: 83",
                                                     "ERROR: DATA chunk 1 failed"}
                                      << false;
    QTest::newRow("short data reply kept")
        << VirtualRingFault::replaceReply(131, bytes({131}), 2)
        << QStringList{"ERROR: No valid response to DATA", "ERROR: DATA chunk 3 failed"} << false;
    QTest::newRow("write refused") << VirtualRingFault::refuseWrite(131, QStringLiteral("GATT error 3"))
                                   << QStringList{"ERROR: Write failed: GATT error 3", "ERROR: DATA chunk 1 failed"}
                                   << false;
    QTest::newRow("link dropped mid-flash")
        << VirtualRingFault::dropLink(131, 1) << QStringList{"ERROR: DATA chunk 2 failed"} << false;
}

// Runs each fault against the same 46-byte image and checks what all failures share: an error with
// a reason, the log lines in order, no success message, and a stored image that is unchanged.
void TestTransfer::flashFailures() {
    QFETCH(VirtualRingFault, fault);
    QFETCH(QStringList, lines);
    QFETCH(bool, commitSent);
    TransferFixture f;
    const QByteArray image = keyImage(6);
    const QByteArray before = f.ring().storedImage();
    for (QString& l : lines)
        if (l.contains("%1"))
            l = l.arg(crcText(image));
    // Added once the fixture has connected, so the fault meets the flash and not the connection.
    f.ring().addFault(fault);
    LogCapture log;
    const Result<void> flashed = QCoro::waitFor(f.transfer.flashImage(image));
    QVERIFY(!flashed);
    // The failure carries the reason the failing step printed.
    QVERIFY2(!flashed.error().isEmpty() &&
                 (log.contains(flashed.error()) || log.contains(QStringLiteral("ERROR: ") + flashed.error())),
             qPrintable(flashed.error()));
    int at = -1;
    for (const QString& l : lines) {
        // Looks for the whole line, starting just after the previous match. Other lines may stand
        // in between, but a missing or misplaced one gives -1 or is not found, and the check below
        // fails.
        const int i = int(log.lines().indexOf(l, at + 1));
        QVERIFY2(i > at, qPrintable(l + " missing in:\n" + log.lines().join('\n')));
        at = i;
    }
    QVERIFY(!log.contains(QStringLiteral("✓ Flash completed successfully")));
    QCOMPARE(packetsWithOpcode(f.ring(), 132).size(), commitSent ? 1 : 0);
    QCOMPARE(f.ring().storedImage(), before);
    // Nothing was retried.
    QVERIFY(packetsWithOpcode(f.ring(), 130).size() <= 1);
}

// One byte over the limit of 17 is enough. The size is checked before anything is written, so the
// ring receives no packet, and the log holds that single error line and nothing else.
void TestTransfer::oversizeChunkIsRefusedBeforeSending() {
    TransferFixture f;
    LogCapture log;
    const Result<void> sent = QCoro::waitFor(f.transfer.flashProfileData(0, QByteArray(18, 'x')));
    QVERIFY(!sent);
    QCOMPARE(sent.error(), QStringLiteral("Data chunk too large (18 > 17)"));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("ERROR: Data chunk too large (18 > 17)")});
    QVERIFY(f.ring().commandPackets().isEmpty());
}

// Uses the plain LinkFixture without calling connect(), because TransferFixture would connect at
// once.
void TestTransfer::notConnected() {
    LinkFixture f;
    ProfileTransfer transfer(f.link);
    LogCapture log;
    QVERIFY(!QCoro::waitFor(transfer.flashProfileCommit()));
    const Result<QByteArray> back = QCoro::waitFor(transfer.flashProfileReadFull());
    QVERIFY(!back);
    // The returned error names the real cause, even though the log goes on to report BAD_VALUE at
    // offset 0 for the same readback.
    QCOMPARE(back.error(), QStringLiteral("Not connected"));
    QCOMPARE(log.lines().first(), QStringLiteral("ERROR: Not connected"));
    QVERIFY(log.contains(QStringLiteral("ERROR: Received BAD_VALUE at offset 0 with no data")));
}

// Holds back the BEGIN reply for 60 ms and sends two other notifications at 10 ms, while the step
// is waiting. The gesture must reach the runner, and the reply with opcode 131 must not be taken
// for the answer to BEGIN. The timer can fire because waitFor keeps the event loop running.
void TestTransfer::gestureDuringStepIsRoutedAsGesture() {
    TransferFixture f;
    f.ring().addFault(VirtualRingFault::delayReply(130, 60));
    QTimer::singleShot(10, [&f] {
        f.ring().sendGesture(21);
        f.ring().sendRaw(bytes({131, 0})); // a transfer reply for another step
    });
    LogCapture log;
    QVERIFY(QCoro::waitFor(f.transfer.flashProfileBegin(11, 0)));
    QCOMPARE(f.runner.keys, QStringList{QStringLiteral("actionSwipeUp")});
    QVERIFY(log.contains(QStringLiteral("BEGIN: Success")));
}

// The reply comes after 300 ms, but the commit gives up after 200. That leaves about 100 ms to set
// up the log capture and the spy before it arrives, so raising commitTimeout in fastTransfer to
// 300 ms or more would defeat this test.
void TestTransfer::lateReplyAfterTimeoutIsDropped() {
    TransferFixture f;
    f.ring().addFault(VirtualRingFault::delayReply(132, 300));
    QVERIFY(!QCoro::waitFor(f.transfer.flashProfileCommit()));
    LogCapture log;
    QSignalSpy routed(&f.router, &NotificationRouter::routed);
    QTRY_COMPARE(routed.size(), 1);
    QCOMPARE(routed.at(0).at(0).value<NotificationRouter::Route>(), NotificationRouter::Route::Transfer);
    QCOMPARE(log.lines(), QStringList{QStringLiteral("RECEIVED OPCODE: 132")});
    // No step is left waiting for an opcode once the late reply has been handled.
    QVERIFY(!f.link.flashSlot().flash_expected_opcode);
}

// Each row ends the readback for a different reason. The request count and the log line together
// show which one applied, since different rules can yield the same bytes.
void TestTransfer::readbackStops_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("firstReply"); // empty: the ring's own
    QTest::addColumn<QByteArray>("result");     // empty: a failure
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("line");
    // 4 + (4 + 12) + (4 + 14) = 38 bytes, exactly two requests of 19. The size worked out from the
    // entries must stop the reading there, without a third request.
    QByteArray exact38 =
        bytes({1, 0, 2, 0, 21, 1, 12, 0}) + QByteArray(12, '\x07') + bytes({22, 1, 14, 0}) + QByteArray(14, '\x07');
    QTest::newRow("zero entries") << bytes({1, 0, 0, 0}) << QByteArray() << bytes({1, 0, 0, 0}) << 1
                                  << "Parsed all 0 entries, exact size: 4 bytes";
    QTest::newRow("38 bytes in two requests")
        << exact38 << QByteArray() << exact38 << 2 << "Read complete profile (38 >= 38), stopping";
    // The 18-byte image is followed by junk. The first request returns 19 bytes, one of them junk,
    // and the parsed size cuts it off again.
    QTest::newRow("trailing junk trimmed") << keyImage(2) + QByteArray(30, '\x55') << QByteArray() << keyImage(2) << 1
                                           << "Trimmed profile from 19 to 18 bytes";
    // Status 2 is the ring's BAD_VALUE. After some data it marks the end of the profile; at offset
    // 0 there is nothing to return, so the readback fails.
    QTest::newRow("end marker first") << keyImage(1) << bytes({133, 2}) << QByteArray() << 1
                                      << "ERROR: Received BAD_VALUE at offset 0 with no data";
    // Also 38 bytes, but the size cannot be worked out from a bad entry. Reading goes on until the
    // ring answers BAD_VALUE, which takes a third request at offset 38.
    QByteArray damaged = bytes({1, 0, 3, 0, 21, 40, 3, 0}) + QByteArray(30, '\x01'); // 40 steps: invalid
    QTest::newRow("damaged header reads to the end")
        << damaged << QByteArray() << damaged << 3 << "Request #3: BAD_VALUE at offset 38 (end of profile)";
    // 25 bytes arrive as 19 + 6, and the short second chunk ends the reading.
    QTest::newRow("short last chunk") << damaged.left(25) << QByteArray() << damaged.left(25) << 2
                                      << "Received less than requested (6 < 19), end of profile";
}

void TestTransfer::readbackStops() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, firstReply);
    QFETCH(QByteArray, result);
    QFETCH(int, requests);
    QFETCH(QString, line);
    TransferFixture f;
    f.ring().setStoredImage(stored);
    if (!firstReply.isEmpty())
        f.ring().addFault(VirtualRingFault::replaceReply(133, firstReply));
    LogCapture log;
    const Result<QByteArray> back = QCoro::waitFor(f.transfer.flashProfileReadFull());
    if (result.isEmpty()) {
        QVERIFY(!back);
        QVERIFY(!back.error().isEmpty());
    } else {
        QVERIFY(back);
        QCOMPARE(*back, result);
    }
    QVERIFY2(log.contains(line), qPrintable(log.lines().join('\n')));
    QCOMPARE(packetsWithOpcode(f.ring(), 133).size(), requests);
    const auto reqs = packetsWithOpcode(f.ring(), 133);
    // Each request asks for the full 19 bytes at the next multiple of 19, even where fewer remain.
    for (int i = 0; i < reqs.size(); ++i)
        QCOMPARE(reqs.at(i), buildFlashReadback(unsigned(19 * i), 19));
}

// With a document attached, a successful readback also decodes the image and stores it under the
// snapshot key. No image was set on the ring, so it returns its factory image, whose swipe-up
// action is known.
void TestTransfer::readbackDecodesIntoRingSnapshot() {
    QTemporaryDir dir;
    SettingsDocument doc(dir.filePath(QStringLiteral("settings.json")));
    doc.load();
    TransferFixture f;
    f.transfer.setDocument(&doc);
    QSignalSpy updated(&f.transfer, &ProfileTransfer::ringSnapshotUpdated);
    const Result<QByteArray> image = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(image);
    QCOMPARE(*image, VirtualRingFirmware::factoryImage());
    // One signal for the whole readback, not one for each chunk.
    QCOMPARE(updated.size(), 1);
    const auto* snapshot = doc.profile(QString::fromLatin1(RING_SNAPSHOT_KEY));
    QVERIFY(snapshot);
    QVERIFY(snapshot->contains("actionSwipeUp"));
    QCOMPARE(QString::fromStdString((*snapshot)["actionSwipeUp"]["selected"].get<std::string>()),
             QStringLiteral("radioKeyboard"));
}

// Covers the edge between "nothing usable" and "nothing at all": three bytes are a successful
// readback that updates no snapshot, while an empty image is a failure and sends no signal.
void TestTransfer::shortImageStillRefreshesTheViews() {
    QTemporaryDir dir;
    SettingsDocument doc(dir.filePath(QStringLiteral("settings.json")));
    doc.load();
    TransferFixture f;
    f.transfer.setDocument(&doc);
    const Result<QByteArray> first = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(first);
    QVERIFY(first->size() > 4); // a snapshot to keep
    // Kept as text, so the comparison does not follow later changes to the document.
    const std::string before = doc.profile(QString::fromLatin1(RING_SNAPSHOT_KEY))->dump();
    // Three bytes cannot hold a header: the snapshot stays, the views still refresh.
    f.ring().setStoredImage(bytes({1, 0, 1}));
    // Created after the first readback, whose signal must not be counted.
    QSignalSpy updated(&f.transfer, &ProfileTransfer::ringSnapshotUpdated);
    const Result<QByteArray> shortImage = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(shortImage);
    QCOMPARE(*shortImage, bytes({1, 0, 1}));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(doc.profile(QString::fromLatin1(RING_SNAPSHOT_KEY))->dump(), before);
    // Nothing read back: nothing to refresh.
    f.ring().setStoredImage(QByteArray());
    const Result<QByteArray> nothing = QCoro::waitFor(f.transfer.flashProfileReadFull());
    QVERIFY(!nothing);
    QVERIFY(!nothing.error().isEmpty());
    // Still 1, from the three-byte readback.
    QCOMPARE(updated.size(), 1);
}

// Timers and coroutines need an application object with an event loop, but nothing here needs a
// display.
QTEST_GUILESS_MAIN(TestTransfer)
#include "test_transfer.moc"
