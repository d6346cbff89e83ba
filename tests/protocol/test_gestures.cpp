/*
 * Cross-checks the gesture catalogue: the table of named codes, the code-to-key map with its
 * inverse, the display names, the titles, the five mode lists and the list of fixed keys. Wherever
 * two tables describe the same gestures, one is walked and the other queried, so an entry added to
 * one table alone makes a test fail. The expected sizes fit together: 55 gestures with a code plus
 * 6 keys without one give the 61 listed keys, and so do 57 titles plus 4 untitled keys. A new
 * gesture therefore means changing several of these numbers together.
 */
#include "protocol/gestures.h"

#include <QSet>
#include <QtTest>

using namespace varek;

namespace {

// Expected subtitles of two Navigation gestures. They are compared character by character, markup
// included, so an edit to the help text in the catalogue has to be repeated here.
const QString S1 =
    QStringLiteral("Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Swipe and Hold for "
                   "continuous actions.<br>Triggers finger swipe in Mobile Style</span>");
const QString S2 =
    QStringLiteral("Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Triggers Tiktok likes "
                   "(double taps) in Mobile Style</span>");

// Keys that sit in the Cursor group and count as fixed, yet have no code. They are the difference
// between the 61 listed keys and the 55 in gestureMap().
const QStringList KEYS_WITHOUT_CODE = {
    QStringLiteral("actionTrackpadMove"),      QStringLiteral("actionTrackpadMoveHold"),
    QStringLiteral("actionTrackpadSingleTap"), QStringLiteral("actionEdgeScroll"),
    QStringLiteral("actionMHTrackpadMove"),    QStringLiteral("actionMHTrackpadMove2nd"),
};
// The reverse case: these have a code and belong to Air, but titleMap() has no entry for them.
// Added to its 57 keys they give the 61 listed ones.
const QStringList KEYS_WITHOUT_TITLE = {
    QStringLiteral("actionGestureSwipeUp"),
    QStringLiteral("actionGestureSwipeDown"),
    QStringLiteral("actionMHGestureSwipeUp"),
    QStringLiteral("actionMHGestureSwipeDown"),
};

// One mode list with the group name and the size expected of it.
struct NamedList {
    const char* group;
    // Held by reference, so the list functions must return lists that outlive the call. A list
    // returned by value would be gone before the test reads it.
    const QStringList& keys;
    int size;
};
// The sizes add up to 12 + 14 + 9 + 14 + 12 = 61, the total that the modeLists() slot expects once
// it has ruled out duplicates.
QList<NamedList> modeLists() {
    return {{"System", lstSystem(), 12},
            {"Cursor", lstCursor(), 14},
            {"Navigation", lstNavigation(), 9},
            {"Touch", lstTouch(), 14},
            {"Air", lstAir(), 12}};
}

} // namespace

class TestGestures : public QObject {
    Q_OBJECT
private slots:
    void codeConstants() {
        // Both spellings name the same constants (using-declarations).
        static_assert(gm::GESTURE_TOUCH_SWIPE_UP == 21);
        // Checked while compiling: a renumbered constant stops the build before any test runs.
        static_assert(GESTURE_CURSOR_PRESS == 1 && GESTURE_CURSOR_PAN == 5);
        static_assert(GESTURE_MOD_PALM_HOLD == 77 && GESTURE_MOD_SEVEN_TAP_HOLD == 78);

        const auto& names = gestureCodeNames();
        QCOMPARE(int(names.size()), 71);
        QSet<int> codes;
        QSet<QString> constNames;
        // Starts below zero so that a first code of 0 passes. The strict comparison in the loop
        // then rejects both a wrong order and a repeated code.
        int previous = -1;
        for (const auto& n : names) {
            QVERIFY2(int(n.code) > previous, n.name);
            previous = n.code;
            codes.insert(n.code);
            constNames.insert(QString::fromLatin1(n.name));
            QVERIFY(QString::fromLatin1(n.name).startsWith(QLatin1String("GESTURE_")));
        }
        // As many distinct codes as entries. The codes run up to 78, which leaves 79 possible
        // values for 71 names, so 8 numbers are gaps and a code can't serve as an index into the
        // list.
        QCOMPARE(codes.size(), 71);
        QCOMPARE(constNames.size(), 71);
        QCOMPARE(names.front().code, GESTURE_NONE);
        QCOMPARE(names.back().code, GESTURE_MOD_SEVEN_TAP_HOLD);
        // Every catalogue code is one of the named constants.
        for (auto it = gestureMap().cbegin(); it != gestureMap().cend(); ++it)
            QVERIFY(codes.contains(it.key()));
    }

    // Equal sizes plus every key of one map found in the other prove that both maps cover exactly
    // the same codes.
    void codeTables() {
        const auto& keys = gestureMap();
        const auto& names = gestureName();
        QCOMPARE(keys.size(), 55);
        QCOMPARE(names.size(), 55);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            QVERIFY(names.contains(it.key()));
            // Codes 1 to 5, from GESTURE_CURSOR_PRESS to GESTURE_CURSOR_PAN, are named constants
            // but have no catalogue entry, so the lowest code here is 6.
            QVERIFY2(it.key() >= 6, qPrintable(it.value()));
        }
        // Of the 71 named codes, 71 - 55 = 16 have no catalogue entry. The list also goes beyond
        // the names: 79 and 255 lie above the last named code, 78.
        for (int excluded : {0, 1, 2, 3, 4, 5, 45, 46, 49, 59, 65, 67, 69, 71, 73, 75, 28, 60, 79, 255}) {
            // An unknown code must give an empty optional. An optional holding an empty string
            // would count as true and fail here.
            QVERIFY2(!gestureKeyForCode(uint8_t(excluded)), qPrintable(QString::number(excluded)));
            QVERIFY(!gestureDisplayName(uint8_t(excluded)));
        }
    }

    // Goes from code to key and back. This works only while no two codes share a key, since the
    // inverse can return just one code for each key.
    void inverse() {
        const auto& keys = gestureMap();
        QSet<QString> distinct;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            distinct.insert(it.value());
            QCOMPARE(gestureCodeForKey(it.value()), std::optional<uint8_t>(it.key()));
        }
        // Catches a shared key directly: two codes with the same key would leave 54 distinct
        // strings.
        QCOMPARE(distinct.size(), 55);
        for (const QString& key : KEYS_WITHOUT_CODE)
            QVERIFY2(!gestureCodeForKey(key), qPrintable(key));
        QVERIFY(!gestureCodeForKey(QString()));
        QVERIFY(!gestureCodeForKey(QStringLiteral("actionswipeup"))); // case matters
    }

    // Each row ties a code to its key, display name and group. The rows favour entries where one
    // of these can't be worked out from the others.
    void lookup_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("group");
        QTest::newRow("6 corner long hold") << 6 << "actionTrackpadLongHold"
                                            << "Cursor > Long Hold Trackpad (Bottom Left Corner)"
                                            << "Cursor";
        // The key speaks of a tap while the display name speaks of a long hold, so neither text
        // can be derived from the other.
        QTest::newRow("7 keeps its old key") << 7 << "actionFingerTap"
                                             << "Cursor > Long Hold Trackpad (Bottom Right Corner)"
                                             << "Cursor";
        // The key contains Cursor but the group is Navigation: a group has to be looked up, not
        // read from the key.
        QTest::newRow("11 nav under cursor constant") << 11 << "actionCursorSwipeUp"
                                                      << "Navigation > Swipe Up"
                                                      << "Navigation";
        QTest::newRow("15 pinch") << 15 << "actionPinchIn"
                                  << "Navigation > Pinch In"
                                  << "Navigation";
        QTest::newRow("20 dual track") << 20 << "actionDualTapTT"
                                       << "Cursor > Dual-Finger Tap (Track+Track)"
                                       << "Cursor";
        QTest::newRow("21 touch swipe") << 21 << "actionSwipeUp"
                                        << "Touch > Swipe Up"
                                        << "Touch";
        QTest::newRow("37 modtouch") << 37 << "actionMHTripleTap"
                                     << "Touch > Mod Hold+Triple Tap"
                                     << "Touch";
        QTest::newRow("41 air, no title") << 41 << "actionGestureSwipeUp"
                                          << "Air > Swipe Up"
                                          << "Air";
        // Code 55 lies between the Air codes 41 and 58 but belongs to Cursor, so number ranges
        // don't decide the group either.
        QTest::newRow("55 cursor in air range") << 55 << "actionLongHoldAirTap"
                                                << "Cursor > Long Hold + Air Tap"
                                                << "Cursor";
        QTest::newRow("58 airtouch") << 58 << "actionMHGestureDoubleTap"
                                     << "Air > Track Hold+Double Tap"
                                     << "Air";
        // The group is System, although gestureModeName(62) gives Cursor in modeSwitch(). The two
        // functions answer different questions about the same code.
        QTest::newRow("62 mode switch") << 62 << "actionModiferSwipeLeft"
                                        << "System > Mod Swipe Left"
                                        << "System";
        QTest::newRow("63 right hold") << 63 << "actionSwipeRightHold"
                                       << "System > Mod Swipe Right & Hold"
                                       << "System";
        QTest::newRow("76 six taps") << 76 << "actionX6Tap"
                                     << "System > Mod 6x Tap+Press Hold"
                                     << "System";
        QTest::newRow("77 palm") << 77 << "actionPalmHold"
                                 << "System > Palm Hold"
                                 << "System";
        QTest::newRow("78 seven taps") << 78 << "actionX7Tap"
                                       << "System > Mod 7x Tap+Press Hold"
                                       << "System";
    }
    // Queries all four lookups for one row: code to key, code to display name, key back to code,
    // and key to group. The code column is an int and is narrowed to uint8_t for the calls.
    void lookup() {
        QFETCH(int, code);
        QFETCH(QString, key);
        QFETCH(QString, display);
        QFETCH(QString, group);
        QCOMPARE(gestureKeyForCode(uint8_t(code)), std::optional<QString>(key));
        QCOMPARE(gestureDisplayName(uint8_t(code)), std::optional<QString>(display));
        QCOMPARE(gestureCodeForKey(key), std::optional<uint8_t>(uint8_t(code)));
        QCOMPARE(gestureModeGroup(key), std::optional<QString>(group));
    }

    // Code 21, for example, has the key actionSwipeUp in group Touch, so its display name must
    // start with "Touch > ", as "Touch > Swipe Up" does.
    void displayNamesFollowGroup() {
        // "<group> > <gesture>" for every reported gesture.
        const auto& names = gestureName();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const auto group = gestureModeGroup(gestureMap().value(it.key()));
            // Must come before the dereference below: QVERIFY leaves the function on failure, so
            // an empty optional is never read.
            QVERIFY(group);
            QVERIFY2(it.value().startsWith(*group + QStringLiteral(" > ")), qPrintable(it.value()));
        }
    }

    // Four neighbouring codes, 61 to 64, carry a mode name. The codes on either side, 60 and 65,
    // check that the range ends there.
    void modeSwitch() {
        QCOMPARE(gestureMode().size(), 4);
        QCOMPARE(gestureModeName(61), std::optional<QString>(QStringLiteral("Navigation")));
        QCOMPARE(gestureModeName(62), std::optional<QString>(QStringLiteral("Cursor")));
        QCOMPARE(gestureModeName(63), std::optional<QString>(QStringLiteral("Touch")));
        QCOMPARE(gestureModeName(64), std::optional<QString>(QStringLiteral("Air")));
        QVERIFY(!gestureModeName(60));
        QVERIFY(!gestureModeName(65));
        // Mode switches are ordinary catalogue entries too.
        for (int code = 61; code <= 64; ++code)
            QVERIFY(gestureKeyForCode(uint8_t(code)));
    }

    // Titles are a separate text from the display names and may contain line breaks. Subtitles can
    // be finer than groups: Touch splits into Standard and ModTouch, and Air into Standard and
    // AirTouch.
    void titles_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("single ampersand") << "actionSwipeRightHold"
                                          << "Mod Swipe Right & Hold"
                                          << "System";
        QTest::newRow("line break") << "actionTrackpadLongHold"
                                    << "Long Hold Trackpad\n(Bottom Left Corner)"
                                    << "Cursor";
        QTest::newRow("break after plus") << "actionMHTrackpadMove"
                                          << "Mod Hold +\nTrackpad Move"
                                          << "Cursor";
        // A key without a code still has a title, so titles are looked up by key and never by way
        // of a code.
        QTest::newRow("fixed, no code") << "actionMHTrackpadMove2nd"
                                        << "Long Hold Modstrip"
                                        << "Cursor";
        QTest::newRow("S1") << "actionCursorSwipeLeft"
                            << "Swipe Left" << S1;
        QTest::newRow("S2") << "actionNavTripleTap"
                            << "Triple Tap" << S2;
        QTest::newRow("plain navigation") << "actionNavDoubleTap"
                                          << "Double Tap"
                                          << "Navigation";
        QTest::newRow("pinch") << "actionPinchOut"
                               << "Dual-Finger Pinch Out"
                               << "Navigation";
        QTest::newRow("touch standard") << "actionTouchTap"
                                        << "Tap"
                                        << "Touch (Standard)";
        QTest::newRow("modtouch") << "actionMHSwipeLeft"
                                  << "Mod Hold+Swipe Left"
                                  << "Touch (ModTouch)";
        QTest::newRow("air standard") << "actionGestureSingleTap"
                                      << "Single Tap"
                                      << "Air (Standard)";
        QTest::newRow("airtouch") << "actionMHGestureSwipeRight"
                                  << "Track Hold+Swipe Right"
                                  << "Air (AirTouch)";
        QTest::newRow("seven taps") << "actionX7Tap"
                                    << "Mod 7x Tap+Press Hold"
                                    << "System";
    }
    // Checks that gestureTitle() and a direct read of titleMap() agree. The map's value() returns
    // a default entry for a missing key, which would not match the row's title.
    void titles() {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const auto t = gestureTitle(key);
        QVERIFY(t);
        QCOMPARE(t->title, title);
        QCOMPARE(t->subtitle, subtitle);
        QCOMPARE(titleMap().value(key), *t);
    }

    void keysWithoutTitle() {
        // Made up of the 55 - 4 = 51 coded keys that have a title and 6 keys without a code.
        QCOMPARE(titleMap().size(), 57);
        for (const QString& key : KEYS_WITHOUT_TITLE) {
            QVERIFY2(!gestureTitle(key), qPrintable(key));
            QVERIFY(gestureCodeForKey(key)); // still reported and runnable
            QCOMPARE(gestureModeGroup(key), std::optional<QString>(QStringLiteral("Air")));
        }
        QVERIFY(!gestureTitle(QStringLiteral("actionUnknown")));
    }

    // Proves that the five lists split the keys among them: no key occurs twice, and together they
    // hold exactly the titled and untitled keys.
    void modeLists() {
        QSet<QString> all;
        // The leading colons are needed because inside the class the plain name finds this slot,
        // not the helper above.
        for (const NamedList& l : ::modeLists()) {
            QCOMPARE(l.keys.size(), l.size);
            for (const QString& key : l.keys) {
                QVERIFY2(!all.contains(key), qPrintable(key)); // exactly one list
                all.insert(key);
                QCOMPARE(gestureModeGroup(key), std::optional<QString>(QString::fromLatin1(l.group)));
            }
        }
        QCOMPARE(all.size(), 61);

        QSet<QString> expected(KEYS_WITHOUT_TITLE.cbegin(), KEYS_WITHOUT_TITLE.cend());
        for (auto it = titleMap().cbegin(); it != titleMap().cend(); ++it)
            expected.insert(it.key());
        // Comparing sets catches a swapped key, which the count of 61 alone would miss.
        QCOMPARE(all, expected);

        // A range-based loop over a Qt map yields its values, here the gesture keys, not the
        // codes.
        for (const QString& key : gestureMap())
            QVERIFY2(all.contains(key), qPrintable(key));
        for (const QString& key : KEYS_WITHOUT_CODE)
            QCOMPARE(gestureModeGroup(key), std::optional<QString>(QStringLiteral("Cursor")));
        QVERIFY(!gestureModeGroup(QStringLiteral("actionUnknown")));
    }

    // Fixed keys are the 12 of System plus the 6 without a code, 18 in all. The set of System keys
    // is built from iterators of two lstSystem() calls, which is valid only because both must
    // refer to the same list.
    void fixedKeys() {
        const QStringList& fixed = lstStaticName();
        QCOMPARE(fixed.size(), 18);
        // Turning the list into a set drops duplicates, so an unchanged 18 means there were none.
        QCOMPARE(QSet<QString>(fixed.cbegin(), fixed.cend()).size(), 18);
        // The whole System group plus the six slots the ring never reports.
        QSet<QString> expected(lstSystem().cbegin(), lstSystem().cend());
        expected.unite(QSet<QString>(KEYS_WITHOUT_CODE.cbegin(), KEYS_WITHOUT_CODE.cend()));
        QCOMPARE(QSet<QString>(fixed.cbegin(), fixed.cend()), expected);
        for (const NamedList& l : ::modeLists()) {
            for (const QString& key : l.keys)
                QCOMPARE(gestureIsFixed(key), fixed.contains(key));
        }
        QVERIFY(!gestureIsFixed(QStringLiteral("actionUnknown")));
    }

    // Compares addresses, not contents: a table rebuilt with equal entries on a later call would
    // leave earlier references dangling and must fail.
    void sameTablesEveryCall() {
        // Built once: callers may keep references.
        const auto* first = &gestureMap();
        QCOMPARE(&gestureMap(), first);
        const auto* titles = &titleMap();
        QCOMPARE(&titleMap(), titles);
    }
};

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestGestures)
#include "test_gestures.moc"
