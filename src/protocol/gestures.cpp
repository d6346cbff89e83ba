/*
 * Turns one hand-written catalogue of gesture slots into lookup tables between a gesture's code,
 * its string key, its display texts and its group. The first call that needs a table builds all of
 * them in the Tables constructor, and from then on they are only read. The public functions come
 * in two kinds: some return a whole table or ordered key list by reference, others look up a
 * single entry through findIn and return nothing when it is absent. The string key links the
 * tables, because some slots have no code. The list of code constant names stands apart and is
 * returned without building the tables.
 */
#include "protocol/gestures.h"

#include <QSet>

namespace varek {

namespace {

// Selects both the key list (listFor) and the group's text (groupName). A new value needs a case
// in both: without one, listFor would file its keys under air and groupName would return an empty
// string.
enum class Group { System, Cursor, Navigation, Touch, Air };

// One configurable gesture slot.  code < 0: the ring never reports it.
// title == nullptr: no editor page shows it.
struct Entry {
    // An int, not the uint8_t used by the tables, so that -1 can mean "no code". Cast to uint8_t,
    // -1 would become 255 and look like a real code, which is why the constructor tests the sign
    // before casting.
    int code;
    // Identifies the slot in every key-based table and must be unique. A repeated key would
    // overwrite the earlier title, group and code in the hashes, yet appear twice in the ordered
    // lists.
    const char* key;
    // Null in the rows without a code; it is read only after the code check, so a row with a code
    // has to supply it.
    const char* display;
    // May contain a newline to split the text over two lines, as in "Long Hold Trackpad\n(Bottom
    // Left Corner)".
    const char* title;
    // Null exactly where title is null, since only title is tested before both are converted. Some
    // subtitles carry HTML markup (br and span), so whatever shows them has to render rich text.
    const char* subtitle;
    // Decides the list and the group text, independently of the code's constant name and of the
    // subtitle: GESTURE_CURSOR_SWIPE_UP is in Navigation, and GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP
    // is in Cursor.
    Group group;
    // Set on all System rows and on all rows without a code. It adds the key to the fixed set and
    // to staticNames, but does not keep it out of its group's list.
    bool fixed;
};

// clang-format off
const Entry CATALOGUE[] = {
    {gm::GESTURE_CURSOR_BL_LONGHOLD, "actionTrackpadLongHold", "Cursor > Long Hold Trackpad (Bottom Left Corner)",
     "Long Hold Trackpad\n(Bottom Left Corner)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_CURSOR_BR_LONGHOLD, "actionFingerTap", "Cursor > Long Hold Trackpad (Bottom Right Corner)",
     "Long Hold Trackpad\n(Bottom Right Corner)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_CURSOR_BL_DOUBLETAP, "actionDoubleTapBLC", "Cursor > Double Tap (Bottom Left Corner)",
     "Double Tap\n(Bottom Left Corner)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_CURSOR_BR_DOUBLETAP, "actionDoubleTapBRC", "Cursor > Double Tap (Bottom Right Corner)",
     "Double Tap\n(Bottom Right Corner)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_CURSOR_DUAL_MOD_TRACK, "actionDualTapMT", "Cursor > Dual-Finger Tap (Mod+Track)",
     "Dual-Finger Tap\n(Mod+Track)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_CURSOR_SWIPE_UP, "actionCursorSwipeUp", "Navigation > Swipe Up",
     "Swipe Up",
     "Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Swipe and Hold for continuous actions.<br>Triggers finger swipe in Mobile Style</span>", Group::Navigation, false},
    {gm::GESTURE_CURSOR_SWIPE_DOWN, "actionCursorSwipeDown", "Navigation > Swipe Down",
     "Swipe Down",
     "Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Swipe and Hold for continuous actions.<br>Triggers finger swipe in Mobile Style</span>", Group::Navigation, false},
    {gm::GESTURE_CURSOR_SWIPE_RIGHT, "actionCursorSwipeRight", "Navigation > Swipe Right",
     "Swipe Right",
     "Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Swipe and Hold for continuous actions.<br>Triggers finger swipe in Mobile Style</span>", Group::Navigation, false},
    {gm::GESTURE_CURSOR_SWIPE_LEFT, "actionCursorSwipeLeft", "Navigation > Swipe Left",
     "Swipe Left",
     "Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Swipe and Hold for continuous actions.<br>Triggers finger swipe in Mobile Style</span>", Group::Navigation, false},
    {gm::GESTURE_CURSOR_PINCH_IN, "actionPinchIn", "Navigation > Pinch In",
     "Dual-Finger Pinch In",
     "Navigation", Group::Navigation, false},
    {gm::GESTURE_CURSOR_PINCH_OUT, "actionPinchOut", "Navigation > Pinch Out",
     "Dual-Finger Pinch Out",
     "Navigation", Group::Navigation, false},
    {gm::GESTURE_CURSOR_SINGLE_TAP, "actionNavTap", "Navigation > Tap",
     "Tap",
     "Navigation", Group::Navigation, false},
    {gm::GESTURE_CURSOR_DOUBLE_TAP, "actionNavDoubleTap", "Navigation > Double Tap",
     "Double Tap",
     "Navigation", Group::Navigation, false},
    {gm::GESTURE_CURSOR_TRIPLE_TAP, "actionNavTripleTap", "Navigation > Triple Tap",
     "Triple Tap",
     "Navigation<br><br><span style='font-weight: normal; font-size: 12px;'>Triggers Tiktok likes (double taps) in Mobile Style</span>", Group::Navigation, false},
    {gm::GESTURE_CURSOR_DUAL_TRACK_TRACK, "actionDualTapTT", "Cursor > Dual-Finger Tap (Track+Track)",
     "Dual-Finger Tap\n(Track+Track)",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_TOUCH_SWIPE_UP, "actionSwipeUp", "Touch > Swipe Up",
     "Swipe Up",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_SWIPE_DOWN, "actionSwipeDown", "Touch > Swipe Down",
     "Swipe Down",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_SWIPE_RIGHT, "actionSwipeRight", "Touch > Swipe Right",
     "Swipe Right",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_SWIPE_LEFT, "actionSwipeLeft", "Touch > Swipe Left",
     "Swipe Left",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_SINGLE_TAP, "actionTouchTap", "Touch > Tap",
     "Tap",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_DOUBLE_TAP, "actionTouchDoubleTap", "Touch > Double Tap",
     "Double Tap",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_TOUCH_TRIPLE_TAP, "actionTouchTripleTap", "Touch > Triple Tap",
     "Triple Tap",
     "Touch (Standard)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_SWIPE_UP, "actionMHSwipeUp", "Touch > Mod Hold+Swipe Up",
     "Mod Hold+Swipe Up",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_SWIPE_DOWN, "actionMHSwipeDown", "Touch > Mod Hold+Swipe Down",
     "Mod Hold+Swipe Down",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_SWIPE_RIGHT, "actionMHSwipeRight", "Touch > Mod Hold+Swipe Right",
     "Mod Hold+Swipe Right",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_SWIPE_LEFT, "actionMHSwipeLeft", "Touch > Mod Hold+Swipe Left",
     "Mod Hold+Swipe Left",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_SINGLE_TAP, "actionMHTap", "Touch > Mod Hold+Tap",
     "Mod Hold+Tap",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_DOUBLE_TAP, "actionMHDoubleTap", "Touch > Mod Hold+Double Tap",
     "Mod Hold+Double Tap",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_MODTOUCH_TRIPLE_TAP, "actionMHTripleTap", "Touch > Mod Hold+Triple Tap",
     "Mod Hold+Triple Tap",
     "Touch (ModTouch)", Group::Touch, false},
    {gm::GESTURE_AIR_SWIPE_UP, "actionGestureSwipeUp", "Air > Swipe Up",
     nullptr,
     nullptr, Group::Air, false},
    {gm::GESTURE_AIR_SWIPE_DOWN, "actionGestureSwipeDown", "Air > Swipe Down",
     nullptr,
     nullptr, Group::Air, false},
    {gm::GESTURE_AIR_SWIPE_RIGHT, "actionGestureSwipeRight", "Air > Swipe Right",
     "Swipe Right",
     "Air (Standard)", Group::Air, false},
    {gm::GESTURE_AIR_SWIPE_LEFT, "actionGestureSwipeLeft", "Air > Swipe Left",
     "Swipe Left",
     "Air (Standard)", Group::Air, false},
    {gm::GESTURE_AIR_SINGLE_TAP, "actionGestureSingleTap", "Air > Single Tap",
     "Single Tap",
     "Air (Standard)", Group::Air, false},
    {gm::GESTURE_AIR_DOUBLE_TAP, "actionGestureDoubleTap", "Air > Double Tap",
     "Double Tap",
     "Air (Standard)", Group::Air, false},
    {gm::GESTURE_AIRTOUCH_SWIPE_UP, "actionMHGestureSwipeUp", "Air > Track Hold+Swipe Up",
     nullptr,
     nullptr, Group::Air, false},
    {gm::GESTURE_AIRTOUCH_SWIPE_DOWN, "actionMHGestureSwipeDown", "Air > Track Hold+Swipe Down",
     nullptr,
     nullptr, Group::Air, false},
    {gm::GESTURE_AIRTOUCH_SWIPE_RIGHT, "actionMHGestureSwipeRight", "Air > Track Hold+Swipe Right",
     "Track Hold+Swipe Right",
     "Air (AirTouch)", Group::Air, false},
    {gm::GESTURE_AIRTOUCH_SWIPE_LEFT, "actionMHGestureSwipeLeft", "Air > Track Hold+Swipe Left",
     "Track Hold+Swipe Left",
     "Air (AirTouch)", Group::Air, false},
    {gm::GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP, "actionLongHoldAirTap", "Cursor > Long Hold + Air Tap",
     "Long Hold + Air Tap",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_AIRTOUCH_CURSOR_DOUBLE_TAP, "actionLongHoldAir2xTap", "Cursor > Long Hold + Air Double Tap",
     "Long Hold + Air Double Tap",
     "Cursor", Group::Cursor, false},
    {gm::GESTURE_AIRTOUCH_SINGLE_TAP, "actionMHGestureSingleTap", "Air > Track Hold+Single Tap",
     "Track Hold+Single Tap",
     "Air (AirTouch)", Group::Air, false},
    {gm::GESTURE_AIRTOUCH_DOUBLE_TAP, "actionMHGestureDoubleTap", "Air > Track Hold+Double Tap",
     "Track Hold+Double Tap",
     "Air (AirTouch)", Group::Air, false},
    {gm::GESTURE_MOD_SWIPE_RIGHT, "actionModiferSwipeRight", "System > Mod Swipe Right",
     "Mod Swipe Right",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SWIPE_LEFT, "actionModiferSwipeLeft", "System > Mod Swipe Left",
     "Mod Swipe Left",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SWIPE_RIGHT_HOLD, "actionSwipeRightHold", "System > Mod Swipe Right & Hold",
     "Mod Swipe Right & Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SWIPE_LEFT_HOLD, "actionSwipeLeftHold", "System > Mod Swipe Left & Hold",
     "Mod Swipe Left & Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SINGLE_TAP_HOLD, "actionX1Tap", "System > Mod 1x Tap+Press Hold",
     "Mod 1x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_DOUBLE_TAP_HOLD, "actionX2Tap", "System > Mod 2x Tap+Press Hold",
     "Mod 2x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_THREE_TAP_HOLD, "actionX3Tap", "System > Mod 3x Tap+Press Hold",
     "Mod 3x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_FOUR_TAP_HOLD, "actionX4Tap", "System > Mod 4x Tap+Press Hold",
     "Mod 4x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_FIVE_TAP_HOLD, "actionX5Tap", "System > Mod 5x Tap+Press Hold",
     "Mod 5x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SIX_TAP_HOLD, "actionX6Tap", "System > Mod 6x Tap+Press Hold",
     "Mod 6x Tap+Press Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_PALM_HOLD, "actionPalmHold", "System > Palm Hold",
     "Palm Hold",
     "System", Group::System, true},
    {gm::GESTURE_MOD_SEVEN_TAP_HOLD, "actionX7Tap", "System > Mod 7x Tap+Press Hold",
     "Mod 7x Tap+Press Hold",
     "System", Group::System, true},
    {-1, "actionTrackpadMove", nullptr,
     "Move",
     "Cursor", Group::Cursor, true},
    {-1, "actionTrackpadMoveHold", nullptr,
     "Move then Mod Hold",
     "Cursor", Group::Cursor, true},
    {-1, "actionTrackpadSingleTap", nullptr,
     "Single Tap",
     "Cursor", Group::Cursor, true},
    {-1, "actionEdgeScroll", nullptr,
     "Edge Scroll",
     "Cursor", Group::Cursor, true},
    {-1, "actionMHTrackpadMove", nullptr,
     "Mod Hold +\nTrackpad Move",
     "Cursor", Group::Cursor, true},
    {-1, "actionMHTrackpadMove2nd", nullptr,
     "Long Hold Modstrip",
     "Cursor", Group::Cursor, true},
};
// clang-format on

const std::array<GestureCodeName, GESTURE_CODE_COUNT> CODE_NAMES = {{
    {gm::GESTURE_NONE, "GESTURE_NONE"},
    {gm::GESTURE_CURSOR_PRESS, "GESTURE_CURSOR_PRESS"},
    {gm::GESTURE_CURSOR_RELEASE, "GESTURE_CURSOR_RELEASE"},
    {gm::GESTURE_CURSOR_MOVE, "GESTURE_CURSOR_MOVE"},
    {gm::GESTURE_CURSOR_SCROLL, "GESTURE_CURSOR_SCROLL"},
    {gm::GESTURE_CURSOR_PAN, "GESTURE_CURSOR_PAN"},
    {gm::GESTURE_CURSOR_BL_LONGHOLD, "GESTURE_CURSOR_BL_LONGHOLD"},
    {gm::GESTURE_CURSOR_BR_LONGHOLD, "GESTURE_CURSOR_BR_LONGHOLD"},
    {gm::GESTURE_CURSOR_BL_DOUBLETAP, "GESTURE_CURSOR_BL_DOUBLETAP"},
    {gm::GESTURE_CURSOR_BR_DOUBLETAP, "GESTURE_CURSOR_BR_DOUBLETAP"},
    {gm::GESTURE_CURSOR_DUAL_MOD_TRACK, "GESTURE_CURSOR_DUAL_MOD_TRACK"},
    {gm::GESTURE_CURSOR_SWIPE_UP, "GESTURE_CURSOR_SWIPE_UP"},
    {gm::GESTURE_CURSOR_SWIPE_DOWN, "GESTURE_CURSOR_SWIPE_DOWN"},
    {gm::GESTURE_CURSOR_SWIPE_RIGHT, "GESTURE_CURSOR_SWIPE_RIGHT"},
    {gm::GESTURE_CURSOR_SWIPE_LEFT, "GESTURE_CURSOR_SWIPE_LEFT"},
    {gm::GESTURE_CURSOR_PINCH_IN, "GESTURE_CURSOR_PINCH_IN"},
    {gm::GESTURE_CURSOR_PINCH_OUT, "GESTURE_CURSOR_PINCH_OUT"},
    {gm::GESTURE_CURSOR_SINGLE_TAP, "GESTURE_CURSOR_SINGLE_TAP"},
    {gm::GESTURE_CURSOR_DOUBLE_TAP, "GESTURE_CURSOR_DOUBLE_TAP"},
    {gm::GESTURE_CURSOR_TRIPLE_TAP, "GESTURE_CURSOR_TRIPLE_TAP"},
    {gm::GESTURE_CURSOR_DUAL_TRACK_TRACK, "GESTURE_CURSOR_DUAL_TRACK_TRACK"},
    {gm::GESTURE_TOUCH_SWIPE_UP, "GESTURE_TOUCH_SWIPE_UP"},
    {gm::GESTURE_TOUCH_SWIPE_DOWN, "GESTURE_TOUCH_SWIPE_DOWN"},
    {gm::GESTURE_TOUCH_SWIPE_RIGHT, "GESTURE_TOUCH_SWIPE_RIGHT"},
    {gm::GESTURE_TOUCH_SWIPE_LEFT, "GESTURE_TOUCH_SWIPE_LEFT"},
    {gm::GESTURE_TOUCH_SINGLE_TAP, "GESTURE_TOUCH_SINGLE_TAP"},
    {gm::GESTURE_TOUCH_DOUBLE_TAP, "GESTURE_TOUCH_DOUBLE_TAP"},
    {gm::GESTURE_TOUCH_TRIPLE_TAP, "GESTURE_TOUCH_TRIPLE_TAP"},
    {gm::GESTURE_MODTOUCH_SWIPE_UP, "GESTURE_MODTOUCH_SWIPE_UP"},
    {gm::GESTURE_MODTOUCH_SWIPE_DOWN, "GESTURE_MODTOUCH_SWIPE_DOWN"},
    {gm::GESTURE_MODTOUCH_SWIPE_RIGHT, "GESTURE_MODTOUCH_SWIPE_RIGHT"},
    {gm::GESTURE_MODTOUCH_SWIPE_LEFT, "GESTURE_MODTOUCH_SWIPE_LEFT"},
    {gm::GESTURE_MODTOUCH_SINGLE_TAP, "GESTURE_MODTOUCH_SINGLE_TAP"},
    {gm::GESTURE_MODTOUCH_DOUBLE_TAP, "GESTURE_MODTOUCH_DOUBLE_TAP"},
    {gm::GESTURE_MODTOUCH_TRIPLE_TAP, "GESTURE_MODTOUCH_TRIPLE_TAP"},
    {gm::GESTURE_AIR_SWIPE_UP, "GESTURE_AIR_SWIPE_UP"},
    {gm::GESTURE_AIR_SWIPE_DOWN, "GESTURE_AIR_SWIPE_DOWN"},
    {gm::GESTURE_AIR_SWIPE_RIGHT, "GESTURE_AIR_SWIPE_RIGHT"},
    {gm::GESTURE_AIR_SWIPE_LEFT, "GESTURE_AIR_SWIPE_LEFT"},
    {gm::GESTURE_AIR_PUSH, "GESTURE_AIR_PUSH"},
    {gm::GESTURE_AIR_PULL, "GESTURE_AIR_PULL"},
    {gm::GESTURE_AIR_SINGLE_TAP, "GESTURE_AIR_SINGLE_TAP"},
    {gm::GESTURE_AIR_DOUBLE_TAP, "GESTURE_AIR_DOUBLE_TAP"},
    {gm::GESTURE_AIR_TRIPLE_TAP, "GESTURE_AIR_TRIPLE_TAP"},
    {gm::GESTURE_AIRTOUCH_SWIPE_UP, "GESTURE_AIRTOUCH_SWIPE_UP"},
    {gm::GESTURE_AIRTOUCH_SWIPE_DOWN, "GESTURE_AIRTOUCH_SWIPE_DOWN"},
    {gm::GESTURE_AIRTOUCH_SWIPE_RIGHT, "GESTURE_AIRTOUCH_SWIPE_RIGHT"},
    {gm::GESTURE_AIRTOUCH_SWIPE_LEFT, "GESTURE_AIRTOUCH_SWIPE_LEFT"},
    {gm::GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP, "GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP"},
    {gm::GESTURE_AIRTOUCH_CURSOR_DOUBLE_TAP, "GESTURE_AIRTOUCH_CURSOR_DOUBLE_TAP"},
    {gm::GESTURE_AIRTOUCH_SINGLE_TAP, "GESTURE_AIRTOUCH_SINGLE_TAP"},
    {gm::GESTURE_AIRTOUCH_DOUBLE_TAP, "GESTURE_AIRTOUCH_DOUBLE_TAP"},
    {gm::GESTURE_AIRTOUCH_TRIPLE_TAP, "GESTURE_AIRTOUCH_TRIPLE_TAP"},
    {gm::GESTURE_MOD_SWIPE_RIGHT, "GESTURE_MOD_SWIPE_RIGHT"},
    {gm::GESTURE_MOD_SWIPE_LEFT, "GESTURE_MOD_SWIPE_LEFT"},
    {gm::GESTURE_MOD_SWIPE_RIGHT_HOLD, "GESTURE_MOD_SWIPE_RIGHT_HOLD"},
    {gm::GESTURE_MOD_SWIPE_LEFT_HOLD, "GESTURE_MOD_SWIPE_LEFT_HOLD"},
    {gm::GESTURE_MOD_SINGLE_TAP, "GESTURE_MOD_SINGLE_TAP"},
    {gm::GESTURE_MOD_SINGLE_TAP_HOLD, "GESTURE_MOD_SINGLE_TAP_HOLD"},
    {gm::GESTURE_MOD_DOUBLE_TAP, "GESTURE_MOD_DOUBLE_TAP"},
    {gm::GESTURE_MOD_DOUBLE_TAP_HOLD, "GESTURE_MOD_DOUBLE_TAP_HOLD"},
    {gm::GESTURE_MOD_THREE_TAP, "GESTURE_MOD_THREE_TAP"},
    {gm::GESTURE_MOD_THREE_TAP_HOLD, "GESTURE_MOD_THREE_TAP_HOLD"},
    {gm::GESTURE_MOD_FOUR_TAP, "GESTURE_MOD_FOUR_TAP"},
    {gm::GESTURE_MOD_FOUR_TAP_HOLD, "GESTURE_MOD_FOUR_TAP_HOLD"},
    {gm::GESTURE_MOD_FIVE_TAP, "GESTURE_MOD_FIVE_TAP"},
    {gm::GESTURE_MOD_FIVE_TAP_HOLD, "GESTURE_MOD_FIVE_TAP_HOLD"},
    {gm::GESTURE_MOD_SIX_TAP, "GESTURE_MOD_SIX_TAP"},
    {gm::GESTURE_MOD_SIX_TAP_HOLD, "GESTURE_MOD_SIX_TAP_HOLD"},
    {gm::GESTURE_MOD_PALM_HOLD, "GESTURE_MOD_PALM_HOLD"},
    {gm::GESTURE_MOD_SEVEN_TAP_HOLD, "GESTURE_MOD_SEVEN_TAP_HOLD"},
}};

QString text(const char* s) {
    // Decodes as UTF-8 and copies the characters, so the resulting string does not depend on the
    // literal it came from.
    return QString::fromUtf8(s);
}

// Supplies the text stored in groupByKey. The names come from shared constants, so callers can
// compare a result of gestureModeGroup with the same constants.
QString groupName(Group g) {
    switch (g) {
    case Group::System:
        return text(GESTURE_GROUP_SYSTEM);
    case Group::Cursor:
        return text(GESTURE_GROUP_CURSOR);
    case Group::Navigation:
        return text(GESTURE_GROUP_NAVIGATION);
    case Group::Touch:
        return text(GESTURE_GROUP_TOUCH);
    case Group::Air:
        return text(GESTURE_GROUP_AIR);
    }
    // Reached only for a value outside the enumerators. Leaving out a default case lets compilers
    // that check enum switches report a forgotten group.
    return QString();
}

// Everything derived from CATALOGUE, built on first use.
struct Tables {
    // The three hashes by code hold no entry for rows whose code is -1. If two rows shared a code,
    // the later one would replace the earlier one here, while both keys would still map to that
    // code in codeByKey.
    QHash<uint8_t, QString> keyByCode;
    QHash<uint8_t, QString> nameByCode;
    QHash<uint8_t, QString> modeByCode;
    // The inverse of keyByCode, filled in the same branch, so the two stay in step as long as
    // codes and keys are unique.
    QHash<QString, uint8_t> codeByKey;
    // Lacks the four Air swipe up and swipe down keys, standard and AirTouch, which have a code
    // and a group but no title.
    QHash<QString, GestureTitle> titles;
    // Has an entry for every catalogue row, with or without a code or title, which makes it the
    // table to ask whether a key exists at all.
    QHash<QString, QString> groupByKey;
    // Holds the same keys as staticNames: the set serves the membership test, the list keeps the
    // catalogue order.
    QSet<QString> fixed;
    // A QHash iterates in no defined order, so these lists are what preserves the order of the
    // catalogue rows. Moving a row changes its place in them.
    QStringList system, cursor, navigation, touch, air, staticNames;

    // Walks the catalogue once and files each row wherever it applies. For example, "actionX1Tap"
    // has a code, a title and the fixed mark, so it reaches all the hashes filled in this loop,
    // the system list and staticNames. "actionEdgeScroll" has code -1, so it skips the code hashes
    // but still gets its title, group, cursor list entry and fixed mark.
    Tables() {
        for (const Entry& e : CATALOGUE) {
            const QString key = text(e.key);
            // Guards the cast as well as the display text, which is null in rows without a code.
            if (e.code >= 0) {
                const auto code = static_cast<uint8_t>(e.code);
                keyByCode.insert(code, key);
                nameByCode.insert(code, text(e.display));
                codeByKey.insert(key, code);
            }
            // Without this test, untitled rows would be stored with empty texts, and gestureTitle
            // could no longer report that no editor page shows them.
            if (e.title)
                titles.insert(key, GestureTitle{text(e.title), text(e.subtitle)});
            groupByKey.insert(key, groupName(e.group));
            // Runs for each row, titled or not, so the lists also contain keys for which
            // gestureTitle returns nothing.
            listFor(e.group).append(key);
            if (e.fixed) {
                fixed.insert(key);
                staticNames.append(key);
            }
        }
        // These four pairs are written out here and not taken from the catalogue, so a change to
        // the Mod swipe rows has to be matched by hand. Other codes, including the Mod tap and
        // hold ones, get no mode name.
        modeByCode = {
            {gm::GESTURE_MOD_SWIPE_RIGHT, QStringLiteral("Navigation")},
            {gm::GESTURE_MOD_SWIPE_LEFT, QStringLiteral("Cursor")},
            {gm::GESTURE_MOD_SWIPE_RIGHT_HOLD, QStringLiteral("Touch")},
            {gm::GESTURE_MOD_SWIPE_LEFT_HOLD, QStringLiteral("Air")},
        };
    }

    // Returns a reference to the member itself, so the constructor's append changes the list in
    // place; returning by value would fill a temporary and lose the key.
    QStringList& listFor(Group g) {
        switch (g) {
        case Group::System:
            return system;
        case Group::Cursor:
            return cursor;
        case Group::Navigation:
            return navigation;
        case Group::Touch:
            return touch;
        case Group::Air:
            // Air leaves the switch to share the final return, which also gives the function a
            // valid reference for a value outside the enumerators.
            break;
        }
        return air;
    }
};

const Tables& tables() {
    // A function-local static is constructed on the first call, and C++ runs that construction
    // once even if several threads arrive together. Being const and never rebuilt, it lets the
    // accessors below hand out references that stay valid until static objects are destroyed at
    // program exit.
    static const Tables t;
    return t;
}

// Shared by the single-entry lookups; the optional's type follows from the hash's mapped type.
// Returning an optional keeps "absent" apart from a stored value: a plain value() lookup in
// codeByKey would give 0 for an unknown key, which could be mistaken for a code.
template <typename Map, typename Key>
auto findIn(const Map& map, const Key& key) -> std::optional<typename Map::mapped_type> {
    // Searches without inserting, so asking for an unknown key leaves the table as it was.
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    // Copies the value out, so the caller's result does not refer into the table.
    return *it;
}

} // namespace

// Covers more codes than the catalogue does, such as GESTURE_NONE and GESTURE_CURSOR_MOVE, which
// have a constant name here but no key from gestureKeyForCode.
const std::array<GestureCodeName, GESTURE_CODE_COUNT>& gestureCodeNames() {
    return CODE_NAMES;
}

// This and the other whole-table accessors return references to the shared tables. Copying a QHash
// or QStringList is cheap in Qt because the data is shared until one copy is modified.
const QHash<uint8_t, QString>& gestureMap() {
    return tables().keyByCode;
}
const QHash<uint8_t, QString>& gestureName() {
    return tables().nameByCode;
}
const QHash<uint8_t, QString>& gestureMode() {
    return tables().modeByCode;
}
const QHash<QString, GestureTitle>& titleMap() {
    return tables().titles;
}

const QStringList& lstSystem() {
    return tables().system;
}
// Follows catalogue order even where the rows are not adjacent: "actionDualTapTT" comes directly
// after "actionDualTapMT", although the Navigation rows stand between them. The six fixed keys
// without a code come last.
const QStringList& lstCursor() {
    return tables().cursor;
}
const QStringList& lstNavigation() {
    return tables().navigation;
}
// The standard touch keys come first and the ModTouch keys after them, seven of each. Both share
// one group text, so only the title's subtitle or the key tells them apart.
const QStringList& lstTouch() {
    return tables().touch;
}
// Includes the four swipe up and swipe down keys that have no title, so code that builds a page
// from this list must handle an empty gestureTitle result.
const QStringList& lstAir() {
    return tables().air;
}
// Spans groups: the System keys come first, then the six Cursor keys without a code. Each of them
// is also in its own group's list, so joining this list with those would produce duplicates.
const QStringList& lstStaticName() {
    return tables().staticNames;
}

std::optional<QString> gestureKeyForCode(uint8_t code) {
    return findIn(tables().keyByCode, code);
}
std::optional<QString> gestureDisplayName(uint8_t code) {
    return findIn(tables().nameByCode, code);
}
// Returns nothing both for an unknown key and for a known one without a code, such as
// "actionTrackpadMove"; gestureModeGroup tells the two cases apart.
std::optional<uint8_t> gestureCodeForKey(const QString& key) {
    return findIn(tables().codeByKey, key);
}
// Has an answer for four codes only, for example "Air" for GESTURE_MOD_SWIPE_LEFT_HOLD. This is a
// different table from the group texts returned by gestureModeGroup, where that gesture's key
// belongs to System.
std::optional<QString> gestureModeName(uint8_t code) {
    return findIn(tables().modeByCode, code);
}
std::optional<GestureTitle> gestureTitle(const QString& key) {
    return findIn(tables().titles, key);
}
std::optional<QString> gestureModeGroup(const QString& key) {
    return findIn(tables().groupByKey, key);
}
// An unknown key gives false, the same as a configurable one, so a false result does not prove
// that the key exists.
bool gestureIsFixed(const QString& key) {
    return tables().fixed.contains(key);
}

} // namespace varek
