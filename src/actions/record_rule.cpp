/*
 * Picks a gesture's record by two lookups in order, application then profile, and hands back a
 * pointer into the caller's own JSON.
 */
#include "actions/record_rule.h"

namespace varek {

namespace {
const nlohmann::ordered_json* recordIn(const nlohmann::ordered_json* member, const std::string& settingKey) {
    if (!member || !member->is_object())
        return nullptr;
    auto it = member->find(settingKey);
    if (it == member->end() || it->is_null())
        return nullptr;
    // Nothing is copied: the pointer holds only until the member is changed or destroyed.
    return &*it;
}
} // namespace

const nlohmann::ordered_json* gestureRecord(const nlohmann::ordered_json* profile,
                                            const nlohmann::ordered_json* appMember, const std::string& settingKey) {
    if (const auto* record = recordIn(appMember, settingKey))
        return record;
    return recordIn(profile, settingKey);
}

} // namespace varek
