#pragma once
// The gesture catalogue: the one-byte gesture codes the ring reports, the
// gesture setting keys that name each configurable gesture slot (they are
// also the record keys of a profile and the object names of the gesture
// menu buttons), the display names shown as "last gesture", the editor's
// titles and subtitles, the mode group of every key and the keys whose
// behaviour is fixed on the ring.
//
// All tables are built once on first use and never change afterwards; every
// lookup is a single hash lookup.

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace varek {

// Every gesture code the ring knows, grouped under one name.  The same
// constants are also available directly in namespace varek.
namespace gm {
inline constexpr uint8_t GESTURE_NONE = 0;
inline constexpr uint8_t GESTURE_CURSOR_PRESS = 1;
inline constexpr uint8_t GESTURE_CURSOR_RELEASE = 2;
inline constexpr uint8_t GESTURE_CURSOR_MOVE = 3;
inline constexpr uint8_t GESTURE_CURSOR_SCROLL = 4;
inline constexpr uint8_t GESTURE_CURSOR_PAN = 5;
inline constexpr uint8_t GESTURE_CURSOR_BL_LONGHOLD = 6;
inline constexpr uint8_t GESTURE_CURSOR_BR_LONGHOLD = 7;
inline constexpr uint8_t GESTURE_CURSOR_BL_DOUBLETAP = 8;
inline constexpr uint8_t GESTURE_CURSOR_BR_DOUBLETAP = 9;
inline constexpr uint8_t GESTURE_CURSOR_DUAL_MOD_TRACK = 10;
inline constexpr uint8_t GESTURE_CURSOR_SWIPE_UP = 11;
inline constexpr uint8_t GESTURE_CURSOR_SWIPE_DOWN = 12;
inline constexpr uint8_t GESTURE_CURSOR_SWIPE_RIGHT = 13;
inline constexpr uint8_t GESTURE_CURSOR_SWIPE_LEFT = 14;
inline constexpr uint8_t GESTURE_CURSOR_PINCH_IN = 15;
inline constexpr uint8_t GESTURE_CURSOR_PINCH_OUT = 16;
inline constexpr uint8_t GESTURE_CURSOR_SINGLE_TAP = 17;
inline constexpr uint8_t GESTURE_CURSOR_DOUBLE_TAP = 18;
inline constexpr uint8_t GESTURE_CURSOR_TRIPLE_TAP = 19;
inline constexpr uint8_t GESTURE_CURSOR_DUAL_TRACK_TRACK = 20;
inline constexpr uint8_t GESTURE_TOUCH_SWIPE_UP = 21;
inline constexpr uint8_t GESTURE_TOUCH_SWIPE_DOWN = 22;
inline constexpr uint8_t GESTURE_TOUCH_SWIPE_RIGHT = 23;
inline constexpr uint8_t GESTURE_TOUCH_SWIPE_LEFT = 24;
inline constexpr uint8_t GESTURE_TOUCH_SINGLE_TAP = 25;
inline constexpr uint8_t GESTURE_TOUCH_DOUBLE_TAP = 26;
inline constexpr uint8_t GESTURE_TOUCH_TRIPLE_TAP = 27;
inline constexpr uint8_t GESTURE_MODTOUCH_SWIPE_UP = 31;
inline constexpr uint8_t GESTURE_MODTOUCH_SWIPE_DOWN = 32;
inline constexpr uint8_t GESTURE_MODTOUCH_SWIPE_RIGHT = 33;
inline constexpr uint8_t GESTURE_MODTOUCH_SWIPE_LEFT = 34;
inline constexpr uint8_t GESTURE_MODTOUCH_SINGLE_TAP = 35;
inline constexpr uint8_t GESTURE_MODTOUCH_DOUBLE_TAP = 36;
inline constexpr uint8_t GESTURE_MODTOUCH_TRIPLE_TAP = 37;
inline constexpr uint8_t GESTURE_AIR_SWIPE_UP = 41;
inline constexpr uint8_t GESTURE_AIR_SWIPE_DOWN = 42;
inline constexpr uint8_t GESTURE_AIR_SWIPE_RIGHT = 43;
inline constexpr uint8_t GESTURE_AIR_SWIPE_LEFT = 44;
inline constexpr uint8_t GESTURE_AIR_PUSH = 45;
inline constexpr uint8_t GESTURE_AIR_PULL = 46;
inline constexpr uint8_t GESTURE_AIR_SINGLE_TAP = 47;
inline constexpr uint8_t GESTURE_AIR_DOUBLE_TAP = 48;
inline constexpr uint8_t GESTURE_AIR_TRIPLE_TAP = 49;
inline constexpr uint8_t GESTURE_AIRTOUCH_SWIPE_UP = 51;
inline constexpr uint8_t GESTURE_AIRTOUCH_SWIPE_DOWN = 52;
inline constexpr uint8_t GESTURE_AIRTOUCH_SWIPE_RIGHT = 53;
inline constexpr uint8_t GESTURE_AIRTOUCH_SWIPE_LEFT = 54;
inline constexpr uint8_t GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP = 55;
inline constexpr uint8_t GESTURE_AIRTOUCH_CURSOR_DOUBLE_TAP = 56;
inline constexpr uint8_t GESTURE_AIRTOUCH_SINGLE_TAP = 57;
inline constexpr uint8_t GESTURE_AIRTOUCH_DOUBLE_TAP = 58;
inline constexpr uint8_t GESTURE_AIRTOUCH_TRIPLE_TAP = 59;
inline constexpr uint8_t GESTURE_MOD_SWIPE_RIGHT = 61;
inline constexpr uint8_t GESTURE_MOD_SWIPE_LEFT = 62;
inline constexpr uint8_t GESTURE_MOD_SWIPE_RIGHT_HOLD = 63;
inline constexpr uint8_t GESTURE_MOD_SWIPE_LEFT_HOLD = 64;
inline constexpr uint8_t GESTURE_MOD_SINGLE_TAP = 65;
inline constexpr uint8_t GESTURE_MOD_SINGLE_TAP_HOLD = 66;
inline constexpr uint8_t GESTURE_MOD_DOUBLE_TAP = 67;
inline constexpr uint8_t GESTURE_MOD_DOUBLE_TAP_HOLD = 68;
inline constexpr uint8_t GESTURE_MOD_THREE_TAP = 69;
inline constexpr uint8_t GESTURE_MOD_THREE_TAP_HOLD = 70;
inline constexpr uint8_t GESTURE_MOD_FOUR_TAP = 71;
inline constexpr uint8_t GESTURE_MOD_FOUR_TAP_HOLD = 72;
inline constexpr uint8_t GESTURE_MOD_FIVE_TAP = 73;
inline constexpr uint8_t GESTURE_MOD_FIVE_TAP_HOLD = 74;
inline constexpr uint8_t GESTURE_MOD_SIX_TAP = 75;
inline constexpr uint8_t GESTURE_MOD_SIX_TAP_HOLD = 76;
inline constexpr uint8_t GESTURE_MOD_PALM_HOLD = 77;
inline constexpr uint8_t GESTURE_MOD_SEVEN_TAP_HOLD = 78;
} // namespace gm

using gm::GESTURE_AIR_DOUBLE_TAP;
using gm::GESTURE_AIR_PULL;
using gm::GESTURE_AIR_PUSH;
using gm::GESTURE_AIR_SINGLE_TAP;
using gm::GESTURE_AIR_SWIPE_DOWN;
using gm::GESTURE_AIR_SWIPE_LEFT;
using gm::GESTURE_AIR_SWIPE_RIGHT;
using gm::GESTURE_AIR_SWIPE_UP;
using gm::GESTURE_AIR_TRIPLE_TAP;
using gm::GESTURE_AIRTOUCH_CURSOR_DOUBLE_TAP;
using gm::GESTURE_AIRTOUCH_CURSOR_SINGLE_TAP;
using gm::GESTURE_AIRTOUCH_DOUBLE_TAP;
using gm::GESTURE_AIRTOUCH_SINGLE_TAP;
using gm::GESTURE_AIRTOUCH_SWIPE_DOWN;
using gm::GESTURE_AIRTOUCH_SWIPE_LEFT;
using gm::GESTURE_AIRTOUCH_SWIPE_RIGHT;
using gm::GESTURE_AIRTOUCH_SWIPE_UP;
using gm::GESTURE_AIRTOUCH_TRIPLE_TAP;
using gm::GESTURE_CURSOR_BL_DOUBLETAP;
using gm::GESTURE_CURSOR_BL_LONGHOLD;
using gm::GESTURE_CURSOR_BR_DOUBLETAP;
using gm::GESTURE_CURSOR_BR_LONGHOLD;
using gm::GESTURE_CURSOR_DOUBLE_TAP;
using gm::GESTURE_CURSOR_DUAL_MOD_TRACK;
using gm::GESTURE_CURSOR_DUAL_TRACK_TRACK;
using gm::GESTURE_CURSOR_MOVE;
using gm::GESTURE_CURSOR_PAN;
using gm::GESTURE_CURSOR_PINCH_IN;
using gm::GESTURE_CURSOR_PINCH_OUT;
using gm::GESTURE_CURSOR_PRESS;
using gm::GESTURE_CURSOR_RELEASE;
using gm::GESTURE_CURSOR_SCROLL;
using gm::GESTURE_CURSOR_SINGLE_TAP;
using gm::GESTURE_CURSOR_SWIPE_DOWN;
using gm::GESTURE_CURSOR_SWIPE_LEFT;
using gm::GESTURE_CURSOR_SWIPE_RIGHT;
using gm::GESTURE_CURSOR_SWIPE_UP;
using gm::GESTURE_CURSOR_TRIPLE_TAP;
using gm::GESTURE_MOD_DOUBLE_TAP;
using gm::GESTURE_MOD_DOUBLE_TAP_HOLD;
using gm::GESTURE_MOD_FIVE_TAP;
using gm::GESTURE_MOD_FIVE_TAP_HOLD;
using gm::GESTURE_MOD_FOUR_TAP;
using gm::GESTURE_MOD_FOUR_TAP_HOLD;
using gm::GESTURE_MOD_PALM_HOLD;
using gm::GESTURE_MOD_SEVEN_TAP_HOLD;
using gm::GESTURE_MOD_SINGLE_TAP;
using gm::GESTURE_MOD_SINGLE_TAP_HOLD;
using gm::GESTURE_MOD_SIX_TAP;
using gm::GESTURE_MOD_SIX_TAP_HOLD;
using gm::GESTURE_MOD_SWIPE_LEFT;
using gm::GESTURE_MOD_SWIPE_LEFT_HOLD;
using gm::GESTURE_MOD_SWIPE_RIGHT;
using gm::GESTURE_MOD_SWIPE_RIGHT_HOLD;
using gm::GESTURE_MOD_THREE_TAP;
using gm::GESTURE_MOD_THREE_TAP_HOLD;
using gm::GESTURE_MODTOUCH_DOUBLE_TAP;
using gm::GESTURE_MODTOUCH_SINGLE_TAP;
using gm::GESTURE_MODTOUCH_SWIPE_DOWN;
using gm::GESTURE_MODTOUCH_SWIPE_LEFT;
using gm::GESTURE_MODTOUCH_SWIPE_RIGHT;
using gm::GESTURE_MODTOUCH_SWIPE_UP;
using gm::GESTURE_MODTOUCH_TRIPLE_TAP;
using gm::GESTURE_NONE;
using gm::GESTURE_TOUCH_DOUBLE_TAP;
using gm::GESTURE_TOUCH_SINGLE_TAP;
using gm::GESTURE_TOUCH_SWIPE_DOWN;
using gm::GESTURE_TOUCH_SWIPE_LEFT;
using gm::GESTURE_TOUCH_SWIPE_RIGHT;
using gm::GESTURE_TOUCH_SWIPE_UP;
using gm::GESTURE_TOUCH_TRIPLE_TAP;

// Number of named gesture code constants.
inline constexpr int GESTURE_CODE_COUNT = 71;

// A gesture code constant together with its name, for tools and diagnostics.
struct GestureCodeName {
    uint8_t code;
    const char* name;
};
// All named gesture codes, in ascending code order.
const std::array<GestureCodeName, GESTURE_CODE_COUNT>& gestureCodeNames();

// Gesture code -> gesture setting key (55 codes).
const QHash<uint8_t, QString>& gestureMap();
// Gesture code -> display name, "<Mode> > <Gesture>" (the same 55 codes).
const QHash<uint8_t, QString>& gestureName();
// Mode-switch gesture code -> mode name (61..64).
const QHash<uint8_t, QString>& gestureMode();

// The editor's title (may contain '\n') and subtitle (plain or rich text).
struct GestureTitle {
    QString title;
    QString subtitle;

    friend bool operator==(const GestureTitle&, const GestureTitle&) = default;
};
// Gesture setting key -> editor title and subtitle (57 keys).
const QHash<QString, GestureTitle>& titleMap();

// The gesture setting keys of each mode group.  Used for membership tests;
// their order carries no meaning.  Every key is in exactly one of the five.
const QStringList& lstSystem();
const QStringList& lstCursor();
const QStringList& lstNavigation();
const QStringList& lstTouch();
const QStringList& lstAir();
// The keys whose behaviour is fixed; the editor only describes them.
const QStringList& lstStaticName();

// Names of the mode groups as gestureModeGroup() returns them.
inline constexpr const char* GESTURE_GROUP_SYSTEM = "System";
inline constexpr const char* GESTURE_GROUP_CURSOR = "Cursor";
inline constexpr const char* GESTURE_GROUP_NAVIGATION = "Navigation";
inline constexpr const char* GESTURE_GROUP_TOUCH = "Touch";
inline constexpr const char* GESTURE_GROUP_AIR = "Air";

// Lookups.  Each gives nothing when the catalogue has no such entry.
std::optional<QString> gestureKeyForCode(uint8_t code);
std::optional<QString> gestureDisplayName(uint8_t code);
// Inverse of gestureMap(); nothing for the six keys the ring never reports.
std::optional<uint8_t> gestureCodeForKey(const QString& key);
std::optional<QString> gestureModeName(uint8_t code);
// Nothing for unknown keys and for the four Air keys without an editor page.
std::optional<GestureTitle> gestureTitle(const QString& key);
// "System", "Cursor", "Navigation", "Touch" or "Air".
std::optional<QString> gestureModeGroup(const QString& key);
bool gestureIsFixed(const QString& key);

} // namespace varek
