/*
 * Wraps a profile as the "settings" member of a JSON object for export, and unwraps and checks
 * such text on import.
 */
#include "store/exchange_file.h"

#include "store/settings_json.h"

namespace varek {

using Json = nlohmann::ordered_json;

QByteArray buildExportJson(const Json& profile) {
    Json doc = Json::object();
    // A null profile becomes {"settings": {}}, which parseImportJson accepts.
    doc["settings"] = profile.is_null() ? Json::object() : profile;
    return dumpSettingsJson(doc);
}

ImportResult parseImportJson(const QByteArray& text) {
    ImportResult r;
    const auto doc = parseJsonText(text);
    if (!doc) {
        r.error = ImportError::NotJson;
        return r;
    }
    if (!doc->is_object()) {
        r.error = ImportError::TopLevelNotObject;
        return r;
    }
    const auto it = doc->find("settings");
    // Missing or null settings aren't an error: the result keeps its defaults.
    if (it == doc->end() || it->is_null())
        return r;
    if (!it->is_object()) {
        r.error = ImportError::SettingsNotObject;
        return r;
    }
    r.settings = *it;
    return r;
}

} // namespace varek
