#pragma once
// Preferences of the ring's day-to-day life: automatic connection and the
// low-battery notice.  Kept in the same store as the others (preferences.h).

#include "store/preferences.h"

#include <algorithm>

namespace varek::prefs {

// Connect to the registered ring at start and take a dropped link up again
// (bool, on when absent).
inline constexpr const char* KEY_AUTO_RECONNECT = "AutoReconnect";
// Battery level, in percent, at or below which a desktop notification
// appears; 0 turns the notice off (int, 0 or 5 to 50, 15 when absent).
inline constexpr const char* KEY_BATTERY_NOTICE_THRESHOLD = "BatteryNoticeThreshold";

inline constexpr int DEFAULT_BATTERY_NOTICE_THRESHOLD = 15;
inline constexpr int MIN_BATTERY_NOTICE_THRESHOLD = 5;
inline constexpr int MAX_BATTERY_NOTICE_THRESHOLD = 50;

inline bool autoReconnect() {
    const QVariant v = value(QLatin1String(KEY_AUTO_RECONNECT));
    if (!v.isValid())
        return true;
    // Native formats may give the value back as text.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return text == QLatin1String("true") || text == QLatin1String("1") || v.toBool();
}
inline void setAutoReconnect(bool on) {
    setValue(QLatin1String(KEY_AUTO_RECONNECT), on);
}

// A stored value outside the range is brought into it (below 5 but above
// 0 becomes 5); 0 stays off.
inline int clampBatteryNoticeThreshold(int percent) {
    if (percent <= 0)
        return 0;
    return std::clamp(percent, MIN_BATTERY_NOTICE_THRESHOLD, MAX_BATTERY_NOTICE_THRESHOLD);
}
inline int batteryNoticeThreshold() {
    return clampBatteryNoticeThreshold(
        readInt(QLatin1String(KEY_BATTERY_NOTICE_THRESHOLD), DEFAULT_BATTERY_NOTICE_THRESHOLD));
}
inline void setBatteryNoticeThreshold(int percent) {
    setValue(QLatin1String(KEY_BATTERY_NOTICE_THRESHOLD), clampBatteryNoticeThreshold(percent));
}

} // namespace varek::prefs
