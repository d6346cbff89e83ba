/*
 * Pins down the byte layout of the ring's protocol in both directions, along with the firmware
 * version rules. Builders are compared with literal packets; parsers are given well-formed, short,
 * overlong and doubled replies. Some replies may carry their opcode twice and others must, so each
 * parser's tolerance is tested separately. Missing values are mapped to -1 or an empty array so
 * that they fit into the data tables.
 */
#include "protocol/opcodes.h"

#include <QtTest>

using namespace varek;

// Takes ints so that values such as 0xFF can be written without a narrowing error in the braces.
// Zero bytes are kept, which a plain C string would not allow.
static QByteArray bytes(std::initializer_list<int> v) {
    QByteArray out;
    for (int b : v)
        out.append(char(b));
    return out;
}

class TestOpcodes : public QObject {
    Q_OBJECT
private slots:
    // The value follows the opcode, which may be sent once or twice. Bytes after the value are
    // ignored.
    void getU8Reply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("expected"); // -1: no value
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("opcode only") << bytes({122}) << -1;
        QTest::newRow("other opcode") << bytes({121, 7}) << -1;
        QTest::newRow("single") << bytes({122, 7}) << 7;
        QTest::newRow("doubled") << bytes({122, 122, 7}) << 7;
        // With only two bytes there is no room for a doubled opcode and a value, so the second 122
        // is taken as the value itself.
        QTest::newRow("doubled, no value") << bytes({122, 122}) << 122;
        QTest::newRow("single, extra byte") << bytes({122, 7, 9}) << 7;
    }
    void getU8Reply() {
        QFETCH(QByteArray, reply);
        QFETCH(int, expected);
        const auto v = parseBleGetU8Response(reply, 122);
        // -1 can stand for no value because a byte is never negative.
        QCOMPARE(v.has_value() ? int(*v) : -1, expected);
    }

    // The base is the trimmed text up to the plus sign, and it must equal the supported base
    // exactly: any build of 1.0.5 passes, while 1.0.50 fails although it starts the same way.
    void versions() {
        QCOMPARE(versionBase(QStringLiteral(" 1.0.5+12 ")), QStringLiteral("1.0.5"));
        QCOMPARE(versionBase(std::nullopt), QString());
        // Trimming covers the ends of the whole text, not the part before the plus sign. The space
        // left there is what makes the next check refuse this version.
        QCOMPARE(versionBase(QStringLiteral("1.0.5 +1")), QStringLiteral("1.0.5 "));
        QVERIFY(!isFirmwareCompatible(QStringLiteral("1.0.5 +1")));
        QVERIFY(isFirmwareCompatible(QStringLiteral("1.0.5+2")));
        QVERIFY(isFirmwareCompatible(QStringLiteral("1.0.5+17")));
        QVERIFY(!isFirmwareCompatible(QStringLiteral("1.0.50")));
        QVERIFY(!isFirmwareCompatible(QStringLiteral("1.0.4")));
        QVERIFY(!isFirmwareCompatible(QStringLiteral("1.0.5-rc1")));
        QCOMPARE(compatibleFirmwareLabel(), QStringLiteral("1.0.5+build"));
        QCOMPARE(FIRMWARE_VERSION(), QStringLiteral("1.0.0"));
        setFirmwareVersion(QStringLiteral("1.0.5+3"));
        QCOMPARE(FIRMWARE_VERSION(), QStringLiteral("1.0.5+3"));
        // The version is state shared by the whole process, so the starting value is put back for
        // whatever runs later.
        setFirmwareVersion(QStringLiteral("1.0.0"));
    }

    // Multi-byte numbers go out with the low byte first, and values too wide for their field lose
    // their upper bits.
    void builders_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("keepalive") << buildKeepalive() << bytes({120, 0, 0});
        // 515 is 0x0203, sent as 3 and then 2.
        QTest::newRow("set flag group 5/515") << buildSetFlagGroup(5, 515) << bytes({117, 5, 3, 2});
        QTest::newRow("set flag group cut to 16 bits") << buildSetFlagGroup(1, 0x1FFFF) << bytes({117, 1, 0xFF, 0xFF});
        QTest::newRow("get flag group") << buildGetFlagGroup(3) << bytes({118, 3});
        QTest::newRow("set u8 cut") << buildSetU8(OPCODE_SET_SENSITIVITY, 0x1FF) << bytes({103, 0xFF});
        QTest::newRow("led") << buildSetLedPowerMode(1, 80) << bytes({109, 1, 80});
        // The name is sent as UTF-8 with neither a length nor a terminator; ë becomes the two
        // bytes C3 AB.
        QTest::newRow("user name utf8") << buildSetUserName(QStringLiteral("Zoë"))
                                        << bytes({101, 'Z', 'o', 0xC3, 0xAB});
        QTest::newRow("begin") << buildFlashBegin(0x0102, 0xA1B2C3D4) << bytes({130, 2, 1, 0xD4, 0xC3, 0xB2, 0xA1});
        // The number 17 takes two bytes, 17 and 0, and the data follows without a length of its
        // own.
        QTest::newRow("data") << buildFlashData(17, bytes({9, 8})) << bytes({131, 17, 0, 9, 8});
        QTest::newRow("commit") << buildFlashCommit() << bytes({132});
        QTest::newRow("readback") << buildFlashReadback(0x0113, 19) << bytes({133, 0x13, 1, 19, 0});
        QTest::newRow("get") << buildGet(OPCODE_GET_PROTOCOL_INFO) << bytes({119});
    }
    void builders() {
        QFETCH(QByteArray, packet);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(packet.toHex(' '), expected.toHex(' '));
    }

    // Readback data has no status byte in front. A single byte of 2 or 255 after the opcode means
    // an error; another single byte, even 0, or a longer reply is data.
    void readback_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("bad value") << bytes({133, 2}) << true << QByteArray();
        QTest::newRow("err") << bytes({133, 255}) << true << QByteArray();
        // The same 2 that is an error on its own is data here, because a second byte follows it.
        QTest::newRow("two data bytes") << bytes({133, 2, 9}) << false << bytes({2, 9});
        QTest::newRow("one data byte") << bytes({133, 7}) << false << bytes({7});
        QTest::newRow("ok byte is data") << bytes({133, 0}) << false << bytes({0});
    }
    void readback() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, isError);
        QFETCH(QByteArray, data);
        const auto r = classifyReadbackReply(reply);
        QCOMPARE(r.isError, isError);
        QCOMPARE(r.data, data);
    }

    // Unlike parseBleGetU8Response(), these two parsers insist on the doubled opcode and refuse
    // the single form.
    void doubledReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("modstrip");    // -1: no value
        QTest::addColumn<QByteArray>("info"); // empty: no value
        QTest::newRow("modstrip doubled") << bytes({125, 125, 2}) << 2 << QByteArray();
        QTest::newRow("modstrip single form refused") << bytes({125, 2}) << -1 << QByteArray();
        // Too short for a value, so nothing is returned, where the u8 parser would return the
        // second byte.
        QTest::newRow("modstrip doubled, no value") << bytes({125, 125}) << -1 << QByteArray();
        QTest::newRow("modstrip extra bytes") << bytes({125, 125, 3, 9}) << 3 << QByteArray();
        QTest::newRow("info") << bytes({119, 119, 2, 2, 19}) << -1 << bytes({2, 2, 19});
        QTest::newRow("info extra byte") << bytes({119, 119, 1, 0, 7, 5}) << -1 << bytes({1, 0, 7});
        QTest::newRow("info too short") << bytes({119, 119, 2, 2}) << -1 << QByteArray();
        // Long enough at five bytes, but refused because the second byte is not 119 again.
        QTest::newRow("info single form refused") << bytes({119, 2, 2, 19, 0}) << -1 << QByteArray();
        QTest::newRow("empty") << QByteArray() << -1 << QByteArray();
    }
    // Every reply goes through both parsers, so each row also checks that the other parser rejects
    // a foreign opcode.
    void doubledReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(int, modstrip);
        QFETCH(QByteArray, info);
        const auto m = parseLongHoldModstripReply(reply);
        QCOMPARE(m.has_value() ? int(*m) : -1, modstrip);
        const auto i = parseProtocolInfoReply(reply);
        QCOMPARE(i.has_value() ? bytes({(*i)[0], (*i)[1], (*i)[2]}) : QByteArray(), info);
    }

    void notifications() {
        // Movement bytes are signed: 0xFF is -1, 0x80 is -128 and 0x7F is 127.
        const auto p = parsePointerReport(bytes({3, 1, 0xFF, 0x80, 1, 0x7F}));
        QVERIFY(p);
        QCOMPARE(int(p->dx), -1);
        QCOMPARE(int(p->dy), -128);
        QCOMPARE(int(p->pan), 127);
        QVERIFY(!parsePointerReport(bytes({3, 1, 0, 0, 0})));

        const auto k = parseKeepalive(bytes({120, 87, 0, 3}));
        QVERIFY(k);
        QCOMPARE(int(k->battery), 87);
        QCOMPARE(keepaliveModeName(k->mode).value(), QStringLiteral("Touch"));
        QVERIFY(!keepaliveModeName(5));
        QVERIFY(!parseKeepalive(bytes({120, 87, 0})));

        // Low byte first again: BF, 22 gives 0x22BF.
        const auto f = parseFlagGroupReply(bytes({118, 5, 0xBF, 0x22}));
        QVERIFY(f);
        QCOMPARE(int(f->flags), 0x22BF);

        // The name ends at the first zero byte, or at the end of the reply if there is none.
        QCOMPARE(parseUserNameReply(bytes({102, 'A', 'b', 0, 'x'})).value(), QStringLiteral("Ab"));
        QCOMPARE(parseUserNameReply(bytes({102, 'A'})).value(), QStringLiteral("A"));

        // Success takes an explicit 0 after the opcode; a reply without a status byte doesn't
        // count.
        QVERIFY(isSetReplyOk(bytes({117, 0})));
        QVERIFY(!isSetReplyOk(bytes({117})));
        QVERIFY(!isSetReplyOk(bytes({117, 3})));

        QVERIFY(isBleNotifySilentFirst(123));
        QVERIFY(!isBleNotifySilentFirst(120));
        QCOMPARE(BLE_NOTIFY_SILENT_FIRST.size(), size_t(11));
        QCOMPARE(commitResultName(1), QStringLiteral("CRC_MISMATCH"));
    }
};

QTEST_GUILESS_MAIN(TestOpcodes)
#include "test_opcodes.moc"
