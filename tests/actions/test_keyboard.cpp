/*
 * Turns shortcut texts such as "Ctrl+C" into host key events, and converts between such texts and
 * the editor's two choosers and recorder field. The event tests choose a platform, pass a
 * recording input to runKeyEvent, and compare the returned error and the list of recorded events.
 * The other tests check the table of key names, the joining of editor fields into one text, and
 * the splitting of a stored text back into fields. Each slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once per row.
 */
#include "actionrules/shortcut_rules.h"
#include "actions/keyboard.h"
#include "actions/recording/recording_host_input.h"
#include "protocol/platform.h"

#include <QKeySequence>
#include <QtTest>

using namespace varek;

namespace {
// The expected messages come from shared constants, so rewording one there needs no change in the
// rows that use it.
const QString MODIFIER_ONLY = QString::fromUtf8(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE);
const QString EMPTY = QString::fromUtf8(KEY_SEQUENCE_EMPTY_MESSAGE);
} // namespace

// The class has no fields: each test builds its own input and platform scope, so no row sees
// events recorded by another.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Which keys go down and up, in which order, with the settle pause last.
    void eventOrder_data() {
        // QFETCH finds a column by the name and type of the variable it declares, so these names
        // must match those in eventOrder. A mismatch shows up when the test runs, not when it is
        // compiled.
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("events");
        const QString L = QStringLiteral("Linux");
        QTest::newRow("ctrl+c") << L << "Ctrl+C"
                                << QStringList{"press Control", "press 'C'", "release 'C'", "release Control",
                                               "wait 50"};
        // Blanks around a part are dropped, so this row expects the same five events as "Ctrl+C".
        QTest::newRow("spaces around parts")
            << L << " Ctrl +  C "
            << QStringList{"press Control", "press 'C'", "release 'C'", "release Control", "wait 50"};
        // Modifiers go up in the reverse of the order they went down, with the key tapped in
        // between. Key names match in any case and may contain a blank, so parts are split at the
        // plus sign.
        QTest::newRow("ctrl+shift+page up")
            << L << "ctrl+shift+page up"
            << QStringList{"press Control", "press Shift",     "press PageUp", "release PageUp",
                           "release Shift", "release Control", "wait 50"};
        // Alt on its own is tapped like an ordinary key, while Shift or Ctrl on its own is refused
        // (see refused_data).
        QTest::newRow("alt taps") << L << "Alt" << QStringList{"press Alt", "release Alt", "wait 50"};
        // Win, Meta and windows are three spellings of one key, and that key may also be tapped
        // alone.
        QTest::newRow("win taps meta") << L << "Win" << QStringList{"press Meta", "release Meta", "wait 50"};
        QTest::newRow("meta taps meta") << L << "Meta" << QStringList{"press Meta", "release Meta", "wait 50"};
        QTest::newRow("windows taps meta") << L << "windows" << QStringList{"press Meta", "release Meta", "wait 50"};
        // Two ordinary keys are not pressed together: the later one replaces the earlier, so A
        // leaves no event.
        QTest::newRow("last key wins") << L << "A+B" << QStringList{"press 'B'", "release 'B'", "wait 50"};
        // Tab counts as an ordinary key and not as a held modifier, so the A that follows replaces
        // it.
        QTest::newRow("tab chooser then key") << L << "Tab+A" << QStringList{"press 'A'", "release 'A'", "wait 50"};
        QTest::newRow("tab alone") << L << "Tab" << QStringList{"press Tab", "release Tab", "wait 50"};
        // Repeated modifiers are not merged. Two presses of Control are balanced by two releases.
        QTest::newRow("repeated modifier")
            << L << "Ctrl+Ctrl+C" << QStringList{"press Control",   "press Control",   "press 'C'", "release 'C'",
                                                 "release Control", "release Control", "wait 50"};
        // A modifier is held around the key even when it is written after it.
        QTest::newRow("modifier after key")
            << L << "C+Ctrl" << QStringList{"press Control", "press 'C'", "release 'C'", "release Control", "wait 50"};
        // Names ignore case but a single character keeps it: "c" is sent as 'c' where the first
        // row sends 'C'.
        QTest::newRow("case of character kept")
            << L << "ctrl+c" << QStringList{"press Control", "press 'c'", "release 'c'", "release Control", "wait 50"};
        QTest::newRow("control spelled out")
            << L << "CONTROL+Esc"
            << QStringList{"press Control", "press Escape", "release Escape", "release Control", "wait 50"};
        // With another key present Meta is held around it, instead of being tapped as in the rows
        // above.
        QTest::newRow("meta with key") << L << "Meta+D"
                                       << QStringList{"press Meta", "press 'D'", "release 'D'", "release Meta",
                                                      "wait 50"};
        QTest::newRow("function key") << L << "Ctrl+Shift+F5"
                                      << QStringList{"press Control", "press Shift",     "press F5", "release F5",
                                                     "release Shift", "release Control", "wait 50"};
        // This is the spelling that Qt's portable key text uses, so a shortcut saved by the editor
        // (see "key only" in loadToUi_data) has to run as well.
        QTest::newRow("pgdown") << L << "PgDown" << QStringList{"press PageDown", "release PageDown", "wait 50"};
        QTest::newRow("arrow long name") << L << "Shift+Left Arrow"
                                         << QStringList{"press Shift", "press Left", "release Left", "release Shift",
                                                        "wait 50"};
        // Insert works on Linux and Windows; the same text is refused on macOS in refused_data.
        QTest::newRow("insert on linux") << L << "Ctrl+Ins"
                                         << QStringList{"press Control", "press Insert", "release Insert",
                                                        "release Control", "wait 50"};
        QTest::newRow("break is pause") << L << "Break" << QStringList{"press Pause", "release Pause", "wait 50"};
        QTest::newRow("insert on windows")
            << "Windows"
            << "Ctrl+Insert"
            << QStringList{"press Control", "press Insert", "release Insert", "release Control", "wait 50"};
        // A character outside ASCII passes through as one key. QString reads this literal as
        // UTF-8, so the file must stay saved in that encoding.
        QTest::newRow("non-latin character")
            << L << "Ctrl+é" << QStringList{"press Control", "press 'é'", "release 'é'", "release Control", "wait 50"};
    }
    // The sleeper comes from the same recorder as the keys, so the pause lands in the same list
    // and its place after the last release can be compared.
    void eventOrder() {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        QFETCH(QStringList, events);
        // This must be a named variable: a temporary would be destroyed at the end of the
        // statement, before runKeyEvent is called.
        ScopedPlatform scoped(platform);
        RecordingHostInput input;
        const auto err = runKeyEvent(input, text, input.sleeper());
        // Success has an empty error text. Comparing the text, and not just a flag, makes a failed
        // row print the message.
        QCOMPARE(err.error(), QString());
        QCOMPARE(input.events(), events);
    }

    // Refused shortcuts press nothing and return the message to print.
    void refused_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString L = QStringLiteral("Linux");
        QTest::newRow("shift alone") << L << "Shift" << MODIFIER_ONLY;
        QTest::newRow("ctrl alone") << L << "Ctrl" << MODIFIER_ONLY;
        // The single tap of Alt does not apply next to another modifier, nor when Alt is written
        // twice as in the next row.
        QTest::newRow("ctrl+alt") << L << "Ctrl+Alt" << MODIFIER_ONLY;
        QTest::newRow("alt+alt") << L << "Alt+Alt" << MODIFIER_ONLY;
        // This row and the next two hold no part at all once split and trimmed, so they get the
        // empty message and not the one for modifiers alone.
        QTest::newRow("empty") << L << "" << EMPTY;
        QTest::newRow("lone plus") << L << "+" << EMPTY;
        QTest::newRow("plus in spaces") << L << " + " << EMPTY;
        // A part longer than one character has to be a known name, and the function keys known
        // here end at F12.
        QTest::newRow("unknown long name") << L << "Ctrl+F13"
                                           << "Key 'F13' cannot be sent: no such key";
        // The message quotes the key as it was typed ('Ins', 'pause', 'Break'), not the name of
        // the host key it stands for.
        QTest::newRow("mac insert") << "Darwin"
                                    << "Ctrl+Ins"
                                    << "Key 'Ins' (Insert/Pause) is not supported on macOS";
        QTest::newRow("mac pause") << "Darwin"
                                   << "pause"
                                   << "Key 'pause' (Insert/Pause) is not supported on macOS";
        QTest::newRow("mac break") << "Darwin"
                                   << "Shift+Break"
                                   << "Key 'Break' (Insert/Pause) is not supported on macOS";
    }
    void refused() {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ScopedPlatform scoped(platform);
        RecordingHostInput input;
        if (platform == QLatin1String("Darwin"))
            input.setMissingKeys({HostKey::Insert, HostKey::Pause});
        // On Darwin rows the recorder has been told that it lacks Insert and Pause, which is set
        // apart from the platform name.
        const auto err = runKeyEvent(input, text, input.sleeper());
        QCOMPARE(err.error(), message);
        // An empty list shows that the refusal comes before the first press; even the closing
        // "wait 50" is absent.
        QCOMPARE(input.events(), QStringList());
    }

    // A key that fails half-way still leaves nothing held down.
    void failureReleasesPressedModifiers() {
        RecordingHostInput input;
        // The recorder fails at exactly this event. The failed press is not recorded, 'V' gets no
        // release and no pause follows, yet both modifiers go up in reverse order and the caller
        // still gets "boom".
        input.failOn(QStringLiteral("press 'V'"), QStringLiteral("boom"));
        const auto err = runKeyEvent(input, QStringLiteral("Ctrl+Shift+V"), input.sleeper());
        QCOMPARE(err.error(), QStringLiteral("boom"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(input.events(), (QStringList{"press Control", "press Shift", "release Shift", "release Control"}));
    }

    // Keys are stored as int so that one column can hold both a HostKey and the marker for no
    // match.
    void hostKeyTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key"); // -1: not in the table
        QTest::newRow("esc") << "esc" << int(HostKey::Escape);
        QTest::newRow("return") << "return" << int(HostKey::Return);
        QTest::newRow("enter") << "enter" << int(HostKey::Return);
        QTest::newRow("del") << "del" << int(HostKey::Delete);
        QTest::newRow("backspace") << "backspace" << int(HostKey::Backspace);
        QTest::newRow("f1") << "f1" << int(HostKey::F1);
        QTest::newRow("f12") << "f12" << int(HostKey::F12);
        QTest::newRow("f13") << "f13" << -1;
        QTest::newRow("pageup") << "pageup" << int(HostKey::PageUp);
        QTest::newRow("page down") << "page down" << int(HostKey::PageDown);
        QTest::newRow("up arrow") << "up arrow" << int(HostKey::Up);
        QTest::newRow("right") << "right" << int(HostKey::Right);
        QTest::newRow("space") << "space" << int(HostKey::Space);
        // The lookup itself expects lower case. runKeyEvent accepts "Esc", so the case has to be
        // folded before the table is asked.
        QTest::newRow("upper case is not a name") << "Esc" << -1;
        // Single characters are not named keys; runKeyEvent sends them as characters.
        QTest::newRow("character") << "c" << -1;
    }
    void hostKeyTable() {
        QFETCH(QString, name);
        QFETCH(int, key);
        const auto found = hostKeyForName(name);
        QCOMPARE(found ? int(*found) : -1, key);
    }

    // The parts are joined in the order first chooser, second chooser, recorder, with a plus sign
    // between those that are set.
    void combinedKey_data() {
        QTest::addColumn<QString>("c1");
        QTest::addColumn<QString>("c2");
        QTest::addColumn<QString>("recorder");
        QTest::addColumn<QString>("expected");
        // "None" means that a chooser is unused, and it adds nothing to the text.
        QTest::newRow("ctrl c") << "Ctrl"
                                << "None"
                                << "C"
                                << "Ctrl+C";
        // The chooser shows "Win" but the stored text says "Meta"; loadToUi checks the way back.
        QTest::newRow("win d") << "Win"
                               << "None"
                               << "D"
                               << "Meta+D";
        // An empty recorder leaves no trailing plus sign.
        QTest::newRow("alt alone") << "Alt"
                                   << "None"
                                   << ""
                                   << "Alt";
        QTest::newRow("recorded chord") << "None"
                                        << "None"
                                        << "Ctrl+Shift+S"
                                        << "Ctrl+Shift+S";
        // A modifier set in both places is written twice. Running such a text presses it twice, as
        // in the "repeated modifier" row.
        QTest::newRow("doubled ctrl") << "Ctrl"
                                      << "None"
                                      << "Ctrl+C"
                                      << "Ctrl+Ctrl+C";
        QTest::newRow("tab chooser") << "Tab"
                                     << "None"
                                     << "A"
                                     << "Tab+A";
        QTest::newRow("both choosers") << "Ctrl"
                                       << "Win"
                                       << "Z"
                                       << "Ctrl+Meta+Z";
        // An empty chooser counts the same as "None".
        QTest::newRow("empty chooser text") << ""
                                            << "Shift"
                                            << "X"
                                            << "Shift+X";
        // With nothing set the result is empty, a text that runKeyEvent refuses.
        QTest::newRow("nothing") << "None"
                                 << "None"
                                 << ""
                                 << "";
    }
    void combinedKey() {
        QFETCH(QString, c1);
        QFETCH(QString, c2);
        QFETCH(QString, recorder);
        QFETCH(QString, expected);
        QCOMPARE(getNormalCombinedKey(c1, c2, recorder), expected);
    }

    // Shown through Qt's portable key text, as the editor does.
    void loadToUi_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("c1");
        QTest::addColumn<QString>("c2");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("savedAgain");
        // Two choosers hold two modifiers, so the third, Shift, is dropped and saving again gives
        // a shorter shortcut than the stored one.
        QTest::newRow("three modifiers") << "Ctrl+Alt+Shift+Z"
                                         << "Ctrl"
                                         << "Alt"
                                         << "Z"
                                         << "Ctrl+Alt+Z";
        QTest::newRow("meta") << "Meta+D"
                              << "Win"
                              << "None"
                              << "D"
                              << "Meta+D";
        // Qt's portable text writes the letter in upper case, so loading and saving changes
        // "ctrl+c" to "Ctrl+C".
        QTest::newRow("lower case") << "ctrl+c"
                                    << "Ctrl"
                                    << "None"
                                    << "C"
                                    << "Ctrl+C";
        QTest::newRow("alt alone") << "Alt"
                                   << "Alt"
                                   << "None"
                                   << ""
                                   << "Alt";
        // Unused choosers come back as "None" and not as empty texts.
        QTest::newRow("blank") << "   "
                               << "None"
                               << "None"
                               << ""
                               << "";
        QTest::newRow("key only") << "PgDown"
                                  << "None"
                                  << "None"
                                  << "PgDown"
                                  << "PgDown";
        // Tab lands in the recorder field, not in a chooser, and the first key wins. Running the
        // same text sends the last key, A, instead.
        QTest::newRow("tab then key") << "Tab+A"
                                      << "None"
                                      << "None"
                                      << "Tab"
                                      << "Tab";
    }
    void loadToUi() {
        QFETCH(QString, stored);
        QFETCH(QString, c1);
        QFETCH(QString, c2);
        QFETCH(QString, key);
        QFETCH(QString, savedAgain);
        // The parser is passed in as a function, so loading also works without one, as
        // loadToUiWithoutParser shows.
        const auto portable = [](const QString& text) {
            return QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::PortableText);
        };
        const CombinedKeyUi ui = loadNormalCombinedKey2UI(stored, portable);
        QCOMPARE(ui.chooser1, c1);
        QCOMPARE(ui.chooser2, c2);
        QCOMPARE(ui.recorderKey, key);
        // Saving the loaded fields again shows what survives a trip through the editor.
        QCOMPARE(getNormalCombinedKey(ui.chooser1, ui.chooser2, ui.recorderKey), savedAgain);
    }

    // Without a parser the stored text is split as it stands: "Windows" becomes "Win", x keeps its
    // lower case, and y is dropped because the first key wins.
    void loadToUiWithoutParser() {
        const CombinedKeyUi ui = loadNormalCombinedKey2UI(QStringLiteral("Windows+x+y"));
        QCOMPARE(ui, (CombinedKeyUi{QStringLiteral("Win"), QStringLiteral("None"), QStringLiteral("x")}));
    }
};

// This main creates a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKeyboard)
#include "test_keyboard.moc"
