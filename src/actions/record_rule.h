#pragma once
// Which gesture setting record a gesture runs when an application override
// is in effect.

#include <nlohmann/json.hpp>

#include <string>

namespace varek {

// The record of `settingKey` in `member` (a profile or an application's
// member, may be null), or null; a null record counts as none.
inline const nlohmann::ordered_json* recordIn(const nlohmann::ordered_json* member, const std::string& settingKey) {
    if (!member || !member->is_object())
        return nullptr;
    auto it = member->find(settingKey);
    if (it == member->end() || it->is_null())
        return nullptr;
    return &*it;
}

// The record of `settingKey`: the focused application's member wins when it
// holds a record for the gesture (a "Disable This Gesture" record included,
// which then runs nothing); otherwise the selected profile's record.  Either
// member may be null (no application in focus, no such profile).  Null when
// neither holds one.
inline const nlohmann::ordered_json* gestureRecord(const nlohmann::ordered_json* profile,
                                                   const nlohmann::ordered_json* appMember,
                                                   const std::string& settingKey) {
    if (const auto* record = recordIn(appMember, settingKey))
        return record;
    return recordIn(profile, settingKey);
}

} // namespace varek
