/*
 * Checks the flag words of the configuration groups: where each field sits, how it is read and
 * written, and which names and labels belong to its bits. The static_asserts tie the layout
 * constants together at compile time, so a mask that disagrees with its bits stops the build. Most
 * tests then run rows of a word and its expected result through the getters, setters and label
 * lookups, and settersKeepOtherBits() joins the two sides by writing a value and reading it back.
 * The tests share no state and can run in any order.
 */
#include "protocol/flags.h"

#include <QtTest>

using namespace varek;

// The default cursor word reads back as the documented factory setting.
static_assert(cursorFlagsGetModholdMode(DEFAULT_ADVANCED_CURSOR_FLAGS) == MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN);
static_assert(cursorFlagsGetModtrackSpeed(DEFAULT_ADVANCED_CURSOR_FLAGS) == MODTRACK_SPEED_DEFAULT);
// 8895 is 0x22BF, the form in which the rows below write the default word.
static_assert(DEFAULT_ADVANCED_CURSOR_FLAGS == 8895);
static_assert(CURSOR_MODHOLD_MODE_MASK == (CURSOR_FLAG_MODHOLD_MODE_BIT0 | CURSOR_FLAG_MODHOLD_MODE_BIT1));
static_assert(CURSOR_MODTRACK_SPEED_MASK == (CURSOR_FLAG_MODTRACK_SPEED_BIT0 | CURSOR_FLAG_MODTRACK_SPEED_BIT1));
// The speed field starts at bit 12, so its mask is 0x3000 and a speed of 2 is stored as 0x2000.
static_assert(CURSOR_FLAG_MODTRACK_SPEED_BIT0 == (1u << CURSOR_MODTRACK_SPEED_SHIFT));

class TestFlags : public QObject {
    Q_OBJECT
private slots:
    void getters_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("modhold");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("style");
        // 0x22BF & 0x0060 is 0x0020, the lower bit of the modhold field, so mode 1. 0x22BF &
        // 0x3000 is 0x2000, so speed 2. Bits 0x0400 and 0x0800 are clear, so side and style are 0.
        QTest::newRow("default cursor word") << 0x22BFu << 1 << 2 << 0 << 0;
        QTest::newRow("zero") << 0x0000u << 0 << 0 << 0 << 0;
        QTest::newRow("all ones") << 0xFFFFu << 3 << 3 << 1 << 1;
        QTest::newRow("fields only") << 0x3C60u << 3 << 3 << 1 << 1;
        // The complement of the row above within 16 bits: a getter whose mask is too wide, or
        // shifted by one, picks up a neighbour here.
        QTest::newRow("neighbours set, fields clear") << 0xC39Fu << 0 << 0 << 0 << 0;
        QTest::newRow("mode 2, speed 1") << 0x1040u << 2 << 1 << 0 << 0;
        QTest::newRow("bits above 16 ignored by getters") << 0x10000u << 0 << 0 << 0 << 0;
    }
    void getters() {
        QFETCH(uint, word);
        QFETCH(int, modhold);
        QFETCH(int, speed);
        QFETCH(int, side);
        QFETCH(int, style);
        QCOMPARE(cursorFlagsGetModholdMode(word), modhold);
        QCOMPARE(cursorFlagsGetModtrackSpeed(word), speed);
        QCOMPARE(cursorFlagsGetEdgeScrollSide(word), side);
        QCOMPARE(cursorFlagsGetEdgeScrollStyle(word), style);
    }

    void setters_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<uint>("word");
        QTest::addColumn<int>("value");
        QTest::addColumn<uint>("expected");
        QTest::newRow("speed 3") << "speed" << 0x22BFu << 3 << 0x32BFu;
        // Speed keeps the low two bits of the value: 5 & 3 is 1. The field is cleared before it is
        // filled, so the old 0x2000 gives way to 0x1000.
        QTest::newRow("speed 5 keeps low bits") << "speed" << 0x22BFu << 5 << 0x12BFu;
        QTest::newRow("speed 0") << "speed" << 0xFFFFu << 0 << 0xCFFFu;
        // -1 has both low bits set, so it is stored as 3 and nothing spills past the field.
        QTest::newRow("speed -1") << "speed" << 0x0000u << -1 << 0x3000u;
        QTest::newRow("mode 0 in all ones") << "modhold" << 0xFFFFu << 0 << 0xFF9Fu;
        QTest::newRow("mode 2") << "modhold" << 0x22BFu << 2 << 0x22DFu;
        QTest::newRow("mode 3") << "modhold" << 0x0000u << 3 << 0x0060u;
        // 6 & 3 is 2, the same result as mode 2 above: 0x22BF without 0x0060 is 0x229F, and with
        // 0x0040 it is 0x22DF.
        QTest::newRow("mode 6 keeps low bits") << "modhold" << 0x22BFu << 6 << 0x22DFu;
        QTest::newRow("side 1") << "side" << 0x22BFu << 1 << 0x26BFu;
        QTest::newRow("side 2 means right") << "side" << 0x26BFu << 2 << 0x22BFu;
        QTest::newRow("side 0") << "side" << 0xFFFFu << 0 << 0xFBFFu;
        // The low bit of -1 is set, yet the flag is cleared. Side and style are thus not masked
        // like speed and modhold; values other than 1 mean the default. The row with style 3 shows
        // the same.
        QTest::newRow("side -1 means right") << "side" << 0x0400u << -1 << 0x0000u;
        QTest::newRow("style 1") << "style" << 0x22BFu << 1 << 0x2ABFu;
        QTest::newRow("style 3 means stepped") << "style" << 0x2ABFu << 3 << 0x22BFu;
        QTest::newRow("style 0") << "style" << 0xFFFFu << 0 << 0xF7FFu;
        // Words are not cut to 16 bits by the field operations.
        QTest::newRow("speed, wide word") << "speed" << 0x10000u << 1 << 0x11000u;
        QTest::newRow("mode, wide word") << "modhold" << 0x10000u << 1 << 0x10020u;
    }
    void setters() {
        QFETCH(QString, field);
        QFETCH(uint, word);
        QFETCH(int, value);
        QFETCH(uint, expected);
        uint32_t got = 0;
        // The last branch takes any other name as style, so a misspelt field in a row would be
        // tested as style.
        if (field == QLatin1String("speed"))
            got = cursorFlagsSetModtrackSpeed(word, value);
        else if (field == QLatin1String("modhold"))
            got = cursorFlagsSetModholdMode(word, value);
        else if (field == QLatin1String("side"))
            got = cursorFlagsSetEdgeScrollSide(word, value);
        else
            got = cursorFlagsSetEdgeScrollStyle(word, value);
        // Compared as hex text so that a failure prints the words in the form the rows use.
        QCOMPARE(QString::number(got, 16), QString::number(expected, 16));
    }

    void settersKeepOtherBits_data() {
        QTest::addColumn<uint>("word");
        QTest::newRow("zero") << 0x0000u;
        QTest::newRow("unnamed top bits") << 0xC000u;
        QTest::newRow("default plus top bits") << 0xE2BFu;
        QTest::newRow("all ones") << 0xFFFFu;
    }
    void settersKeepOtherBits() {
        QFETCH(uint, word);
        // 0 to 3 are all the values a two-bit field can hold.
        for (int v = 0; v < 4; ++v) {
            const uint32_t m = cursorFlagsSetModholdMode(word, v);
            // The field is masked out on both sides, leaving just the bits the setter has no
            // business changing. The cast makes the complement 32 bits wide, so the bits above 16
            // are compared as well.
            QCOMPARE(m & ~uint32_t(CURSOR_MODHOLD_MODE_MASK), word & ~uint32_t(CURSOR_MODHOLD_MODE_MASK));
            QCOMPARE(cursorFlagsGetModholdMode(m), v);

            const uint32_t s = cursorFlagsSetModtrackSpeed(word, v);
            QCOMPARE(s & ~uint32_t(CURSOR_MODTRACK_SPEED_MASK), word & ~uint32_t(CURSOR_MODTRACK_SPEED_MASK));
            QCOMPARE(cursorFlagsGetModtrackSpeed(s), v);
        }
        for (int v = 0; v < 2; ++v) {
            const uint32_t side = cursorFlagsSetEdgeScrollSide(word, v);
            // Sets the one flag on both sides, which hides it from the comparison and leaves the
            // other bits to be compared.
            QCOMPARE(side | CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN, word | CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN);
            QCOMPARE(cursorFlagsGetEdgeScrollSide(side), v);

            const uint32_t style = cursorFlagsSetEdgeScrollStyle(word, v);
            QCOMPARE(style | CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN,
                     word | CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN);
            QCOMPARE(cursorFlagsGetEdgeScrollStyle(style), v);
        }
    }

    void defaults_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("word");
        QTest::newRow("mode") << int(VAREK_CFG_GROUP_MODE) << 0x000F;
        QTest::newRow("nav") << int(VAREK_CFG_GROUP_NAV) << 0x000F;
        QTest::newRow("touch") << int(VAREK_CFG_GROUP_TOUCH) << 0x0007;
        QTest::newRow("modtouch") << int(VAREK_CFG_GROUP_MODTOUCH) << 0x0007;
        QTest::newRow("cursor") << int(VAREK_CFG_GROUP_CURSOR) << 0x22BF;
    }
    void defaults() {
        QFETCH(int, group);
        QFETCH(int, word);
        // Compared as an optional, so a group without a default fails the comparison instead of
        // being unwrapped.
        QCOMPARE(defaultFlagWord(uint8_t(group)), std::optional<uint16_t>(uint16_t(word)));
    }

    void defaultCursorWord() {
        const uint32_t w = DEFAULT_ADVANCED_CURSOR_FLAGS;
        // 0x22BF has nine bits set, and seven are named. The other two, 0x0020 and 0x2000, belong
        // to the modhold and speed fields, whose bits have no names of their own.
        QCOMPARE(flagBitNames(VAREK_CFG_GROUP_CURSOR, w),
                 QStringList({"CURSOR_FLAG_EDGE_SCROLL_EN", "CURSOR_FLAG_EDGEHOLD_BOTTOM_LEFT_EN",
                              "CURSOR_FLAG_EDGEHOLD_BOTTOM_RIGHT_EN", "CURSOR_FLAG_T2F_TAP_TRACK_TRACK_EN",
                              "CURSOR_FLAG_T2F_TAP_MOD_TRACK_EN", "CURSOR_FLAG_AIRTOUCH_IN_CURSOR_EN",
                              "CURSOR_FLAG_MODTRACK_DRAG_EN"}));
        QCOMPARE(cursorFlagsGetEdgeScrollSide(w), EDGE_SCROLL_SIDE_DEFAULT);
        QCOMPARE(cursorFlagsGetEdgeScrollStyle(w), EDGE_SCROLL_STYLE_DEFAULT);
        QVERIFY(!(w & CURSOR_FLAG_EDGE_SCROLL_INVERT));
        QCOMPARE(DEFAULT_ADVANCED_EDGE_SCROLL_STEP, 32);
        // 0 and 6 lie on either side of the valid groups, 1 to 5, and have no default.
        QVERIFY(!defaultFlagWord(0));
        QVERIFY(!defaultFlagWord(6));
    }

    void valueLabels() {
        // A label's place in the list is the field value it stands for, so reordering the list
        // would change what a stored word appears to mean.
        QCOMPARE(MOD_STRIP_MODE_LABELS,
                 QStringList({"Off", "Continuous Scroll & Pan", "Left Click Hold (Tap to Release)",
                              "Left Click Hold (Hold to Keep)"}));
        QCOMPARE(MODTRACK_SPEED_LABELS.size(), 4);
        // \xC3\x97 is the multiplication sign in UTF-8. The space after it also ends the hex
        // escape, which would otherwise swallow a following hex digit.
        QCOMPARE(MODTRACK_SPEED_LABELS.at(0), QString::fromUtf8("0.5\xC3\x97 (Precision)"));
        QCOMPARE(MODTRACK_SPEED_LABELS.at(MODTRACK_SPEED_DEFAULT), QString::fromUtf8("2\xC3\x97 (Fast)"));
        QCOMPARE(MODTRACK_SPEED_LABELS.at(3), QString::fromUtf8("3\xC3\x97 (Faster)"));
        QCOMPARE(EDGE_SCROLL_SIDE_LABELS, QStringList({"Right", "Left"}));
        QCOMPARE(EDGE_SCROLL_STYLE_LABELS, QStringList({"Stepped", "Continuous"}));
        QCOMPARE(CURSOR_MODHOLD_LEFT_LATCH, MOD_STRIP_MODE_LATCH_TAP_RELEASE);
        QCOMPARE(CURSOR_MODHOLD_LEFT_HOLD, 3);
    }

    void bitLabels_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("label"); // empty: none
        QTest::newRow("mode air") << 1 << 0x0008 << "Air";
        QTest::newRow("nav pinch") << 2 << 0x0008 << "Pinch Gestures";
        QTest::newRow("touch has no pinch") << 3 << 0x0008 << "";
        QTest::newRow("modtouch tap") << 4 << 0x0004 << "Tap Gestures";
        QTest::newRow("edge scroll") << 5 << 0x0001 << "Edge Scroll";
        QTest::newRow("air taps") << 5 << 0x0080 << "Air Tap(s)";
        QTest::newRow("invert") << 5 << 0x0100 << "Invert";
        QTest::newRow("modhold field") << 5 << 0x0060 << "Long Hold Modstrip";
        // The label belongs to the whole field, 0x0060; one of its bits alone has none.
        QTest::newRow("modhold single bit") << 5 << 0x0020 << "";
        QTest::newRow("speed field") << 5 << 0x3000 << "Trackpad + Mod Speed";
        QTest::newRow("unnamed bit") << 5 << 0x4000 << "";
        QTest::newRow("unknown group") << 6 << 0x0001 << "";
    }
    void bitLabels() {
        QFETCH(int, group);
        QFETCH(int, mask);
        QFETCH(QString, label);
        const auto got = flagLabel(uint8_t(group), uint16_t(mask));
        // No label and an empty one count as the same here, which lets the rows write "" for none.
        QCOMPARE(got.value_or(QString()), label);
    }

    void bitNames() {
        // Bits without a name in the group are passed over, so a full word still gives just three
        // names.
        QCOMPARE(flagBitNames(VAREK_CFG_GROUP_MODTOUCH, 0xFFFF),
                 QStringList({"TOUCH_FLAG_SWIPE_H_EN", "TOUCH_FLAG_SWIPE_V_EN", "TOUCH_FLAG_TAP_EN"}));
        QCOMPARE(flagBitNames(VAREK_CFG_GROUP_MODE, 0x0005),
                 QStringList({"MODE_FLAG_CURSOR_EN", "MODE_FLAG_TOUCH_EN"}));
        // 0xC060 is the two unnamed top bits plus the modhold field, none of which yields a name.
        QVERIFY(flagBitNames(VAREK_CFG_GROUP_CURSOR, 0xC060).isEmpty());
        QVERIFY(flagBitNames(9, 0xFFFF).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFlags)
#include "test_flags.moc"
