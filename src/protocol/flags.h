#pragma once
// The ring's five behaviour flag words (configuration groups 1 to 5): which
// modes and gesture families are enabled, and how cursor mode treats edge
// scrolling and the Modstrip.  Each word is an unsigned 16-bit value read
// and written whole by the flag group commands.  Bits not named here are
// never set by the host, and the field operations below keep them.
//
// Pure data and arithmetic: no I/O, no state.

#include "protocol/opcodes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace varek {

// --- group 1: modes -----------------------------------------------------------
inline constexpr uint16_t MODE_FLAG_CURSOR_EN = 0x0001;
inline constexpr uint16_t MODE_FLAG_NAV_EN = 0x0002;
inline constexpr uint16_t MODE_FLAG_TOUCH_EN = 0x0004;
inline constexpr uint16_t MODE_FLAG_AIR_EN = 0x0008;

// --- group 2: navigation-mode gesture families -------------------------------
inline constexpr uint16_t NAV_FLAG_SWIPE_H_EN = 0x0001;
inline constexpr uint16_t NAV_FLAG_SWIPE_V_EN = 0x0002;
inline constexpr uint16_t NAV_FLAG_TAP_EN = 0x0004;
inline constexpr uint16_t NAV_FLAG_PINCH_EN = 0x0008;

// --- groups 3 and 4: touch and ModTouch gesture families ----------------------
inline constexpr uint16_t TOUCH_FLAG_SWIPE_H_EN = 0x0001;
inline constexpr uint16_t TOUCH_FLAG_SWIPE_V_EN = 0x0002;
inline constexpr uint16_t TOUCH_FLAG_TAP_EN = 0x0004;

// --- group 5: cursor-mode behaviour -------------------------------------------
inline constexpr uint16_t CURSOR_FLAG_EDGE_SCROLL_EN = 0x0001;
inline constexpr uint16_t CURSOR_FLAG_EDGEHOLD_BOTTOM_LEFT_EN = 0x0002;
inline constexpr uint16_t CURSOR_FLAG_EDGEHOLD_BOTTOM_RIGHT_EN = 0x0004;
inline constexpr uint16_t CURSOR_FLAG_T2F_TAP_TRACK_TRACK_EN = 0x0008;
inline constexpr uint16_t CURSOR_FLAG_T2F_TAP_MOD_TRACK_EN = 0x0010;
inline constexpr uint16_t CURSOR_FLAG_MODHOLD_MODE_BIT0 = 0x0020;
inline constexpr uint16_t CURSOR_FLAG_MODHOLD_MODE_BIT1 = 0x0040;
inline constexpr uint16_t CURSOR_MODHOLD_MODE_MASK = 0x0060;
inline constexpr uint16_t CURSOR_FLAG_AIRTOUCH_IN_CURSOR_EN = 0x0080;
inline constexpr uint16_t CURSOR_FLAG_EDGE_SCROLL_INVERT_EN = 0x0100;
inline constexpr uint16_t CURSOR_FLAG_EDGE_SCROLL_INVERT = CURSOR_FLAG_EDGE_SCROLL_INVERT_EN;
inline constexpr uint16_t CURSOR_FLAG_MODTRACK_DRAG_EN = 0x0200;
inline constexpr uint16_t CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN = 0x0400;
inline constexpr uint16_t CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN = 0x0800;
inline constexpr uint16_t CURSOR_FLAG_MODTRACK_SPEED_BIT0 = 0x1000;
inline constexpr uint16_t CURSOR_FLAG_MODTRACK_SPEED_BIT1 = 0x2000;
inline constexpr uint16_t CURSOR_MODTRACK_SPEED_MASK = 0x3000;
inline constexpr int CURSOR_MODTRACK_SPEED_SHIFT = 12;

// Values of the long-hold Modstrip field (bits 5-6); two names per value.
inline constexpr int MOD_STRIP_MODE_OFF = 0;
inline constexpr int MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN = 1;
inline constexpr int MOD_STRIP_MODE_LATCH_TAP_RELEASE = 2;
inline constexpr int MOD_STRIP_MODE_LATCH_HOLD_KEEP = 3;
inline constexpr int CURSOR_MODHOLD_NONE = MOD_STRIP_MODE_OFF;
inline constexpr int CURSOR_MODHOLD_SCROLL_LATCH = MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN;
inline constexpr int CURSOR_MODHOLD_LEFT_LATCH = MOD_STRIP_MODE_LATCH_TAP_RELEASE;
inline constexpr int CURSOR_MODHOLD_LEFT_HOLD = MOD_STRIP_MODE_LATCH_HOLD_KEEP;

// Edge-scroll side (bit 10) and style (bit 11) values.
inline constexpr int EDGE_SCROLL_SIDE_RIGHT = 0;
inline constexpr int EDGE_SCROLL_SIDE_LEFT = 1;
inline constexpr int EDGE_SCROLL_STYLE_STEPPED = 0;
inline constexpr int EDGE_SCROLL_STYLE_CONTINUOUS = 1;

inline constexpr int MODTRACK_SPEED_DEFAULT = 2;
inline constexpr int EDGE_SCROLL_SIDE_DEFAULT = 0;
inline constexpr int EDGE_SCROLL_STYLE_DEFAULT = 0;

// --- value labels, indexed by the field value --------------------------------
inline const QStringList MOD_STRIP_MODE_LABELS = {
    QStringLiteral("Off"),
    QStringLiteral("Continuous Scroll & Pan"),
    QStringLiteral("Left Click Hold (Tap to Release)"),
    QStringLiteral("Left Click Hold (Hold to Keep)"),
};
inline const QStringList MODTRACK_SPEED_LABELS = {
    QStringLiteral("0.5× (Precision)"),
    QStringLiteral("1× (Normal)"),
    QStringLiteral("2× (Fast)"),
    QStringLiteral("3× (Faster)"),
};
inline const QStringList EDGE_SCROLL_SIDE_LABELS = {QStringLiteral("Right"), QStringLiteral("Left")};
inline const QStringList EDGE_SCROLL_STYLE_LABELS = {QStringLiteral("Stepped"), QStringLiteral("Continuous")};

// --- labels of the bits and fields, as the settings page shows them ----------
struct FlagLabel {
    uint16_t mask;        // one bit, or the whole field for the two-bit fields
    const char* constant; // the constant's name
    const char* label;    // the control's label
};

inline constexpr std::array<FlagLabel, 4> MODE_FLAG_LABELS = {{
    {MODE_FLAG_CURSOR_EN, "MODE_FLAG_CURSOR_EN", "Cursor"},
    {MODE_FLAG_NAV_EN, "MODE_FLAG_NAV_EN", "Navigation"},
    {MODE_FLAG_TOUCH_EN, "MODE_FLAG_TOUCH_EN", "Touch"},
    {MODE_FLAG_AIR_EN, "MODE_FLAG_AIR_EN", "Air"},
}};
inline constexpr std::array<FlagLabel, 4> NAV_FLAG_LABELS = {{
    {NAV_FLAG_SWIPE_H_EN, "NAV_FLAG_SWIPE_H_EN", "Horizontal Swipe"},
    {NAV_FLAG_SWIPE_V_EN, "NAV_FLAG_SWIPE_V_EN", "Vertical Swipe"},
    {NAV_FLAG_TAP_EN, "NAV_FLAG_TAP_EN", "Tap Gestures"},
    {NAV_FLAG_PINCH_EN, "NAV_FLAG_PINCH_EN", "Pinch Gestures"},
}};
// Shared by the touch (3) and ModTouch (4) groups.
inline constexpr std::array<FlagLabel, 3> TOUCH_FLAG_LABELS = {{
    {TOUCH_FLAG_SWIPE_H_EN, "TOUCH_FLAG_SWIPE_H_EN", "Horizontal Swipe"},
    {TOUCH_FLAG_SWIPE_V_EN, "TOUCH_FLAG_SWIPE_V_EN", "Vertical Swipe"},
    {TOUCH_FLAG_TAP_EN, "TOUCH_FLAG_TAP_EN", "Tap Gestures"},
}};
inline constexpr std::array<FlagLabel, 12> CURSOR_FLAG_LABELS = {{
    {CURSOR_FLAG_EDGE_SCROLL_EN, "CURSOR_FLAG_EDGE_SCROLL_EN", "Edge Scroll"},
    {CURSOR_FLAG_EDGEHOLD_BOTTOM_LEFT_EN, "CURSOR_FLAG_EDGEHOLD_BOTTOM_LEFT_EN", "Bottom-Left Button"},
    {CURSOR_FLAG_EDGEHOLD_BOTTOM_RIGHT_EN, "CURSOR_FLAG_EDGEHOLD_BOTTOM_RIGHT_EN", "Bottom-Right Button"},
    {CURSOR_FLAG_T2F_TAP_TRACK_TRACK_EN, "CURSOR_FLAG_T2F_TAP_TRACK_TRACK_EN", "Dual Tap Track + Track"},
    {CURSOR_FLAG_T2F_TAP_MOD_TRACK_EN, "CURSOR_FLAG_T2F_TAP_MOD_TRACK_EN", "Dual Tap Track + Mod"},
    {CURSOR_MODHOLD_MODE_MASK, "CURSOR_MODHOLD_MODE_MASK", "Long Hold Modstrip"},
    {CURSOR_FLAG_AIRTOUCH_IN_CURSOR_EN, "CURSOR_FLAG_AIRTOUCH_IN_CURSOR_EN", "Air Tap(s)"},
    {CURSOR_FLAG_EDGE_SCROLL_INVERT_EN, "CURSOR_FLAG_EDGE_SCROLL_INVERT_EN", "Invert"},
    {CURSOR_FLAG_MODTRACK_DRAG_EN, "CURSOR_FLAG_MODTRACK_DRAG_EN", "Modstrip + Trackpad"},
    {CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN, "CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN", "Side"},
    {CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN, "CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN", "Style"},
    {CURSOR_MODTRACK_SPEED_MASK, "CURSOR_MODTRACK_SPEED_MASK", "Trackpad + Mod Speed"},
}};

// The label of a bit or field mask of a group (1..5), or nothing.
std::optional<QString> flagLabel(uint8_t group, uint16_t mask);
// The constant names of the named bits set in a word of a group (1..5), in
// bit order; the two-bit fields are not listed.  For diagnostics.
QStringList flagBitNames(uint8_t group, uint32_t flags);

// --- factory defaults -----------------------------------------------------------
inline constexpr uint16_t DEFAULT_ADVANCED_MODE_FLAGS = 0x000F;
inline constexpr uint16_t DEFAULT_ADVANCED_NAV_FLAGS = 0x000F;
inline constexpr uint16_t DEFAULT_ADVANCED_TOUCH_FLAGS = 0x0007;
inline constexpr uint16_t DEFAULT_ADVANCED_MODTOUCH_FLAGS = DEFAULT_ADVANCED_TOUCH_FLAGS;
inline constexpr uint16_t DEFAULT_ADVANCED_CURSOR_FLAGS = 0x22BF;
inline constexpr int DEFAULT_ADVANCED_EDGE_SCROLL_STEP = 32;

// The factory default word of a group (1..5), or nothing for other ids.
std::optional<uint16_t> defaultFlagWord(uint8_t group);

// --- field operations of the cursor word ----------------------------------------
// Each returns the word with only the named field changed.  The word itself
// is not masked to 16 bits: callers keep it there, and the flag group write
// cuts it when packing.
constexpr int cursorFlagsGetModholdMode(uint32_t flags) {
    return int((flags >> 5) & 3u);
}
constexpr uint32_t cursorFlagsSetModholdMode(uint32_t flags, int mode) {
    uint32_t out = flags & ~uint32_t(CURSOR_MODHOLD_MODE_MASK);
    if (mode & 1)
        out |= CURSOR_FLAG_MODHOLD_MODE_BIT0;
    if (mode & 2)
        out |= CURSOR_FLAG_MODHOLD_MODE_BIT1;
    return out;
}

constexpr int cursorFlagsGetEdgeScrollSide(uint32_t flags) {
    return (flags & CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN) ? EDGE_SCROLL_SIDE_LEFT : EDGE_SCROLL_SIDE_RIGHT;
}
constexpr uint32_t cursorFlagsSetEdgeScrollSide(uint32_t flags, int side) {
    return side == EDGE_SCROLL_SIDE_LEFT ? (flags | CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN)
                                         : (flags & ~uint32_t(CURSOR_FLAG_EDGE_SCROLL_SIDE_LEFT_EN));
}

constexpr int cursorFlagsGetEdgeScrollStyle(uint32_t flags) {
    return (flags & CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN) ? EDGE_SCROLL_STYLE_CONTINUOUS
                                                                 : EDGE_SCROLL_STYLE_STEPPED;
}
constexpr uint32_t cursorFlagsSetEdgeScrollStyle(uint32_t flags, int style) {
    return style == EDGE_SCROLL_STYLE_CONTINUOUS ? (flags | CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN)
                                                 : (flags & ~uint32_t(CURSOR_FLAG_EDGE_SCROLL_STYLE_CONTINUOUS_EN));
}

constexpr int cursorFlagsGetModtrackSpeed(uint32_t flags) {
    return int((flags & CURSOR_MODTRACK_SPEED_MASK) >> CURSOR_MODTRACK_SPEED_SHIFT);
}
constexpr uint32_t cursorFlagsSetModtrackSpeed(uint32_t flags, int speed) {
    return (flags & ~uint32_t(CURSOR_MODTRACK_SPEED_MASK)) | ((uint32_t(speed) & 3u) << CURSOR_MODTRACK_SPEED_SHIFT);
}

} // namespace varek
