#pragma once
// The plain-JSON exchange file used to export and import one profile:
// a top-level object with the single member "settings" holding the profile.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

// The export text of `profile` (an empty object when null), with the
// settings-file JSON writing rules.  Line breaks are "\n"; callers writing
// in text mode get the platform's form.
[[nodiscard]] QByteArray buildExportJson(const nlohmann::ordered_json& profile);

enum class ImportError {
    None,
    NotJson,           // not valid JSON text (encrypted settings files included)
    TopLevelNotObject, // valid JSON but not an object
    SettingsNotObject, // "settings" present, not null, and not an object
};

struct ImportResult {
    ImportError error = ImportError::None;
    // The profile to store; nothing when "settings" is absent or null (the
    // selected profile then stays as it was).
    std::optional<nlohmann::ordered_json> settings;
    bool ok() const { return error == ImportError::None; }
};

[[nodiscard]] ImportResult parseImportJson(const QByteArray& text);

} // namespace varek
