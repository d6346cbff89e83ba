// The profile compiler: whole images and every warning line it prints.

#include "onring/profile_compiler.h"
#include "protocol/log.h"

#include "profile_test_util.h"

#include <QtTest>

using namespace varek;
using namespace profiletest;
using json = nlohmann::ordered_json;

namespace {

// These values are the first byte of an entry, so 21 appears as 15 in the hex images below. The
// expected images use these literals, so a changed gesture code in the compiler makes the tests
// fail.
constexpr int SWIPE_UP = 21;   // actionSwipeUp
constexpr int SWIPE_DOWN = 22; // actionSwipeDown
constexpr int TOUCH_TAP = 25;  // actionTouchTap

// Matched word for word against the log, so any rewording in the compiler has to be repeated here.
const QString MOD_ONLY = "Ctrl/Shift or modifier-only combinations usually have no visible effect. "
                         "Use them with another key, or use a future Modifier Hold action.";

json kb(const char* seq) {
    return json{{"selected", "radioKeyboard"}, {"keySequence", seq}};
}
json media(const char* action) {
    return json{{"selected", "radioMediaControls"}, {"action", action}};
}
// x and y are json rather than int so that a row can pass an integer, a float or text and test how
// each is converted.
json mouse(const char* label, json x = 0, json y = 0) {
    return json{{"selected", "radioMouse"}, {"mouseAction", label}, {"x", x}, {"y", y}};
}
json macro(json steps) {
    return json{{"selected", "radioMacro"}, {"macros", std::move(steps)}};
}
json keyStep(const char* seq) {
    return json{{"type", "Key Input"}, {"keySequence", seq}};
}
json delayStep(json ms) {
    return json{{"type", "Delay"}, {"delay", std::move(ms)}};
}
// Writes the label to both type and mouseAction, so it cannot show which one the compiler reads.
// The rows that test this build their json by hand.
json mouseStep(const char* label, int x = 0, int y = 0) {
    return json{{"type", label}, {"mouseAction", label}, {"x", x}, {"y", y}};
}

// A one-entry image for actionSwipeUp and the summary line it prints.
QByteArray single(int steps, const char* payloadHex) {
    // The step count is passed in, not derived from the payload, so a row must keep the two in
    // agreement: two 6-byte mouse steps need steps = 2.
    return image({entry(SWIPE_UP, steps, hx(payloadHex))});
}
// The byte count covers the whole image. One shortcut gives 4 header bytes, 4 entry bytes and 3
// payload bytes, so the line reports 11 bytes.
QString converted(const QByteArray& img, int entries = 1) {
    return QStringLiteral("Converted %1 entries to binary profile (%2 bytes)").arg(entries).arg(img.size());
}
// Expected as the last log line whenever the result is an empty QByteArray; the "Converted" line
// then does not appear.
const QString NO_ENTRIES = "WARNING: Profile has no valid entries";

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row;
// helpers() has no rows and runs once. Renaming one slot of a pair breaks the link.
class TestProfileCompiler : public QObject {
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void macros_data();
    void macros();
    void helpers();
    void mouseActionSteps_data();
    void mouseActionSteps();
    void keyEncoding_data();
    void keyEncoding();
};

// Each row holds a profile, the exact image and the complete log in order. The json column depends
// on the metatype declared in profile_test_util.h.
void TestProfileCompiler::records_data() {
    QTest::addColumn<json>("profile");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("lines");

    // Disabled and open-app records give no entry and no warning of their own, so the closing line
    // is the only output.
    QTest::newRow("only host actions -> empty")
        << json{{"actionSwipeUp", {{"selected", "radioDisable"}}},
                {"actionTouchTap", {{"selected", "radioOpenApp"}, {"filePath", "/usr/bin/true"}}}}
        << QByteArray() << QStringList{NO_ENTRIES};
    QTest::newRow("empty profile") << json::object() << QByteArray() << QStringList{NO_ENTRIES};
    // A root that is not an object is handled like an empty profile and does not throw.
    QTest::newRow("not an object") << json::array({1, 2}) << QByteArray() << QStringList{NO_ENTRIES};

    {
        // A key step is 01, a modifier byte, then a key code. Ctrl is 01 and Shift is 02, which
        // combine to 03; A is 04.
        const QByteArray img = single(1, "01 03 04");
        QTest::newRow("ctrl+shift+a") << json{{"actionSwipeUp", kb("Ctrl+Shift+A")}} << img
                                      << QStringList{converted(img)};
        // Checks the test's own builders against a handwritten image: the header with count 1,
        // then code 15, one step, and length 3 with the low byte first. A failing QCOMPARE returns
        // at once, so the rows after it would not be added.
        QCOMPARE(img, hx("01 00 01 00  15 01 03 00  01 03 04"));
    }
    {
        // Win alone is a valid tap, with its bit in the modifier byte and key code 00. Ctrl and
        // Shift alone are refused further down.
        const QByteArray img = single(1, "01 08 00");
        QTest::newRow("lone win") << json{{"actionSwipeUp", kb("Win")}} << img << QStringList{converted(img)};
    }
    {
        // The modifier byte holds only what the sequence spells out. If the Shift needed to type a
        // question mark were added, it would be 06 instead of 04.
        const QByteArray img = single(1, "01 04 38");
        QTest::newRow("alt+? no shift added")
            << json{{"actionSwipeUp", kb("Alt+?")}} << img << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "01 01 29");
        QTest::newRow("lower-case names")
            << json{{"actionSwipeUp", kb(" ctrl + esc ")}} << img << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "01 00 3E");
        QTest::newRow("f5 lower case") << json{{"actionSwipeUp", kb("f5")}} << img << QStringList{converted(img)};
    }
    {
        // Only the last part supplies the key code. Of the earlier parts, Win (08) and Ctrl (01)
        // combine to 09, while Tab is dropped without a warning.
        const QByteArray img = single(1, "01 09 4B");
        QTest::newRow("non-modifier part adds nothing")
            << json{{"actionSwipeUp", kb("Win+Tab+Ctrl+PgUp")}} << single(1, "01 09 4B") << QStringList{converted(img)};
    }
    // Each refusal logs twice, first from the sequence check with the reason, then from the record
    // with the action name. The closing line follows because nothing else was stored.
    for (const char* seq : {"Ctrl", "Ctrl+Alt", "Shift+Ctrl"}) {
        QTest::newRow(qPrintable(QStringLiteral("refused %1").arg(seq)))
            << json{{"actionSwipeUp", kb(seq)}} << QByteArray()
            << QStringList{
                   QStringLiteral("WARNING: Invalid key sequence '%1': %2").arg(seq, MOD_ONLY),
                   QStringLiteral("WARNING: Invalid keyboard shortcut '%1' in actionSwipeUp, skipping").arg(seq),
                   NO_ENTRIES};
    }
    // Differs from the modifier-only case: a real key is present but not last, so another reason
    // is logged.
    QTest::newRow("final key is a modifier")
        << json{{"actionSwipeUp", kb("A+Ctrl")}} << QByteArray()
        << QStringList{"WARNING: Invalid key sequence 'A+Ctrl': final key is a modifier",
                       "WARNING: Invalid keyboard shortcut 'A+Ctrl' in actionSwipeUp, skipping", NO_ENTRIES};
    // The first warning names only the part that failed, the second the whole sequence.
    QTest::newRow("unknown key") << json{{"actionSwipeUp", kb("Ctrl+F13")}} << QByteArray()
                                 << QStringList{
                                        "WARNING: Unknown key 'F13', skipping",
                                        "WARNING: Invalid keyboard shortcut 'Ctrl+F13' in actionSwipeUp, skipping",
                                        NO_ENTRIES};
    // Lower case works for some key names, such as esc and f5 above, but not for all of them.
    QTest::newRow("page up spelled lower is unknown")
        << json{{"actionSwipeUp", kb("page up")}} << QByteArray()
        << QStringList{"WARNING: Unknown key 'page up', skipping",
                       "WARNING: Invalid keyboard shortcut 'page up' in actionSwipeUp, skipping", NO_ENTRIES};
    // An empty sequence and a missing keySequence count as not set, so neither gets a warning of
    // its own.
    QTest::newRow("empty key sequence is silent")
        << json{{"actionSwipeUp", kb("")}, {"actionTouchTap", {{"selected", "radioKeyboard"}}}} << QByteArray()
        << QStringList{NO_ENTRIES};

    {
        const QByteArray img = single(1, "02 08 00");
        QTest::newRow("volume up") << json{{"actionSwipeUp", media("Volume Up")}} << img << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "02 00 01");
        QTest::newRow("home") << json{{"actionSwipeUp", media("Home")}} << img << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "02 80 00");
        QTest::newRow("legacy rewind") << json{{"actionSwipeUp", media("Rewind")}} << img
                                       << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "02 40 00");
        QTest::newRow("legacy forward") << json{{"actionSwipeUp", media("Forward")}} << img
                                        << QStringList{converted(img)};
    }
    // Media names are case-sensitive: "Play/Pause" is accepted in a later row, while this spelling
    // is refused.
    QTest::newRow("unknown media") << json{{"actionSwipeUp", media("play/pause")}} << QByteArray()
                                   << QStringList{
                                          "WARNING: Unknown media action 'play/pause' in actionSwipeUp, skipping",
                                          NO_ENTRIES};
    // An empty media action is silent in a record, yet a macro step without one does log a
    // warning.
    QTest::newRow("empty media is silent")
        << json{{"actionSwipeUp", media("")}} << QByteArray() << QStringList{NO_ENTRIES};

    {
        // A click becomes two steps, a press with the button byte set and then an all-zero
        // release, so the entry counts 2 steps.
        const QByteArray img = single(2, "04 02 00 00 00 00  04 00 00 00 00 00");
        QTest::newRow("right click") << json{{"actionSwipeUp", mouse("Mouse Right Click")}} << img
                                     << QStringList{converted(img)};
        // Skips the 4-byte image header to look at the entry header: two 6-byte steps make a
        // length of 12, stored as 0C 00.
        QCOMPARE(img.mid(4, 4), hx("15 02 0C 00"));
    }
    {
        // Movement has to fit a signed byte, so 300 is capped at 127 (7F), while -5 fits and is
        // stored as FB.
        const QByteArray img = single(1, "04 00 7F FB 00 00");
        QTest::newRow("move clamped") << json{{"actionSwipeUp", mouse("Mouse Move", 300, -5)}} << img
                                      << QStringList{converted(img)};
    }
    {
        // Numbers may arrive as floats or text: -99999.5 is limited to -128 (80) and "12" becomes
        // 0C. Spaces around the label are trimmed.
        const QByteArray img = single(1, "04 00 80 0C 00 00");
        QTest::newRow("move from text and float")
            << json{{"actionSwipeUp", mouse(" Mouse Move ", -99999.5, "12")}} << img << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(2, "04 01 00 00 00 00  04 00 00 00 00 00");
        QTest::newRow("click ignores xy")
            << json{{"actionSwipeUp", mouse("Mouse Left Click", 50, 50)}} << img << QStringList{converted(img)};
    }
    {
        // A snap is a 2-byte step of its own kind, 06 and a position number, and carries no
        // movement.
        const QByteArray img = single(1, "06 05");
        QTest::newRow("snap bottom-right") << json{{"actionSwipeUp", mouse("Snap Cursor - Bottom-Right Corner")}} << img
                                           << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "06 00");
        QTest::newRow("snap left edge") << json{{"actionSwipeUp", mouse("Snap Cursor - Left Edge", 9, 9)}} << img
                                        << QStringList{converted(img)};
    }
    {
        // Unlike a click, a press adds no release, so the entry has one step.
        const QByteArray img = single(1, "04 01 00 00 00 00");
        QTest::newRow("legacy press") << json{{"actionSwipeUp", mouse("Mouse Left Press")}} << img
                                      << QStringList{converted(img)};
    }
    {
        const QByteArray img = single(1, "04 04 00 00 00 00");
        QTest::newRow("middle hold") << json{{"actionSwipeUp", mouse("Middle Button Down (Hold)")}} << img
                                     << QStringList{converted(img)};
    }
    {
        // The four rows here share one image because a missing or unrecognised label falls back to
        // releasing all buttons. No warning is logged, and the x and y given with "Wiggle" are
        // dropped.
        const QByteArray img = single(1, "04 00 00 00 00 00");
        QTest::newRow("release") << json{{"actionSwipeUp", mouse("Release All Mouse Buttons")}} << img
                                 << QStringList{converted(img)};
        QTest::newRow("unknown label") << json{{"actionSwipeUp", mouse("Wiggle", 5, 5)}} << img
                                       << QStringList{converted(img)};
        QTest::newRow("absent label") << json{{"actionSwipeUp", {{"selected", "radioMouse"}}}} << img
                                      << QStringList{converted(img)};
        QTest::newRow("lower-case snap is not a snap")
            << json{{"actionSwipeUp", mouse("snap cursor - left edge")}} << img << QStringList{converted(img)};
    }

    {
        // Entries follow the stored record order, not the gesture codes.
        const QByteArray img = image({entry(SWIPE_UP, 1, hx("01 00 04")), entry(TOUCH_TAP, 1, hx("01 00 05"))});
        // ordered_json keeps insertion order, which the compiler follows. This row would also pass
        // if entries were sorted by name or by code, so the reversed row below is the one that
        // proves the rule.
        QTest::newRow("record order kept")
            << json{{"actionSwipeUp", kb("A")}, {"actionTouchTap", kb("B")}} << img << QStringList{converted(img, 2)};
        const QByteArray rev = image({entry(TOUCH_TAP, 1, hx("01 00 05")), entry(SWIPE_UP, 1, hx("01 00 04"))});
        QTest::newRow("record order kept, reversed")
            << json{{"actionTouchTap", kb("B")}, {"actionSwipeUp", kb("A")}} << rev << QStringList{converted(rev, 2)};
    }
    {
        // Only the swipe-down record is stored. Both unusable action names are warned about in the
        // same words, while the open-app record and the plain string are skipped silently.
        const QByteArray img = image({entry(SWIPE_DOWN, 1, hx("02 01 00"))});
        QTest::newRow("unknown and codeless keys warned")
            << json{{"actionBogus", kb("A")},
                    {"actionTrackpadMove", kb("A")},
                    {"actionSwipeDown", media("Play/Pause")},
                    {"actionSwipeUp", {{"selected", "radioOpenApp"}}},
                    {"actionTouchTap", "not a record"}}
            << img
            << QStringList{"WARNING: Unknown action actionBogus, skipping",
                           "WARNING: Unknown action actionTrackpadMove, skipping", converted(img)};
    }
}

// The capture must exist before the call to see its lines. The whole log is compared, so an extra
// or reordered line fails too. The dumps before and after show that the compiler leaves its input
// unchanged, key order included.
void TestProfileCompiler::records() {
    QFETCH(json, profile);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, lines);
    const json before = profile;
    LogCapture log;
    const QByteArray img = jsonToBinaryProfile(profile);
    QCOMPARE(img.toHex(' '), expected.toHex(' '));
    QCOMPARE(log.lines(), lines);
    QCOMPARE(dump(profile), dump(before));
}

// The warnings column leaves out the closing line, which macros() adds itself. A stepCount of 0
// means that no image is expected.
void TestProfileCompiler::macros_data() {
    QTest::addColumn<json>("steps");
    QTest::addColumn<int>("stepCount");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("warnings");

    const QString trunc = "WARNING: Macro in actionSwipeUp exceeds 16 steps; truncating for flash";
    {
        json steps = json::array();
        QByteArray payload;
        for (int i = 0; i < 15; ++i) {
            steps.push_back(keyStep("A"));
            payload += hx("01 00 04");
        }
        // The click needs two steps, and 15 + 2 = 17 passes the limit of 16, so it is dropped
        // whole rather than stored as a press without its release. Conversion stops there: B is
        // lost too, although one step was still free.
        steps.push_back(mouseStep("Mouse Left Click"));
        steps.push_back(keyStep("B"));
        QTest::newRow("15 keys then a click") << steps << 15 << payload << QStringList{trunc};
    }
    {
        json steps = json::array();
        QByteArray payload;
        for (int i = 0; i < 20; ++i)
            steps.push_back(delayStep(10));
        for (int i = 0; i < 16; ++i)
            payload += hx("03 0A 00");
        // Four delays are dropped, but the truncation warning appears once.
        QTest::newRow("20 delays") << steps << 16 << payload << QStringList{trunc};
    }
    {
        json steps = json::array();
        QByteArray payload;
        for (int i = 0; i < 14; ++i) {
            steps.push_back(keyStep("A"));
            payload += hx("01 00 04");
        }
        // 14 + 2 is exactly 16, so the click is kept and nothing is logged.
        steps.push_back(mouseStep("Mouse Middle Click"));
        payload += hx("04 04 00 00 00 00  04 00 00 00 00 00");
        QTest::newRow("14 keys then a click fits") << steps << 16 << payload << QStringList{};
    }
    {
        json steps = json::array();
        QByteArray payload;
        for (int i = 0; i < 16; ++i) {
            steps.push_back(keyStep("A"));
            payload += hx("01 00 04");
        }
        QTest::newRow("exactly 16") << steps << 16 << payload << QStringList{};
        // The row above already holds its own copy of steps, so this push affects only the next
        // row. The limit is checked before the step type, which is why the log shows truncation
        // and not the open-app warning.
        steps.push_back(json{{"type", "Open App"}});
        QTest::newRow("17th step warns even when skipped later") << steps << 16 << payload << QStringList{trunc};
    }
    // 1000 is 03E8 in hex and is stored low byte first as E8 03.
    QTest::newRow("delay clamped")
        << json::array({delayStep(5000)}) << 1 << hx("03 E8 03")
        << QStringList{"WARNING: Delay 5000 ms in actionSwipeUp was clamped to 1000 ms for firmware flash"};
    QTest::newRow("negative delay clamped")
        << json::array({delayStep(-5)}) << 1 << hx("03 00 00")
        << QStringList{"WARNING: Delay -5 ms in actionSwipeUp was clamped to 0 ms for firmware flash"};
    // Text that holds a number is converted, 250 giving FA 00. A missing or unreadable delay
    // becomes 0 without a warning and still takes up a step.
    QTest::newRow("delay text and absent") << json::array({delayStep("250"), json{{"type", "Delay"}}, delayStep("abc")})
                                           << 3 << hx("03 FA 00  03 00 00  03 00 00") << QStringList{};
    // One step of each kind, joined without padding, so lengths of 2, 3 and 6 bytes sit side by
    // side. The last step has no mouseAction, so its type serves as the label.
    QTest::newRow("mixed steps")
        << json::array({keyStep("Ctrl+C"), delayStep(100), json{{"type", "Media Controls"}, {"action", "Menu"}},
                        mouseStep("Snap Cursor - Top-Right Corner"), mouseStep("Mouse Move", 10, -10),
                        json{{"type", "Snap Cursor - Left Edge"}}})
        << 6 << hx("01 01 06  03 64 00  02 00 02  06 03  04 00 0A F6 00 00  06 00") << QStringList{};
    // A bad step is left out and the macro carries on, so Z is still stored and the count is 1.
    // The empty key sequence is the only skipped step that logs nothing.
    QTest::newRow("skipped steps")
        << json::array({json{{"type", "Open App"}, {"filePath", "x"}}, keyStep(""), keyStep("Shift"),
                        json{{"type", "Media Controls"}, {"action", "Louder"}}, json{{"type", "Media Controls"}},
                        keyStep("Z")})
        << 1 << hx("01 00 1D")
        << QStringList{"WARNING: Open App steps are not stored on the ring (actionSwipeUp); skipping step",
                       "WARNING: Invalid key sequence 'Shift': " + MOD_ONLY,
                       "WARNING: Invalid key sequence in macro for actionSwipeUp, skipping step",
                       "WARNING: Unknown media action 'Louder' in macro for actionSwipeUp, skipping step",
                       "WARNING: Unknown media action '' in macro for actionSwipeUp, skipping step"};
    QTest::newRow("mouseAction wins over type")
        << json::array({json{{"type", "Mouse Move"}, {"mouseAction", "Mouse Release"}, {"x", 5}}}) << 1
        << hx("04 00 00 00 00 00") << QStringList{};
    // Only an absent mouseAction falls back to type. If an empty one did so too, this would be a
    // two-step click; instead it counts as an unknown label and gives a release.
    QTest::newRow("present empty mouseAction is used")
        << json::array({json{{"type", "Mouse Left Click"}, {"mouseAction", ""}}}) << 1 << hx("04 00 00 00 00 00")
        << QStringList{};
    // A macro left with no steps gets no entry at all, rather than an entry with a count of 0.
    QTest::newRow("nothing encodable")
        << json::array({json{{"type", "Open App"}}}) << 0 << QByteArray()
        << QStringList{"WARNING: Open App steps are not stored on the ring (actionSwipeUp); skipping step"};
    QTest::newRow("empty macro") << json::array() << 0 << QByteArray() << QStringList{};
}

// Wraps the steps in a one-record profile and rebuilds the expected image from stepCount and
// payload, which checks the entry's step count and length as well as its bytes.
void TestProfileCompiler::macros() {
    QFETCH(json, steps);
    QFETCH(int, stepCount);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, warnings);
    LogCapture log;
    const QByteArray img = jsonToBinaryProfile(json{{"actionSwipeUp", macro(steps)}});
    QStringList expectedLines = warnings;
    if (stepCount == 0) {
        QCOMPARE(img, QByteArray());
        expectedLines << NO_ENTRIES;
    } else {
        const QByteArray expected = image({entry(SWIPE_UP, stepCount, payload)});
        QCOMPARE(img.toHex(' '), expected.toHex(' '));
        expectedLines << converted(expected);
    }
    QCOMPARE(log.lines(), expectedLines);
}

void TestProfileCompiler::helpers() {
    QCOMPARE(clampInt8(-129), -128);
    QCOMPARE(clampInt8(128), 127);
    QCOMPARE(clampInt8(-7), -7);
    // Only the low byte of the position is kept, so 0x105 becomes 05.
    QCOMPARE(packStepMouseSnap(0x105), hx("06 05"));
    QByteArray payload;
    // The button value is cut to its low byte (1FF to FF), whereas movement is clamped (1000 to
    // 7F, -1000 to 80).
    appendProfileStepMouse(payload, 0x1FF, 1000, -1000, 3);
    QCOMPARE(payload, hx("04 FF 7F 80 03 00"));
    payload.clear();
    // The return value is the number of steps added, not bytes. Both calls append to the same
    // buffer, giving 2 + 1 steps in 18 bytes.
    QCOMPARE(appendProfileMouseActionSteps(payload, "Mouse Right Click", 5, 5), 2);
    QCOMPARE(appendProfileMouseActionSteps(payload, "Mouse Move", 5, 5), 1);
    QCOMPARE(payload, hx("04 02 00 00 00 00  04 00 00 00 00 00  04 00 05 05 00 00"));
}

void TestProfileCompiler::mouseActionSteps_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("steps");
    QTest::newRow("move") << "Mouse Move" << 1 << hx("04 00 05 FB 00 00");
    QTest::newRow("left click") << "Mouse Left Click" << 2 << hx("04 01 00 00 00 00  04 00 00 00 00 00");
    QTest::newRow("right hold") << "Right Button Down (Hold)" << 1 << hx("04 02 00 00 00 00");
    QTest::newRow("legacy release") << "Mouse Release" << 1 << hx("04 00 00 00 00 00");
    QTest::newRow("unknown") << "Wiggle" << 1 << hx("04 00 00 00 00 00");
    // A snap label is a snap step, never a release.
    QTest::newRow("snap left edge") << "Snap Cursor - Left Edge" << 1 << hx("06 00");
    // Spaces around the label are trimmed before it is matched, though case still matters, as the
    // next row shows.
    QTest::newRow("snap top-right") << " Snap Cursor - Top-Right Corner " << 1 << hx("06 03");
    QTest::newRow("lower-case snap is no snap") << "snap cursor - left edge" << 1 << hx("04 00 00 00 00 00");
}

// The buffer starts with a key step to prove that the call appends and leaves earlier bytes alone.
// The fixed 5 and -5 show up as 05 FB in the move row only.
void TestProfileCompiler::mouseActionSteps() {
    QFETCH(QString, label);
    QFETCH(int, count);
    QFETCH(QByteArray, steps);
    QByteArray payload = hx("01 00 04");
    QCOMPARE(appendProfileMouseActionSteps(payload, label, 5, -5), count);
    QCOMPARE(payload.toHex(' '), (hx("01 00 04") + steps).toHex(' '));
}

// An empty step means that the sequence must be refused.
void TestProfileCompiler::keyEncoding_data() {
    QTest::addColumn<QString>("seq");
    QTest::addColumn<QByteArray>("step");
    QTest::newRow("meta+d") << "Meta+D" << hx("01 08 07");
    QTest::newRow("windows tap") << "windows" << hx("01 08 00");
    QTest::newRow("alt tap") << "ALT" << hx("01 04 00");
    // Ctrl (01) and Alt (04) combine to 05.
    QTest::newRow("ctrl+alt+del") << "Ctrl+Alt+Del" << hx("01 05 4C");
    // Modifiers are combined as bits, so a repeated Ctrl stays 01 instead of adding up to 02.
    QTest::newRow("ctrl+ctrl+c") << "Ctrl+Ctrl+C" << hx("01 01 06");
    QTest::newRow("c+ctrl is refused") << "C+Ctrl" << QByteArray();
    QTest::newRow("backslash") << "\\" << hx("01 00 31");
    // The bar shares key code 31 with the backslash above; the 02 comes from the Shift written in
    // the sequence.
    QTest::newRow("bar") << "Shift+|" << hx("01 02 31");
    QTest::newRow("double quote") << "\"" << hx("01 00 34");
    QTest::newRow("tilde") << "~" << hx("01 00 35");
    QTest::newRow("zero") << "0" << hx("01 00 27");
    QTest::newRow("num lock") << "NumLock" << hx("01 00 53");
    QTest::newRow("print screen") << "PrtSc" << hx("01 00 46");
    QTest::newRow("prtsc lower is unknown") << "prtsc" << QByteArray();
    QTest::newRow("capitalised only") << "CAPSLOCK" << QByteArray();
    QTest::newRow("up arrow") << "Up Arrow" << hx("01 00 52");
    QTest::newRow("return") << "return" << hx("01 00 28");
}

// A refusal comes back as an empty optional, which value_or turns into empty bytes for the
// comparison. The last check ties the log to the result: a valid sequence must log nothing and a
// refused one must log something.
void TestProfileCompiler::keyEncoding() {
    QFETCH(QString, seq);
    QFETCH(QByteArray, step);
    LogCapture log;
    const auto encoded = encodeKeySequenceStep(seq);
    QCOMPARE(encoded.value_or(QByteArray()).toHex(' '), step.toHex(' '));
    QCOMPARE(log.lines().isEmpty(), !step.isEmpty());
}

// Runs the slots without a GUI application, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestProfileCompiler)
#include "test_profile_compiler.moc"
