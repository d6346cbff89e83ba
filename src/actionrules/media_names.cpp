/*
 * Matches names exactly, case included: "Rewind" becomes "Back", while "rewind" matches no entry
 * and comes back unchanged.
 */
#include "actionrules/media_names.h"

namespace varek {

QString migrateMediaActionName(const QString& name) {
    for (const auto& [legacy, current] : LEGACY_MEDIA_ACTION_NAME_MAP) {
        if (name == legacy)
            return current;
    }
    return name;
}

bool isMediaActionName(const QString& name) {
    return MEDIA_ACTION_NAMES.contains(name);
}

} // namespace varek
