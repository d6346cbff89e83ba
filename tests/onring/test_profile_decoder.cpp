// The profile decoder and the structure dump: whole decoded profiles and the
// printed lines, including images of older writers and damaged images.

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"
#include "protocol/log.h"

#include "profile_test_util.h"

#include <QtTest>

using namespace varek;
using namespace profiletest;
using json = nlohmann::ordered_json;

namespace {

// Feeds hand-built binary profiles to the decoder and compares the resulting settings JSON, and
// the lines captured by LogCapture, with written-out expectations. The byte images come from
// image(), entry() and hx(); the expected JSON comes from the small builders below, so a row reads
// as bytes on one side and records on the other. Qt Test runs each slot that has a _data partner
// once per row of that table, and the slots share no state. Smaller slots pin the byte-length
// rules, click merging and key naming on which the whole-profile rows rest. The round trip goes
// through the compiler first, so it fails when either side changes its format alone.
constexpr int SWIPE_UP = 21;  // actionSwipeUp
constexpr int TOUCH_TAP = 25; // actionTouchTap

// Builds a whole gesture record for a single mouse action. ordered_json keeps insertion order, so
// the keys stand in the order in which the expected records list them: selected, mouseAction, x,
// y.
json mouseRecord(const char* label, int x = 0, int y = 0) {
    return json{{"selected", "radioMouse"}, {"mouseAction", label}, {"x", x}, {"y", y}};
}
// Inside a macro the label is stored twice, as type and as mouseAction. A macro step has no
// "selected" key, which is why this can't be shared with mouseRecord.
json mouseStep(const char* label, int x = 0, int y = 0) {
    return json{{"type", label}, {"mouseAction", label}, {"x", x}, {"y", y}};
}
json keyStep(const char* seq) {
    return json{{"type", "Key Input"}, {"keySequence", seq}};
}
json delayStep(int ms) {
    return json{{"type", "Delay"}, {"delay", ms}};
}
// Takes a finished JSON array. Callers build it with json::array so that a list of one step stays
// an array as well.
json macro(json steps) {
    return json{{"selected", "radioMacro"}, {"macros", std::move(steps)}};
}
json swipeUp(json record) {
    return json{{"actionSwipeUp", std::move(record)}};
}

// Wraps one payload in a complete image with a single SWIPE_UP entry. The steps argument is only
// the count written in the entry header; several rows pass a number that disagrees with the
// payload on purpose.
QByteArray one(int steps, const char* payloadHex) {
    return image({entry(SWIPE_UP, steps, hx(payloadHex))});
}

} // namespace

// Q_OBJECT and the private slots section are what let Qt Test find these methods by name. A table
// slot has to be called exactly like its test plus _data, or the test runs without rows and QFETCH
// finds no data.
class TestProfileDecoder : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeLines_data();
    void decodeLines();
    void tooShort();
    void aliasInheritance();
    void snapRule_data();
    void snapRule();
    void mouseBodyRule_data();
    void mouseBodyRule();
    void collapse_data();
    void collapse();
    void keySequenceNames_data();
    void keySequenceNames();
    void structureDump();
    void structureDumpErrors_data();
    void structureDumpErrors();
    void roundTrip_data();
    void roundTrip();
    void savedReport();
};

void TestProfileDecoder::decode_data() {
    // Values must be streamed into a row in the order and with the types of these columns, and the
    // column names must match the QFETCH names in decode().
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<json>("expected");

    // Each step is opcode 04, then buttons, dx, dy, wheel and a fifth body byte. Buttons 01 is the
    // left press and 00 with no motion is a release, so the two steps merge into one click and the
    // result is a plain mouse record, not a macro.
    QTest::newRow("click merged") << one(2, "04 01 00 00 00 00  04 00 00 00 00 00")
                                  << swipeUp(mouseRecord("Mouse Left Click"));
    QTest::newRow("press alone") << one(1, "04 01 00 00 00 00") << swipeUp(mouseRecord("Left Button Down (Hold)"));
    // The button byte is 02 for right and 04 for middle. Two entries in one image also show that
    // merging works per entry.
    QTest::newRow("right and middle clicks") << image({entry(SWIPE_UP, 2, hx("04 02 00 00 00 00 04 00 00 00 00 00")),
                                                       entry(TOUCH_TAP, 2, hx("04 04 00 00 00 00 04 00 00 00 00 00"))})
                                             << json{{"actionSwipeUp", mouseRecord("Mouse Right Click")},
                                                     {"actionTouchTap", mouseRecord("Mouse Middle Click")}};
    // The deltas are signed bytes: FB is 251, which reads as 251 - 256 = -5. With no button set,
    // the motion makes this a move and not a release.
    QTest::newRow("move") << one(1, "04 00 05 FB 00 00") << swipeUp(mouseRecord("Mouse Move", 5, -5));
    // Wheel 2 with no buttons and no motion counts as a move at (0, 0), so a non-zero wheel is
    // enough to keep the step from being a release. The wheel value itself has no place in the
    // record.
    QTest::newRow("wheel only") << one(1, "04 00 00 00 02 00") << swipeUp(mouseRecord("Mouse Move"));
    // Opcode 05 has the same body as 04 and leaves no trace in the record. 81 and 7F give -127 and
    // 127, the two ends of the range the compiler clamps to in the other direction.
    QTest::newRow("stylus read as mouse")
        << one(1, "05 00 81 7F 00 00") << swipeUp(mouseRecord("Mouse Move", -127, 127));
    // A pressed button decides the label, and the deltas of 9 are dropped: the record carries x
    // and y as 0.
    QTest::newRow("press with motion keeps no xy")
        << one(1, "04 01 09 09 00 00") << swipeUp(mouseRecord("Left Button Down (Hold)"));
    QTest::newRow("release alone") << one(1, "04 00 00 00 00 00") << swipeUp(mouseRecord("Release All Mouse Buttons"));
    // The first mouse body is only four bytes, 01 00 00 00. The byte after it is 01, a key opcode,
    // so it is not taken as a fifth body byte. Reading five would swallow that opcode and lose
    // Ctrl+A.
    QTest::newRow("legacy 4-byte body then key")
        << one(2, "04 01 00 00 00  01 01 04")
        << swipeUp(macro(json::array({mouseStep("Left Button Down (Hold)"), keyStep("Ctrl+A")})));
    // The first body ends early because an 04 follows it, the second because only four bytes are
    // left. Both short bodies still take part in the click merge.
    QTest::newRow("legacy 4-byte bodies click")
        << one(2, "04 01 00 00 00  04 00 00 00 00") << swipeUp(mouseRecord("Mouse Left Click"));
    // After target 03 comes 04, a step opcode, so the snap takes one byte. The release stays a
    // separate step because the step before it is a snap and not a button press.
    QTest::newRow("snap then mouse") << one(2, "06 03  04 00 00 00 00 00")
                                     << swipeUp(macro(json::array({mouseStep("Snap Cursor - Top-Right Corner"),
                                                                   mouseStep("Release All Mouse Buttons")})));
    // Older images hold the target in two bytes, low byte first. The trailing 00 belongs to the
    // target 3; left over, it would start a resynchronised mouse step.
    QTest::newRow("legacy 16-bit snap at end")
        << one(1, "06 03 00") << swipeUp(mouseRecord("Snap Cursor - Top-Right Corner"));
    // The 00 after target 1 is consumed with it, and only then does 01 00 04 line up as a key
    // step. Compare the next row, where the opcode follows the target directly.
    QTest::newRow("legacy 16-bit snap then key")
        << one(2, "06 01 00  01 00 04")
        << swipeUp(macro(json::array({mouseStep("Snap Cursor - Right Edge"), keyStep("A")})));
    QTest::newRow("snap then key (one target byte)")
        << one(2, "06 03  01 00 04")
        << swipeUp(macro(json::array({mouseStep("Snap Cursor - Top-Right Corner"), keyStep("A")})));
    QTest::newRow("snap then delay") << one(2, "06 05  03 0A 00")
                                     << swipeUp(macro(json::array(
                                            {mouseStep("Snap Cursor - Bottom-Right Corner"), delayStep(10)})));
    // Target 00 is itself a valid value, the left edge. The rule looks at the byte after the
    // target, here 02, and not at the target.
    QTest::newRow("snap then media") << one(2, "06 00  02 01 00")
                                     << swipeUp(macro(
                                            json::array({mouseStep("Snap Cursor - Left Edge"),
                                                         json{{"type", "Media Controls"}, {"action", "Play/Pause"}}})));
    QTest::newRow("two snaps") << one(2, "06 02  06 04")
                               << swipeUp(macro(json::array({mouseStep("Snap Cursor - Top-Left Corner"),
                                                             mouseStep("Snap Cursor - Bottom-Left Corner")})));
    QTest::newRow("single snap byte") << one(1, "06 05") << swipeUp(mouseRecord("Snap Cursor - Bottom-Right Corner"));
    // An unknown target keeps its number in the label. It is returned as a macro even though it is
    // the only step, unlike the known single snap in the row above.
    QTest::newRow("unknown snap target") << one(1, "06 07")
                                         << swipeUp(macro(json::array({mouseStep("Snap Cursor (unknown 7)")})));
    QTest::newRow("ctrl+shift+a") << one(1, "01 03 04")
                                  << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+Shift+A"}});
    // Modifier 08 with key code 0 is a tap of the modifier alone, so no key name is appended.
    QTest::newRow("meta tap") << one(1, "01 08 00")
                              << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "Meta"}});
    QTest::newRow("key64") << one(1, "01 00 64")
                           << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "Key64"}});
    // Consumer codes are 16 bits, low byte first: 00 04 is 0x0400. A code without a name is
    // written as Unknown plus its hex digits and still makes a media record.
    QTest::newRow("unknown consumer") << one(1, "02 00 04")
                                      << swipeUp(json{{"selected", "radioMediaControls"}, {"action", "Unknown400"}});
    QTest::newRow("consumer back") << one(1, "02 80 00")
                                   << swipeUp(json{{"selected", "radioMediaControls"}, {"action", "Back"}});
    QTest::newRow("consumer fast fwd") << one(1, "02 40 00")
                                       << swipeUp(json{{"selected", "radioMediaControls"}, {"action", "Fast Fwd"}});
    // 88 13 is 0x1388, or 5000 ms. The decoder reports what the image holds; the 1000 ms limit
    // shown in roundTrip_data comes from compiling. A delay has no record kind of its own, so even
    // a single one becomes a macro.
    QTest::newRow("delay alone, not clamped") << one(1, "03 88 13") << swipeUp(macro(json::array({delayStep(5000)})));
    // A step count of 17 ends the walk over entries, although the payload itself is well formed.
    // What was decoded before it is kept, and the call still succeeds.
    QTest::newRow("step_count 17 stops the walk")
        << image({entry(SWIPE_UP, 1, hx("01 00 04")), entry(TOUCH_TAP, 17, hx("01 00 05"))})
        << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "A"}});
    // The 201 payload bytes are really present, so it is the length limit that stops the walk here
    // and not the end of the data.
    QTest::newRow("payload_length 201 stops the walk")
        << image({entry(SWIPE_UP, 1, hx("01 00 04")), entry(TOUCH_TAP, 1, QByteArray(201, '\x03'))})
        << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "A"}});
    // An opcode that maps to no gesture is stepped over using its payload length, and the walk
    // goes on with the next entry. That differs from a bad count or length, which ends it.
    QTest::newRow("gesture 0 skipped") << image({entry(0, 1, hx("01 00 04")), entry(TOUCH_TAP, 1, hx("01 00 05"))})
                                       << json{{"actionTouchTap",
                                                {{"selected", "radioKeyboard"}, {"keySequence", "B"}}}};
    // A readable header with nothing usable behind it gives an empty object, not a missing result.
    // The missing result is kept for data shorter than the header, as tooShort checks.
    QTest::newRow("no valid entry -> empty profile") << image({entry(0, 1, hx("01 00 04"))}) << json::object();
    QTest::newRow("header only") << hx("01 00 00 00") << json::object();
    // The second argument of image() overrides the entry count in the header. With a count of 0
    // both entries are still decoded, because the walk follows the data; the structure dump does
    // obey the count.
    QTest::newRow("entry_count does not bound the walk")
        << image({entry(SWIPE_UP, 1, hx("01 00 04")), entry(TOUCH_TAP, 1, hx("01 00 05"))}, 0)
        << json{{"actionSwipeUp", {{"selected", "radioKeyboard"}, {"keySequence", "A"}}},
                {"actionTouchTap", {{"selected", "radioKeyboard"}, {"keySequence", "B"}}}};
    // The third entry overwrites the value of the first, so Play/Pause wins, but actionSwipeUp
    // keeps its place ahead of actionTouchTap.
    QTest::newRow("later entry replaces in place")
        << image({entry(SWIPE_UP, 1, hx("01 00 04")), entry(TOUCH_TAP, 1, hx("01 00 05")),
                  entry(SWIPE_UP, 1, hx("02 01 00"))})
        << json{{"actionSwipeUp", {{"selected", "radioMediaControls"}, {"action", "Play/Pause"}}},
                {"actionTouchTap", {{"selected", "radioKeyboard"}, {"keySequence", "B"}}}};
    // The last argument of entry() is the declared payload length: 3 here, with only two bytes
    // present. The entry is not decoded in part; the walk ends before it.
    QTest::newRow("payload beyond data stops")
        << (image({entry(SWIPE_UP, 1, hx("01 00 04"))}) + entry(TOUCH_TAP, 1, hx("01 00"), 3))
        << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "A"}});
    // Two bytes are left after the first entry, fewer than a four-byte entry header needs, so they
    // are not read as an entry.
    QTest::newRow("trailing partial entry ignored")
        << (one(1, "01 00 04") + hx("19 01")) << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "A"}});
    // Step 09 has no known length, so the position of the next step can't be found. Parsing ends
    // there: A is kept, and the valid key B behind it is lost.
    QTest::newRow("unknown step keeps earlier steps")
        << one(3, "01 00 04  09 01 02  01 00 05") << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "A"}});
    QTest::newRow("truncated key drops the entry") << one(1, "01 03") << json::object();
    QTest::newRow("truncated mouse") << one(1, "04 01 00") << json::object();
    // A zero where an opcode is expected is taken as the buttons byte of a mouse body whose opcode
    // is absent. The body is then 00 05 FB 00 00: no buttons, dx 5, dy -5.
    QTest::newRow("resync from zero byte") << one(1, "00 05 FB 00 00") << swipeUp(mouseRecord("Mouse Move", 5, -5));
    // The body starts at the first zero and the byte after its fourth is 01, an opcode. The
    // four-byte rule therefore applies, giving one release and not four steps, and the key step
    // stays aligned.
    QTest::newRow("resync zero run") << one(2, "00 00 00 00  01 00 04")
                                     << swipeUp(
                                            macro(json::array({mouseStep("Release All Mouse Buttons"), keyStep("A")})));
    // The header says one step but the payload holds two, and both are decoded. Payload length
    // bounds the steps; the count only feeds the note in the log.
    QTest::newRow("step_count ignored by the walk")
        << one(1, "01 00 04  01 00 05") << swipeUp(macro(json::array({keyStep("A"), keyStep("B")})));
}

void TestProfileDecoder::decode() {
    QFETCH(QByteArray, data);
    QFETCH(json, expected);
    // The capture has to exist before the call in order to take the decoder's log lines. They are
    // not checked here; decodeLines covers them.
    LogCapture log;
    const auto decoded = updateSettingsFromProfile(data, json::object());
    QVERIFY(decoded.has_value());
    QCOMPARE(dump(*decoded), dump(expected));
}

void TestProfileDecoder::decodeLines_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");
    // The lines printed before the first entry. The entry count is the number in the header, so
    // rows with several entries pass an explicit count of 1 to image() to share this prefix.
    const QStringList head = {"", "=== Updating settings.json from profile ===", "Entry count: 1"};
    QTest::newRow("click") << one(2, "04 01 00 00 00 00  04 00 00 00 00 00")
                           << head + QStringList{"Processing actionSwipeUp (opcode 21)",
                                                 "  -> Step 1: Mouse: Left Button Down (Hold) at (0, 0)",
                                                 "  -> Step 2: Mouse: Release All Mouse Buttons at (0, 0)"};
    // One payload with each step form in turn. The step from byte 00 takes five bytes, 00 01 00 00
    // 00, and is marked as a resync. The unknown 09 is counted as step 7, matching the header, so
    // no note about the counts follows.
    QTest::newRow("every step kind")
        << one(7, "01 05 2B  02 08 00  03 E8 03  00 01 00 00 00  06 02  04 00 05 FB 00 00  09")
        << head + QStringList{"Processing actionSwipeUp (opcode 21)",
                              "  -> Step 1: Keyboard: Ctrl+Alt+Tab",
                              "  -> Step 2: Media: Volume Up",
                              "  -> Step 3: Delay: 1000ms",
                              "  -> Step 4: Mouse (resync): Mouse Move at (1, 0)",
                              "  -> Step 5: Mouse snap: Snap Cursor - Top-Left Corner",
                              "  -> Step 6: Mouse: Mouse Move at (5, -5)",
                              "  -> Step 7: Unknown step type 09, stopping payload parse"};
    QTest::newRow("step count note") << one(3, "01 00 04")
                                     << head + QStringList{"Processing actionSwipeUp (opcode 21)",
                                                           "  -> Step 1: Keyboard: A",
                                                           "  -> NOTE: Header step_count=3 vs parsed steps=1"};
    // Steps are counted as their opcode is read, a truncated or unknown one
    // included; the note compares that count with the header.
    QTest::newRow("truncated step is counted")
        << one(2, "01 00 04  01 00")
        << head + QStringList{"Processing actionSwipeUp (opcode 21)", "  -> Step 1: Keyboard: A",
                              "  -> Step 2: Truncated KEY"};
    QTest::newRow("unknown step is counted")
        << one(1, "01 00 04  09")
        << head + QStringList{"Processing actionSwipeUp (opcode 21)", "  -> Step 1: Keyboard: A",
                              "  -> Step 2: Unknown step type 09, stopping payload parse",
                              "  -> NOTE: Header step_count=1 vs parsed steps=2"};
    // The log is written as the steps are read, before merging, so it shows a press and a release
    // where the decoded record has a single right click. The count of 2 matches the header, so
    // there is no note.
    QTest::newRow("merged click counts both steps")
        << one(2, "04 02 00 00 00 00  04 00 00 00 00 00")
        << head + QStringList{"Processing actionSwipeUp (opcode 21)",
                              "  -> Step 1: Mouse: Right Button Down (Hold) at (0, 0)",
                              "  -> Step 2: Mouse: Release All Mouse Buttons at (0, 0)"};
    // Each opcode cut short, one per entry. A truncated step costs only its own entry, and the
    // next one starts where the declared length says. Opcode 05 shares the MOUSE wording, while a
    // cut body starting with 00 has its own.
    QTest::newRow("truncations")
        << image({entry(SWIPE_UP, 1, hx("02 01")), entry(TOUCH_TAP, 1, hx("03")), entry(SWIPE_UP, 1, hx("06")),
                  entry(SWIPE_UP, 1, hx("05 00 00")), entry(SWIPE_UP, 1, hx("00 01"))},
                 1)
        << head + QStringList{"Processing actionSwipeUp (opcode 21)", "  -> Step 1: Truncated CONSUMER",
                              "  -> No valid steps found, skipping",  "Processing actionTouchTap (opcode 25)",
                              "  -> Step 1: Truncated DELAY",         "  -> No valid steps found, skipping",
                              "Processing actionSwipeUp (opcode 21)", "  -> Step 1: Truncated MOUSE_SNAP",
                              "  -> No valid steps found, skipping",  "Processing actionSwipeUp (opcode 21)",
                              "  -> Step 1: Truncated MOUSE",         "  -> No valid steps found, skipping",
                              "Processing actionSwipeUp (opcode 21)", "  -> Step 1: Truncated MOUSE (resync)",
                              "  -> No valid steps found, skipping"};
    // Offset 11 is where the second entry starts: 4 bytes of file header, 4 of entry header and 3
    // of payload. Skipping opcode 0 still moves past its payload.
    QTest::newRow("bad entries") << image({entry(0, 1, hx("01 00 04")), entry(TOUCH_TAP, 17, hx("01 00 05"))}, 1)
                                 << head + QStringList{"WARNING: Unknown gesture opcode 0, skipping",
                                                       "WARNING: Invalid entry at offset 11, stopping"};
    QTest::newRow("payload beyond") << (hx("01 00 01 00") + entry(SWIPE_UP, 1, hx("01 00"), 3))
                                    << head + QStringList{"WARNING: Payload extends beyond profile data"};
}

void TestProfileDecoder::decodeLines() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    LogCapture log;
    (void)updateSettingsFromProfile(data, json::object());
    QCOMPARE(log.lines(), lines);
}

void TestProfileDecoder::tooShort() {
    // Lengths 0, 1 and 3, all below the four-byte header. A missing result lets the caller tell
    // unusable data from a valid profile that happens to be empty.
    for (const QByteArray& data : {QByteArray(), hx("01"), hx("01 00 01")}) {
        LogCapture log;
        QVERIFY(!updateSettingsFromProfile(data, json::object()).has_value());
        QCOMPARE(log.lines(), QStringList{"Profile too short to update settings"});
    }
}

void TestProfileDecoder::aliasInheritance() {
    // Aliases are not part of the image, so they have to come from the settings held before. The
    // three entries cover an alias to keep, one whose gesture is gone from the new image, and an
    // empty one.
    const json previous = {
        {"actionSwipeUp", {{"selected", "radioKeyboard"}, {"keySequence", "A"}, {"gestureAlias", "Copy"}}},
        {"actionTouchTap", {{"selected", "radioKeyboard"}, {"keySequence", "B"}, {"gestureAlias", "Gone"}}},
        {"actionSwipeDown", {{"selected", "radioKeyboard"}, {"keySequence", "C"}, {"gestureAlias", ""}}},
    };
    // Opcode 22 is actionSwipeDown, and there is no entry for actionTouchTap. SWIPE_UP changes
    // from a key to a media record, which shows that the alias goes with the gesture and not with
    // the kind of action.
    const QByteArray data = image({entry(SWIPE_UP, 1, hx("02 01 00")), entry(22, 1, hx("01 00 06"))});
    LogCapture log;
    const auto decoded = updateSettingsFromProfile(data, previous);
    QVERIFY(decoded.has_value());
    // Copy is carried over, Gone disappears with its gesture, and the empty alias is left out
    // instead of being written as an empty string.
    const json expected = {
        {"actionSwipeUp", {{"selected", "radioMediaControls"}, {"action", "Play/Pause"}, {"gestureAlias", "Copy"}}},
        {"actionSwipeDown", {{"selected", "radioKeyboard"}, {"keySequence", "C"}}},
    };
    QCOMPARE(dump(*decoded), dump(expected));
    // A snapshot of the wrong shape passes nothing on and breaks nothing.
    const auto odd = updateSettingsFromProfile(data, json::array({1}));
    QVERIFY(odd.has_value());
    QVERIFY(!odd->at("actionSwipeUp").contains("gestureAlias"));
}

void TestProfileDecoder::snapRule_data() {
    QTest::addColumn<QByteArray>("body");
    // A target of -1 stands for no result at all; consumed is not compared in that case.
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("consumed");
    QTest::newRow("nothing") << QByteArray() << -1 << 0;
    QTest::newRow("one byte") << hx("03") << 3 << 1;
    // In this row and the next two, the second byte is 04, 01 or 06. Each can open a step, so it
    // is left for the caller and only the target byte is consumed.
    QTest::newRow("followed by mouse") << hx("03 04") << 3 << 1;
    QTest::newRow("followed by key") << hx("03 01") << 3 << 1;
    QTest::newRow("followed by snap") << hx("03 06") << 3 << 1;
    QTest::newRow("legacy zero high byte") << hx("03 00") << 3 << 2;
    QTest::newRow("legacy with more after") << hx("05 00 01 00 04") << 5 << 2;
    // 07 is not a step opcode, so it is the high byte: 07 * 256 + 1 = 0x0701. The result is passed
    // on as it is, without a check that such a target exists.
    QTest::newRow("16-bit value") << hx("01 07") << 0x0701 << 2;
    QTest::newRow("high byte FF") << hx("00 FF") << 0xFF00 << 2;
}

void TestProfileDecoder::snapRule() {
    QFETCH(QByteArray, body);
    QFETCH(int, target);
    QFETCH(int, consumed);
    // Starting at offset 1 shows that the function reads from the given position. A version that
    // read from the start of the array would see AA as the target.
    const QByteArray data = hx("AA") + body; // the body starts after one byte
    const auto snap = consumeStepMouseSnapPayload(data, 1, int(data.size()));
    QCOMPARE(snap.has_value(), target >= 0);
    if (snap)
        QCOMPARE(*snap, (SnapTarget{target, consumed}));
}

void TestProfileDecoder::mouseBodyRule_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("length");
    // A result of 0 means there is no complete body, since four bytes are the least a mouse step
    // needs: buttons, dx, dy and wheel.
    QTest::newRow("3 left") << hx("01 00 00") << 0;
    QTest::newRow("4 left") << hx("01 00 00 00") << 4;
    // With exactly five bytes left, the last is part of the body even though 01 would be an opcode
    // elsewhere. With more bytes behind it, as in the next row, the same 01 starts a new step.
    QTest::newRow("5 left") << hx("01 00 00 00 01") << 5;
    QTest::newRow("older body then opcode") << hx("01 00 00 00 01 00 04") << 4;
    QTest::newRow("older body then snap") << hx("01 00 00 00 06 00") << 4;
    QTest::newRow("current body") << hx("01 00 00 00 00 04") << 5;
    // 07 is outside the opcodes that can follow, so it counts as the fifth body byte. Raising the
    // highest known opcode would change this row.
    QTest::newRow("fifth byte 7") << hx("01 00 00 00 07 04") << 5;
}

void TestProfileDecoder::mouseBodyRule() {
    QFETCH(QByteArray, body);
    QFETCH(int, length);
    QCOMPARE(mouseStepBodyLen(body, 0, int(body.size())), length);
}

void TestProfileDecoder::collapse_data() {
    QTest::addColumn<json>("steps");
    QTest::addColumn<json>("merged");
    QTest::newRow("left") << json::array({mouseStep("Left Button Down (Hold)"), mouseStep("Release All Mouse Buttons")})
                          << json::array({mouseStep("Mouse Left Click")});
    // Older settings carry the action only in type, with no mouseAction. Both old names are
    // recognised, and the merged step is written in the current form with both keys.
    QTest::newRow("legacy labels") << json::array({json{{"type", "Mouse Middle Press"}, {"x", 0}, {"y", 0}},
                                                   json{{"type", "Mouse Release"}, {"x", 0}, {"y", 0}}})
                                   << json::array({mouseStep("Mouse Middle Click")});
    // Only a release at (0, 0) closes a click. Merging this one would throw away the motion of x =
    // 1.
    QTest::newRow("release with motion stays")
        << json::array({mouseStep("Right Button Down (Hold)"), mouseStep("Release All Mouse Buttons", 1, 0)})
        << json::array({mouseStep("Right Button Down (Hold)"), mouseStep("Release All Mouse Buttons", 1, 0)});
    QTest::newRow("not adjacent")
        << json::array({mouseStep("Left Button Down (Hold)"), keyStep("A"), mouseStep("Release All Mouse Buttons")})
        << json::array({mouseStep("Left Button Down (Hold)"), keyStep("A"), mouseStep("Release All Mouse Buttons")});
    // Reading goes left to right and a merge uses up both steps. The release in the middle has no
    // press left to pair with, so it stays, and the next press still finds its own.
    QTest::newRow("pairs in a row")
        << json::array({mouseStep("Left Button Down (Hold)"), mouseStep("Release All Mouse Buttons"),
                        mouseStep("Release All Mouse Buttons"), mouseStep("Right Button Down (Hold)"),
                        mouseStep("Release All Mouse Buttons")})
        << json::array(
               {mouseStep("Mouse Left Click"), mouseStep("Release All Mouse Buttons"), mouseStep("Mouse Right Click")});
    // The first press is followed by another press and stays. The second pairs with the release,
    // so only direct neighbours are merged.
    QTest::newRow("press press release") << json::array({mouseStep("Left Button Down (Hold)"),
                                                         mouseStep("Left Button Down (Hold)"),
                                                         mouseStep("Release All Mouse Buttons")})
                                         << json::array(
                                                {mouseStep("Left Button Down (Hold)"), mouseStep("Mouse Left Click")});
}

void TestProfileDecoder::collapse() {
    QFETCH(json, steps);
    QFETCH(json, merged);
    QCOMPARE(dump(collapseMouseClickPressRelease(steps)), dump(merged));
}

void TestProfileDecoder::keySequenceNames_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("seq");
    // The low four bits are Ctrl 1, Shift 2, Alt 4 and Meta 8, and names are joined in that order,
    // whatever the key.
    QTest::newRow("all mods") << 0x0F << 0x04 << "Ctrl+Shift+Alt+Meta+A";
    QTest::newRow("mod tap pair") << 0x0C << 0 << "Alt+Meta";
    // Code 0 disappears only when a modifier is present. With neither there would be nothing to
    // print, so the code itself is shown as Key00.
    QTest::newRow("zero zero") << 0 << 0 << "Key00";
    // The fallback name is hexadecimal: 50 is 0x32, so the row gives Key32. Likewise 84 is 0x54 in
    // the row past the table.
    QTest::newRow("code 50") << 1 << 50 << "Ctrl+Key32";
    // 0xF0 has none of the low four bits set, so no modifier is printed.
    QTest::newRow("high mask bits ignored") << 0xF0 << 0x28 << "Enter";
    QTest::newRow("first names") << 0 << 0x29 << "Escape";
    QTest::newRow("backslash") << 0 << 0x31 << "\\";
    QTest::newRow("quote") << 0 << 0x34 << "'";
    QTest::newRow("f12") << 0 << 69 << "F12";
    QTest::newRow("page down") << 0 << 78 << "Page Down";
    QTest::newRow("num lock") << 0 << 83 << "Num Lock";
    QTest::newRow("past the table") << 0 << 84 << "Key54";
    QTest::newRow("0") << 0 << 39 << "0";
}

void TestProfileDecoder::keySequenceNames() {
    QFETCH(int, mask);
    QFETCH(int, code);
    QFETCH(QString, seq);
    QCOMPARE(keySequenceFromStep(uint8_t(mask), uint8_t(code)), seq);
}

void TestProfileDecoder::structureDump() {
    // The second payload mixes body lengths: 6 bytes for the mouse step, 5 for the stylus step
    // whose four-byte body is followed by 06, 3 for the two-byte snap and 1 for the unknown step,
    // 15 in all. The dump must use the same length rules as the decoder to stay aligned. Entry 3
    // shows that an unmapped opcode and zero steps are printed without complaint.
    const QByteArray data = image({entry(SWIPE_UP, 3, hx("01 03 04  02 00 01  03 E8 03")),
                                   entry(TOUCH_TAP, 4, hx("04 01 FF 02 FE 00  05 00 01 01 01  06 03 00  09")),
                                   entry(0xFF, 0, QByteArray())});
    LogCapture log;
    printProfileStructure(data);
    const QStringList expected = {
        "",
        "=== Profile Structure ===",
        "Version: 1",
        "Flags: 0x00",
        "Entry Count: 3",
        "Reserved: 0x00",
        "=== Gesture Entries ===",
        "Entry 1:",
        "  Gesture Opcode: 21 (0x15)",
        "  Step Count: 3",
        "  Payload Length: 9",
        "    Step 0: KEY mod=0x03 key=0x04",
        "    Step 1: CONSUMER code=0x100",
        "    Step 2: DELAY 1000ms",
        "Entry 2:",
        "  Gesture Opcode: 25 (0x19)",
        "  Step Count: 4",
        "  Payload Length: 15",
        "    Step 0: MOUSE buttons=0x01 dx=-1 dy=2 wheel=-2",
        "    Step 1: STYLUS buttons=0x00 dx=1 dy=1 wheel=1",
        "    Step 2: MOUSE_SNAP target=3",
        "    Step 3: Unknown type 0x09",
        "Entry 3:",
        "  Gesture Opcode: 255 (0xFF)",
        "  Step Count: 0",
        "  Payload Length: 0",
        "=== End of Profile ===",
        "Total entries parsed: 3/3",
        QStringLiteral("Total bytes: %1").arg(data.size()),
    };
    QCOMPARE(log.lines(), expected);
}

void TestProfileDecoder::structureDumpErrors_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("tail"); // lines after "=== Gesture Entries ==="
    // The four lines of an entry are printed before its values are checked, so even a refused
    // entry shows them. The hex form is upper case, padded to two digits: 21 becomes 0x15.
    const auto entryHead = [](int i, int g, int s, int l) {
        return QStringList{QStringLiteral("Entry %1:").arg(i),
                           QStringLiteral("  Gesture Opcode: %1 (0x%2)")
                               .arg(g)
                               .arg(QString::number(g, 16).toUpper().rightJustified(2, QLatin1Char('0'))),
                           QStringLiteral("  Step Count: %1").arg(s), QStringLiteral("  Payload Length: %1").arg(l)};
    };
    // The closing lines appear after an error too. parsed counts completed entries only, count
    // comes from the file header, and the size is that of the whole image.
    const auto end = [](int parsed, int count, qsizetype size) {
        return QStringList{
            "=== End of Profile ===", QStringLiteral("Total entries parsed: %1/%2").arg(parsed).arg(count),
            QStringLiteral("Total bytes: %1").arg(size)};
    };
    {
        // The header promises two entries but the data ends after it, so the first is missing at
        // offset 4.
        const QByteArray d = image({}, 2);
        QTest::newRow("missing entry") << d << QStringList{"ERROR: Incomplete entry at offset 4"} + end(0, 2, d.size());
    }
    {
        const QByteArray d = image({entry(SWIPE_UP, 17, hx("01 00 04"))});
        QTest::newRow("step_count") << d
                                    << entryHead(1, 21, 17, 3) +
                                           QStringList{"WARNING: Entry 1 has invalid step_count (17), stopping parse"} +
                                           end(0, 1, d.size());
    }
    {
        // The entry declares 201 bytes and has none. The message is about the limit, so that check
        // comes before the one against the end of the data.
        const QByteArray d = image({entry(SWIPE_UP, 1, QByteArray(), 201)});
        QTest::newRow("payload_length")
            << d
            << entryHead(1, 21, 1, 201) +
                   QStringList{"WARNING: Entry 1 has invalid payload_length (201), stopping parse"} +
                   end(0, 1, d.size());
    }
    {
        const QByteArray d = image({entry(SWIPE_UP, 1, hx("01"), 2)});
        QTest::newRow("payload beyond") << d
                                        << entryHead(1, 21, 1, 2) +
                                               QStringList{"  ERROR: Payload extends beyond profile data"} +
                                               end(0, 1, d.size());
    }
    {
        // The first entry announces two steps but has bytes for one, which is reported differently
        // from a step cut in the middle. None of these errors ends the dump: each entry's length
        // leads to the next, and all six count as parsed.
        const QByteArray d =
            image({entry(SWIPE_UP, 2, hx("01 00 04")), entry(SWIPE_UP, 1, hx("01 00")), entry(SWIPE_UP, 1, hx("02 00")),
                   entry(SWIPE_UP, 1, hx("03")), entry(SWIPE_UP, 1, hx("04 00 00")), entry(SWIPE_UP, 1, hx("06"))});
        QTest::newRow("incomplete steps")
            << d
            << entryHead(1, 21, 2, 3) +
                   QStringList{"    Step 0: KEY mod=0x00 key=0x04", "  ERROR: Step 1 extends beyond payload"} +
                   entryHead(2, 21, 1, 2) + QStringList{"    ERROR: Incomplete STEP_KEY"} + entryHead(3, 21, 1, 2) +
                   QStringList{"    ERROR: Incomplete STEP_CONSUMER"} + entryHead(4, 21, 1, 1) +
                   QStringList{"    ERROR: Incomplete STEP_DELAY"} + entryHead(5, 21, 1, 3) +
                   QStringList{"    ERROR: Incomplete STEP_MOUSE/STYLUS"} + entryHead(6, 21, 1, 1) +
                   QStringList{"    ERROR: Incomplete STEP_MOUSE_SNAP"} + end(6, 6, d.size());
    }
    {
        // Only entry_count entries and step_count steps are shown.
        const QByteArray d =
            image({entry(SWIPE_UP, 1, hx("01 00 04 01 00 05")), entry(TOUCH_TAP, 1, hx("01 00 05"))}, 1);
        QTest::newRow("counts bound the dump")
            << d << entryHead(1, 21, 1, 6) + QStringList{"    Step 0: KEY mod=0x00 key=0x04"} + end(1, 1, d.size());
    }
}

void TestProfileDecoder::structureDumpErrors() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, tail);
    LogCapture log;
    printProfileStructure(data);
    const QStringList lines = log.lines();
    // Only the part after this heading differs between rows; the header lines before it are
    // covered by structureDump.
    const qsizetype at = lines.indexOf("=== Gesture Entries ===");
    QVERIFY(at >= 0);
    QCOMPARE(lines.mid(at + 1), tail);

    // This doesn't depend on the row and is simply repeated with each. The first capture's lines
    // have already been copied, so the second one can't affect them.
    LogCapture shortLog;
    printProfileStructure(hx("01 00 01"));
    QCOMPARE(shortLog.lines(), QStringList{"Profile too short to decode"});
}

// A profile the compiler accepts reads back as the same records (legacy
// labels replaced, numbers clamped).
void TestProfileDecoder::roundTrip_data() {
    QTest::addColumn<json>("profile");
    QTest::addColumn<json>("expected");
    const json kb = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+Shift+A"}};
    const json media = {{"selected", "radioMediaControls"}, {"action", "Toggle Mute"}};
    QTest::newRow("simple records") << json{{"actionSwipeUp", kb},
                                            {"actionTouchTap", media},
                                            {"actionSwipeDown", mouseRecord("Mouse Right Click")},
                                            {"actionSwipeLeft", mouseRecord("Snap Cursor - Right Edge")},
                                            {"actionSwipeRight", mouseRecord("Mouse Move", 3, -4)}}
                                    << json{{"actionSwipeUp", kb},
                                            {"actionTouchTap", media},
                                            {"actionSwipeDown", mouseRecord("Mouse Right Click")},
                                            {"actionSwipeLeft", mouseRecord("Snap Cursor - Right Edge")},
                                            {"actionSwipeRight", mouseRecord("Mouse Move", 3, -4)}};
    // Snaps stand before a key, a delay, a media step, a mouse step and the end of the payload, so
    // a one-byte target is tried with each kind of follower.
    const json macroIn = macro(json::array(
        {mouseStep("Snap Cursor - Top-Right Corner"), keyStep("Ctrl+C"), delayStep(50),
         mouseStep("Snap Cursor - Left Edge"), delayStep(2000), mouseStep("Snap Cursor - Bottom-Left Corner"),
         json{{"type", "Media Controls"}, {"action", "Next Track"}}, mouseStep("Snap Cursor - Right Edge"),
         mouseStep("Mouse Left Click"), mouseStep("Mouse Move", 500, 0), mouseStep("Snap Cursor - Top-Left Corner")}));
    // Two values come back changed: the delay of 2000 becomes 1000 and the x of 500 becomes 127.
    // The click is split into press and release in the image and merged again, so it returns under
    // its own label.
    const json macroOut = macro(json::array(
        {mouseStep("Snap Cursor - Top-Right Corner"), keyStep("Ctrl+C"), delayStep(50),
         mouseStep("Snap Cursor - Left Edge"), delayStep(1000), mouseStep("Snap Cursor - Bottom-Left Corner"),
         json{{"type", "Media Controls"}, {"action", "Next Track"}}, mouseStep("Snap Cursor - Right Edge"),
         mouseStep("Mouse Left Click"), mouseStep("Mouse Move", 127, 0), mouseStep("Snap Cursor - Top-Left Corner")}));
    QTest::newRow("macro with snaps between steps") << swipeUp(macroIn) << swipeUp(macroOut);
    QTest::newRow("legacy labels")
        << swipeUp(json{{"selected", "radioMouse"}, {"mouseAction", "Mouse Left Press"}, {"x", 0}, {"y", 0}})
        << swipeUp(mouseRecord("Left Button Down (Hold)"));
    // win and esc are accepted as input spellings, but the image holds only a mask and a code, so
    // the decoder's names come back.
    QTest::newRow("lower-case key names")
        << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "win+esc"}})
        << swipeUp(json{{"selected", "radioKeyboard"}, {"keySequence", "Meta+Escape"}});
}

void TestProfileDecoder::roundTrip() {
    QFETCH(json, profile);
    QFETCH(json, expected);
    LogCapture log;
    const QByteArray img = jsonToBinaryProfile(profile);
    // An empty image is how the compiler reports that nothing could be written, so it is ruled out
    // before decoding.
    QVERIFY(!img.isEmpty());
    const auto decoded = updateSettingsFromProfile(img, json::object());
    QVERIFY(decoded.has_value());
    QCOMPARE(dump(*decoded), dump(expected));
}

void TestProfileDecoder::savedReport() {
    {
        // Each case has its own scope, so the second capture starts after the first has ended and
        // holds only its own lines.
        LogCapture log;
        reportRingSnapshotSaved(true, 3);
        QCOMPARE(log.lines(), (QStringList{"", "=== Settings updated ===", "Profile: Ring Snapshot",
                                           "Entries updated: 3", "Settings saved to settings.json",
                                           "In-memory appSettings updated (caller may loadSettingJson)"}));
    }
    {
        LogCapture log;
        // When the save fails, the entry count is passed but not printed, and none of the success
        // lines appear.
        reportRingSnapshotSaved(false, 3);
        QCOMPARE(log.lines(), QStringList{"ERROR: Failed to save settings.json"});
    }
}

QTEST_GUILESS_MAIN(TestProfileDecoder)
#include "test_profile_decoder.moc"
