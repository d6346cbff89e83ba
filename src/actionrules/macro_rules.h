#pragma once
// Pure rules of macro steps shared by the macro runner, the macro editor and
// the ring profile compiler.

#include <QString>

#include <nlohmann/json.hpp>

namespace varek {

inline constexpr int FIRMWARE_DELAY_MIN_MS = 0;
inline constexpr int FIRMWARE_DELAY_MAX_MS = 1000;

// A stored value converted to an integer: a number is cut towards zero; a
// text must spell a whole number (optional sign, surrounding white space
// allowed); anything else -- a text with a fraction, a bool, null, an
// object -- is 0.  Values beyond the 64-bit range saturate.
[[nodiscard]] long long jsonToInt(const nlohmann::ordered_json& value);
[[nodiscard]] long long textToInt(const QString& text);

// A delay in milliseconds limited to 0..1000, after the conversion above.
[[nodiscard]] int clampFirmwareDelayMs(long long value);
[[nodiscard]] int clampFirmwareDelayMs(const nlohmann::ordered_json& value);
[[nodiscard]] int clampFirmwareDelayMs(const QString& text);

} // namespace varek
