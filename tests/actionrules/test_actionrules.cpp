// The pure action rules: shortcut validation, mouse labels and their button
// bits, snap targets, media names and the firmware delay clamp.

#include "actionrules/macro_rules.h"
#include "actionrules/media_names.h"
#include "actionrules/mouse_labels.h"
#include "actionrules/shortcut_rules.h"

#include <QtTest>

using namespace varek;
using json = nlohmann::ordered_json;

// Test data columns carry their values through QMetaType, so the json alias is declared here for
// the step and value columns used further down. The macro has to stand at global scope and ahead
// of the first use of the type as a column.
Q_DECLARE_METATYPE(json)

class TestActionRules : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs a slot with its table by name: keySequenceParts_data() fills the rows, then
    // keySequenceParts() runs once per row. Renaming one without the other leaves the test running
    // with no data, and its QFETCH fails.
    void keySequenceParts_data();
    void keySequenceParts();
    void validateShortcut_data();
    void validateShortcut();
    void modifierToken_data();
    void modifierToken();

    void normalizeLabel_data();
    void normalizeLabel();
    void buttonsFromLabel_data();
    void buttonsFromLabel();
    void labelFromButtons_data();
    void labelFromButtons();
    void mouseOrSnapStep_data();
    void mouseOrSnapStep();
    // Has no _data partner, so it runs once and loops over the label table itself.
    void snapTables();
    void snapDelta_data();
    void snapDelta();

    void mediaNames_data();
    void mediaNames();

    void clampDelay_data();
    void clampDelay();
    void textToInt_data();
    void textToInt();
};

// The text is split at the plus signs, each piece is trimmed, and blank pieces are dropped. Case
// and inner spaces survive, so "Page Up" stays one part.
void TestActionRules::keySequenceParts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("plain") << "Ctrl+C" << QStringList{"Ctrl", "C"};
    QTest::newRow("spaces") << " Ctrl + C " << QStringList{"Ctrl", "C"};
    QTest::newRow("inner space kept") << "Page Up" << QStringList{"Page Up"};
    // Splitting gives "Ctrl" and two empty pieces, and the empty ones are dropped. The plus key
    // therefore cannot be written as part of a shortcut in this form.
    QTest::newRow("plus key lost") << "Ctrl++" << QStringList{"Ctrl"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("null") << QString() << QStringList{};
    // The pieces here are single spaces, not empty strings, so they vanish because trimming comes
    // before blank pieces are dropped.
    QTest::newRow("lone plus") << " + " << QStringList{};
    QTest::newRow("case kept") << "ctrl+shift+page up" << QStringList{"ctrl", "shift", "page up"};
}

void TestActionRules::keySequenceParts() {
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    // The varek:: prefix is needed: inside the class the plain name finds the test slot, which
    // takes no arguments, before the function under test.
    QCOMPARE(varek::keySequenceParts(text), parts);
}

void TestActionRules::validateShortcut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // Both messages are compared in full, so a change of wording in the rules has to be repeated
    // here.
    const QString empty = "Please choose a key or shortcut.";
    const QString modOnly = "Ctrl/Shift or modifier-only combinations usually have no visible "
                            "effect. Use them with another key, or use a future Modifier Hold "
                            "action.";
    QTest::newRow("ctrl+c") << "Ctrl+C" << true << "";
    // Alt, Win and Meta pass on their own because isSingleTapModifier() accepts them. Shift and
    // Ctrl are modifiers without that exemption and are refused below.
    QTest::newRow("alt tap") << "Alt" << true << "";
    QTest::newRow("win tap") << "Win" << true << "";
    QTest::newRow("meta tap") << "Meta" << true << "";
    QTest::newRow("windows tap lower") << " windows " << true << "";
    QTest::newRow("shift alone") << "Shift" << false << modOnly;
    QTest::newRow("ctrl alone") << "Ctrl" << false << modOnly;
    QTest::newRow("control alone") << "CONTROL" << false << modOnly;
    QTest::newRow("ctrl+alt") << "Ctrl+Alt" << false << modOnly;
    // The tap exemption covers a sequence of exactly one part. Two parts that are both modifiers
    // are refused, even when each would pass alone.
    QTest::newRow("alt+alt") << "Alt+Alt" << false << modOnly;
    QTest::newRow("empty") << "" << false << empty;
    // A lone plus leaves no parts at all, so the answer must be the message for an empty choice. A
    // bare test that each part is a modifier would also hold for an empty list and give the wrong
    // message.
    QTest::newRow("lone plus") << "+" << false << empty;
    QTest::newRow("spaced plus") << "  +  " << false << empty;
    // One part that is not a modifier is enough, wherever it stands; the order of the parts is not
    // checked.
    QTest::newRow("key then modifier") << "C+Ctrl" << true << "";
    QTest::newRow("tab alone") << "Tab" << true << "";
    // Validation does not ask whether the key can be sent. The same text passes here and still
    // fails when the host actions run it, as the flush test expects.
    QTest::newRow("unknown key") << "Ctrl+F13" << true << "";
}

void TestActionRules::validateShortcut() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const KeySequenceCheck check = validateKeySequenceForNormalShortcut(text);
    QCOMPARE(check.ok, ok);
    QCOMPARE(check.message, message);
}

// The tap modifiers are a subset of the modifiers: Ctrl and Shift set the first flag alone, while
// Alt, Meta, Win and Windows set both. Tokens are matched trimmed and without regard to case.
void TestActionRules::modifierToken_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("modifier");
    QTest::addColumn<bool>("tap");
    QTest::newRow("Ctrl") << "Ctrl" << true << false;
    QTest::newRow("control") << " control " << true << false;
    QTest::newRow("SHIFT") << "SHIFT" << true << false;
    QTest::newRow("alt") << "alt" << true << true;
    QTest::newRow("Meta") << "Meta" << true << true;
    QTest::newRow("Win") << "Win" << true << true;
    QTest::newRow("Windows") << "Windows" << true << true;
    QTest::newRow("Tab") << "Tab" << false << false;
    QTest::newRow("Cmd") << "Cmd" << false << false;
}

void TestActionRules::modifierToken() {
    QFETCH(QString, token);
    QFETCH(bool, modifier);
    QFETCH(bool, tap);
    QCOMPARE(isModifierToken(token), modifier);
    QCOMPARE(isSingleTapModifier(token), tap);
}

void TestActionRules::normalizeLabel_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("current") << "Mouse Move"
                             << "Mouse Move";
    QTest::newRow("spaces") << "  Mouse Move "
                            << "Mouse Move";
    QTest::newRow("legacy left") << "Mouse Left Press"
                                 << "Left Button Down (Hold)";
    QTest::newRow("legacy right") << "Mouse Right Press"
                                  << "Right Button Down (Hold)";
    // The leading space shows that trimming happens before the lookup of old labels; the other way
    // round this one would be missed.
    QTest::newRow("legacy middle") << " Mouse Middle Press"
                                   << "Middle Button Down (Hold)";
    QTest::newRow("legacy release") << "Mouse Release"
                                    << "Release All Mouse Buttons";
    // Old labels are matched with their exact case, unlike modifier tokens, so this text comes
    // back unchanged.
    QTest::newRow("legacy is exact") << "mouse release"
                                     << "mouse release";
    // QCOMPARE treats a null and an empty QString as equal, so this row does not fix which of the
    // two is returned.
    QTest::newRow("null") << QString() << "";
    QTest::newRow("other") << "Key Input"
                           << "Key Input";
}

void TestActionRules::normalizeLabel() {
    QFETCH(QString, label);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeMouseActionLabel(label), normalized);
}

// The result is a bit mask: left is 1, right is 2, middle is 4. Click and hold labels of one
// button give the same bit, so the mask alone cannot tell them apart.
void TestActionRules::buttonsFromLabel_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("buttons");
    QTest::newRow("left click") << "Mouse Left Click" << 1;
    QTest::newRow("left hold") << "Left Button Down (Hold)" << 1;
    // An old label gives the same bit as the hold label that normalizeMouseActionLabel() turns it
    // into.
    QTest::newRow("legacy left") << "Mouse Left Press" << 1;
    QTest::newRow("right click") << "Mouse Right Click" << 2;
    QTest::newRow("right hold") << " Right Button Down (Hold) " << 2;
    QTest::newRow("middle click") << "Mouse Middle Click" << 4;
    QTest::newRow("middle hold") << "Middle Button Down (Hold)" << 4;
    QTest::newRow("move") << "Mouse Move" << 0;
    QTest::newRow("release") << "Release All Mouse Buttons" << 0;
    QTest::newRow("snap") << "Snap Cursor - Left Edge" << 0;
    // Zero is also the answer for text that is not recognised, so a caller cannot use it to tell
    // an unknown label from a move or a release.
    QTest::newRow("lower case") << "mouse left click" << 0;
}

void TestActionRules::buttonsFromLabel() {
    QFETCH(QString, label);
    QFETCH(int, buttons);
    QCOMPARE(buttonsFromMouseActionLabel(label), buttons);
}

// The buttons are tested first, in the order left, right, middle; then any movement, and release
// is what remains. A click does not survive the round trip: "Mouse Left Click" gives 1, and 1
// gives "Left Button Down (Hold)".
void TestActionRules::labelFromButtons_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<QString>("label");
    QTest::newRow("left") << 1 << 0 << 0 << 0 << "Left Button Down (Hold)";
    // 3 is left (1) plus right (2). Left is tested first, and a held button also outranks the
    // movement of 5.
    QTest::newRow("left wins over right") << 3 << 5 << 0 << 0 << "Left Button Down (Hold)";
    QTest::newRow("right") << 2 << 0 << 0 << 0 << "Right Button Down (Hold)";
    QTest::newRow("right over middle") << 6 << 0 << 0 << 0 << "Right Button Down (Hold)";
    QTest::newRow("middle") << 4 << 0 << 0 << 0 << "Middle Button Down (Hold)";
    QTest::newRow("release") << 0 << 0 << 0 << 0 << "Release All Mouse Buttons";
    // 0xF8 has the three low bits clear, so none of the known buttons is held and, without
    // movement, the label is the release.
    QTest::newRow("high bits only") << 0xF8 << 0 << 0 << 0 << "Release All Mouse Buttons";
    QTest::newRow("move") << 0 << 5 << -5 << 0 << "Mouse Move";
    // The wheel counts as movement even when dx and dy are both zero.
    QTest::newRow("wheel only") << 0 << 0 << 0 << 2 << "Mouse Move";
}

void TestActionRules::labelFromButtons() {
    QFETCH(int, buttons);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, wheel);
    QFETCH(QString, label);
    QCOMPARE(mouseActionLabelFromButtons(buttons, dx, dy, wheel), label);
}

void TestActionRules::mouseOrSnapStep_data() {
    QTest::addColumn<json>("step");
    QTest::addColumn<bool>("mouse");
    // A json brace list whose elements are pairs starting with a string becomes an object, so each
    // inner pair is one member of the step.
    QTest::newRow("move") << json{{"type", "Mouse Move"}, {"mouseAction", "Mouse Move"}} << true;
    QTest::newRow("type only snap") << json{{"type", "Snap Cursor - Left Edge"}} << true;
    // An empty mouseAction counts as missing, and the type decides instead.
    QTest::newRow("empty action uses type") << json{{"type", "Mouse Left Click"}, {"mouseAction", ""}} << true;
    QTest::newRow("legacy") << json{{"type", "Mouse Release"}} << true;
    // A filled mouseAction decides even when the type means nothing.
    QTest::newRow("hold") << json{{"type", "x"}, {"mouseAction", "Middle Button Down (Hold)"}} << true;
    // Starting with "Snap Cursor" is not enough; the whole label has to be a known one.
    QTest::newRow("unknown snap") << json{{"type", "Snap Cursor (unknown 9)"}} << false;
    QTest::newRow("key") << json{{"type", "Key Input"}, {"keySequence", "A"}} << false;
    QTest::newRow("delay") << json{{"type", "Delay"}, {"delay", 5}} << false;
    QTest::newRow("no label") << json::object() << false;
    // A value that is not an object has no members to look up and must give false, not an
    // exception.
    QTest::newRow("not an object") << json::array() << false;
    QTest::newRow("lower-case snap") << json{{"type", "snap cursor - left edge"}} << false;
}

void TestActionRules::mouseOrSnapStep() {
    QFETCH(json, step);
    QFETCH(bool, mouse);
    QCOMPARE(isMouseOrSnapMacroDict(step), mouse);
}

// Checks that the two tables are inverses and that the lookup functions agree with them. Two
// labels sharing a target would fail too, since the reverse table can return just one of them.
void TestActionRules::snapTables() {
    // The loop below would also pass on a shortened table, so the size is checked separately.
    QCOMPARE(MOUSE_SNAP_LABEL_TO_TARGET.size(), 6);
    for (auto it = MOUSE_SNAP_LABEL_TO_TARGET.cbegin(); it != MOUSE_SNAP_LABEL_TO_TARGET.cend(); ++it) {
        QCOMPARE(MOUSE_SNAP_TARGET_TO_LABEL.value(it.value()), it.key());
        QCOMPARE(mouseSnapTargetForLabel(it.key()), std::optional<int>(it.value()));
        QCOMPARE(mouseSnapLabelForTarget(it.value()), std::optional<QString>(it.key()));
    }
    // The loop proves that the tables agree with each other; this ties one pair to a fixed number.
    QCOMPARE(mouseSnapTargetForLabel("Snap Cursor - Bottom-Right Corner"), std::optional<int>(5));
    QVERIFY(!mouseSnapTargetForLabel("snap cursor - bottom-right corner"));
    QVERIFY(!mouseSnapLabelForTarget(6));
    QVERIFY(!mouseSnapLabelForTarget(-1));
}

// Negative dx points left and negative dy points up. An edge moves the cursor along x alone and
// keeps its height, while a corner uses both axes. Targets outside 0 to 5 have no delta.
void TestActionRules::snapDelta_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("left edge") << 0 << true << -2047 << 0;
    QTest::newRow("right edge") << 1 << true << 2047 << 0;
    QTest::newRow("top-left") << 2 << true << -2047 << -2047;
    QTest::newRow("top-right") << 3 << true << 2047 << -2047;
    QTest::newRow("bottom-left") << 4 << true << -2047 << 2047;
    QTest::newRow("bottom-right") << 5 << true << 2047 << 2047;
    QTest::newRow("six") << 6 << false << 0 << 0;
    QTest::newRow("negative") << -1 << false << 0 << 0;
}

void TestActionRules::snapDelta() {
    QFETCH(int, target);
    QFETCH(bool, valid);
    QFETCH(int, dx);
    QFETCH(int, dy);
    const auto delta = snapSlamDeltaForTarget(target);
    QCOMPARE(delta.has_value(), valid);
    // An empty optional must not be dereferenced. The comparison above leaves the test when it
    // fails, so a valid row arrives here with a value.
    if (valid)
        QCOMPARE(*delta, (SnapDelta{dx, dy}));
}

void TestActionRules::mediaNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("migrated");
    QTest::addColumn<bool>("current");
    // The two functions are independent: an old name migrates to "Back", yet isMediaActionName()
    // judges the name as given and says no.
    QTest::newRow("rewind") << "Rewind"
                            << "Back" << false;
    QTest::newRow("BACK") << "BACK"
                          << "Back" << false;
    QTest::newRow("forward") << "Forward"
                             << "Fast Fwd" << false;
    QTest::newRow("back") << "Back"
                          << "Back" << true;
    QTest::newRow("menu") << "Menu"
                          << "Menu" << true;
    // A name without a migration comes back as it was, with no correction of case.
    QTest::newRow("lower case unknown") << "play/pause"
                                        << "play/pause" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestActionRules::mediaNames() {
    QFETCH(QString, name);
    QFETCH(QString, migrated);
    QFETCH(bool, current);
    QCOMPARE(migrateMediaActionName(name), migrated);
    QCOMPARE(isMediaActionName(name), current);
    QCOMPARE(MEDIA_ACTION_NAMES.size(), 10);
}

// The value is turned into a whole number first and then limited to 0 to 1000. Numbers and text
// are converted; other kinds of json count as 0.
void TestActionRules::clampDelay_data() {
    QTest::addColumn<json>("value");
    QTest::addColumn<int>("ms");
    QTest::newRow("in range") << json(250) << 250;
    QTest::newRow("zero") << json(0) << 0;
    QTest::newRow("max") << json(1000) << 1000;
    QTest::newRow("above") << json(5000) << 1000;
    QTest::newRow("negative") << json(-5) << 0;
    // The fraction is cut off, not rounded; rounding would give 1000.
    QTest::newRow("float cut") << json(999.9) << 999;
    QTest::newRow("float negative cut") << json(-0.7) << 0;
    // Casting a double this large to an integer type is undefined in C++, so the range has to be
    // checked before the conversion.
    QTest::newRow("huge float") << json(1e300) << 1000;
    // This is the largest unsigned 64-bit value. Read as a signed number it would be -1 and end up
    // as 0 instead of 1000.
    QTest::newRow("huge unsigned") << json(18446744073709551615ULL) << 1000;
    QTest::newRow("text") << json(" 120 ") << 120;
    QTest::newRow("signed text") << json("+7") << 7;
    QTest::newRow("negative text") << json("-7") << 0;
    // Text has to be a whole number, so "1.5" gives 0, although a json number with a fraction is
    // cut.
    QTest::newRow("fraction text") << json("1.5") << 0;
    QTest::newRow("word") << json("abc") << 0;
    // Too many digits for 64 bits still mean a large number: the parse stops at the largest value,
    // which is then limited to 1000.
    QTest::newRow("huge text") << json("99999999999999999999999") << 1000;
    // A bool is not taken as a number, so true gives 0 and not 1.
    QTest::newRow("bool") << json(true) << 0;
    QTest::newRow("null") << json(nullptr) << 0;
    QTest::newRow("array") << json::array({5}) << 0;
}

void TestActionRules::clampDelay() {
    QFETCH(json, value);
    QFETCH(int, ms);
    QCOMPARE(clampFirmwareDelayMs(value), ms);
}

void TestActionRules::textToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("value");
    // The LL suffix matters: a value streamed into a row must have exactly the column's type, and
    // a plain int would not match qlonglong.
    QTest::newRow("plain") << "42" << 42LL;
    QTest::newRow("spaces") << "\t-42 \n" << -42LL;
    QTest::newRow("only sign") << "-" << 0LL;
    QTest::newRow("empty") << "" << 0LL;
    // Digits followed by something else spoil the whole text; the leading 4 is not kept.
    QTest::newRow("inner space") << "4 2" << 0LL;
    QTest::newRow("hex") << "0x10" << 0LL;
    // One above the largest signed 64-bit value, so the result stays at that limit instead of
    // wrapping to a negative number.
    QTest::newRow("saturate high") << "9223372036854775808" << 9223372036854775807LL;
    // The lowest value is written as a subtraction because the minus sign is not part of a
    // literal, and 9223372036854775808 alone does not fit a signed 64-bit type.
    QTest::newRow("saturate low") << "-99999999999999999999" << (-9223372036854775807LL - 1);
}

void TestActionRules::textToInt() {
    QFETCH(QString, text);
    QFETCH(qlonglong, value);
    QCOMPARE(varek::textToInt(text), value);
}

// The rules need no window, so the test runs with a core application and without a display.
QTEST_GUILESS_MAIN(TestActionRules)
#include "test_actionrules.moc"
