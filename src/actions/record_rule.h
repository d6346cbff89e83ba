#pragma once
// Which gesture setting record a gesture runs when an application override
// is in effect.

#include <nlohmann/json.hpp>

#include <string>

namespace varek {

// The record of `settingKey`: the focused application's member wins when it
// holds a record for the gesture (a "Disable This Gesture" record included,
// which then runs nothing); otherwise the selected profile's record.  Either
// member may be null (no application in focus, no such profile); a null
// record counts as none.  Null when neither holds one.
const nlohmann::ordered_json* gestureRecord(const nlohmann::ordered_json* profile,
                                            const nlohmann::ordered_json* appMember, const std::string& settingKey);

} // namespace varek
