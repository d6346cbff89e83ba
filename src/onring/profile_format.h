#pragma once
// The binary profile the ring runs on its own: a 4-byte header
// [version][flags][entry_count][reserved], then entry_count gesture entries
// [gesture_opcode][step_count][payload_length u16 LE] each followed at once
// by its payload of steps.  A step is one opcode byte and a body whose size
// the opcode fixes.  All multi-byte fields little-endian, no padding.
//
// This header holds the format's constants and the name tables shared by the
// compiler and the decoder.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace varek {

inline constexpr uint8_t PROFILE_VERSION_CURRENT = 1;
inline constexpr int PROFILE_HEADER_SIZE = 4;
inline constexpr int PROFILE_ENTRY_HEADER_SIZE = 4;

// Step opcodes.
inline constexpr uint8_t STEP_KEY = 1;        // [mod u8][key u8]
inline constexpr uint8_t STEP_CONSUMER = 2;   // [code u16]
inline constexpr uint8_t STEP_DELAY = 3;      // [ms u16], 0..1000
inline constexpr uint8_t STEP_MOUSE = 4;      // [buttons u8][dx i8][dy i8][wheel i8][reserved 0]
inline constexpr uint8_t STEP_STYLUS = 5;     // as STEP_MOUSE; read only
inline constexpr uint8_t STEP_MOUSE_SNAP = 6; // [target u8]

// The valid step opcodes, 1..6.
inline constexpr uint8_t _PROFILE_STEP_OPCODE_BYTES[] = {STEP_KEY,   STEP_CONSUMER, STEP_DELAY,
                                                         STEP_MOUSE, STEP_STYLUS,   STEP_MOUSE_SNAP};
[[nodiscard]] constexpr bool isProfileStepOpcode(uint8_t b) {
    return b >= STEP_KEY && b <= STEP_MOUSE_SNAP;
}

// Limits every reader applies (the compiler never exceeds them).
inline constexpr int MAX_PROFILE_MACRO_STEPS = 16;
inline constexpr int PROFILE_MAX_PAYLOAD_LENGTH = 200;
inline constexpr int PROFILE_MAX_ENTRIES_WALKED = 200;

// Modifier mask of STEP_KEY (left-hand modifiers).
inline constexpr uint8_t MOD_LCTRL = 1;
inline constexpr uint8_t MOD_LSHIFT = 2;
inline constexpr uint8_t MOD_LALT = 4;
inline constexpr uint8_t MOD_LGUI = 8;

// Bit of a modifier name (case-insensitive, trimmed): ctrl/control, shift,
// alt, meta/win/windows; 0 for any other name.
[[nodiscard]] uint8_t profileModifierBit(const QString& name);

// KEY_CHAR_TO_CODE: the HID keyboard usage of a key name.  Tried as written,
// then capitalised (first letter upper, rest lower), then upper case.
[[nodiscard]] std::optional<uint8_t> profileKeyCodeForName(const QString& name);
// The first name the table lists for a usage, or nothing (code 50 has none).
[[nodiscard]] std::optional<QString> profileKeyNameForCode(uint8_t code);

// ACTION_TO_CONSUMER_CODE: media action name (exact) -> consumer bit.
[[nodiscard]] std::optional<uint16_t> profileConsumerCodeForAction(const QString& action);
// Consumer code -> media action name, or "Unknown" + upper-case hex (>= 2 digits).
[[nodiscard]] QString profileMediaActionForCode(uint16_t code);

// Upper-case hexadecimal of at least two digits ("0A", "64", "400").
[[nodiscard]] QString profileHex2(unsigned value);

} // namespace varek
