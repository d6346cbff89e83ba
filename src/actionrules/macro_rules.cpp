/*
 * Turns loosely typed JSON values and text into 64-bit integers and narrows them to the firmware
 * delay range. Floats go through fromDouble and strings through textToInt, and each clamp overload
 * ends in the long long one, so a huge value has already saturated before it is limited.
 */
#include "actionrules/macro_rules.h"

#include <cmath>
#include <limits>

namespace varek {

namespace {
constexpr long long MAX = std::numeric_limits<long long>::max();
constexpr long long MIN = std::numeric_limits<long long>::min();

long long fromDouble(double v) {
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    // 2^63 is exactly representable; anything at or above it saturates.
    if (v >= 9223372036854775808.0)
        return MAX;
    if (v < -9223372036854775808.0)
        return MIN;
    return static_cast<long long>(v);
}
} // namespace

long long textToInt(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size())
        return 0;
    long long magnitude = 0;
    bool saturated = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // Checked even once saturated, so a long digit run with a trailing letter still gives 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        if (!saturated) {
            // Tested before multiplying because signed overflow is undefined. With magnitude at
            // 922337203685477580, a digit 7 still fits and an 8 saturates.
            if (magnitude > (MAX - digit) / 10)
                saturated = true;
            else
                magnitude = magnitude * 10 + digit;
        }
    }
    if (saturated)
        return negative ? MIN : MAX;
    return negative ? -magnitude : magnitude;
}

long long jsonToInt(const nlohmann::ordered_json& value) {
    if (value.is_number_integer()) {
        // Unsigned values also count as integers, so they are split off first; above MAX they
        // would turn negative.
        if (value.is_number_unsigned()) {
            const auto u = value.get<unsigned long long>();
            return u > static_cast<unsigned long long>(MAX) ? MAX : static_cast<long long>(u);
        }
        return value.get<long long>();
    }
    if (value.is_number_float())
        return fromDouble(value.get<double>());
    if (value.is_string())
        return textToInt(QString::fromStdString(value.get<std::string>()));
    return 0;
}

int clampFirmwareDelayMs(long long value) {
    if (value < FIRMWARE_DELAY_MIN_MS)
        return FIRMWARE_DELAY_MIN_MS;
    if (value > FIRMWARE_DELAY_MAX_MS)
        return FIRMWARE_DELAY_MAX_MS;
    return int(value);
}

int clampFirmwareDelayMs(const nlohmann::ordered_json& value) {
    return clampFirmwareDelayMs(jsonToInt(value));
}

int clampFirmwareDelayMs(const QString& text) {
    return clampFirmwareDelayMs(textToInt(text));
}

} // namespace varek
