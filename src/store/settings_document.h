#pragma once
// The settings document: an insertion-ordered JSON object of profiles, each
// an object from gesture setting key to gesture setting record.  Every
// change below is followed by a save of the whole document; the in-memory
// document keeps the change even when that save fails.

#include "protocol/result.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace varek {

inline constexpr const char* RING_SNAPSHOT_KEY = "Ring Snapshot";
inline constexpr const char* DEFAULT_PROFILE_KEY = "Default";

// Rewrites legacy media and mouse labels of `doc` in place.  Returns true
// when anything changed.  Values of unexpected type are left alone.
bool migrateLegacyLabels(nlohmann::ordered_json& doc);

class SettingsDocument {
public:
    // Uses getSettingsPath() at each load and save.
    SettingsDocument();
    // Uses the given file.
    explicit SettingsDocument(const QString& path);

    // The file this document reads and writes now.
    QString path() const;

    // Replaces the document with the file's content (an empty object on any
    // failure), then runs the legacy label migration; saves at once only
    // when the migration changed something (a failed save is ignored).
    void load();
    // Writes the whole document.  True on success.
    [[nodiscard]] Result<void> save();

    const nlohmann::ordered_json& json() const { return m_doc; }
    // Direct access for in-memory edits (not saved by itself).
    nlohmann::ordered_json& json() { return m_doc; }
    // Replaces the whole document in memory (not saved).
    void setJson(nlohmann::ordered_json doc);

    // The profile stored under `key`, or nullptr when absent.
    nlohmann::ordered_json* profile(const QString& key);
    const nlohmann::ordered_json* profile(const QString& key) const;
    bool contains(const QString& key) const;

    // Top-level keys in order, without exactly "Ring Snapshot" and "Default".
    QStringList getProfilesFromSettings() const;

    // The edits below give the save's outcome, or why nothing was saved.
    // The failure's text is for logs and tests: the windows show texts of
    // their own.

    // Removes `key` if present, then saves whether or not anything was
    // removed.  Returns the save's result.
    Result<void> deleteProfileAppJson(const QString& key);

    // Replaces one record of profile `profileKey` (keeps its place, or
    // appends it); the profile is created at the end if absent.
    Result<void> replaceRecord(const QString& profileKey, const QString& settingKey,
                               const nlohmann::ordered_json& record);
    // Sets the whole value of `key`: in place when it exists, else at the end.
    Result<void> setProfile(const QString& key, const nlohmann::ordered_json& value);
    // Appends `key` with `value`.  Refuses (a failure, nothing saved) when
    // the key exists already.
    Result<void> addProfile(const QString& key, const nlohmann::ordered_json& value);
    // Moves the value of `oldKey` to `newKey` at the end of the document.
    // The same name just saves.  Refuses (a failure, nothing changed) when
    // `newKey` names another existing member; renaming an absent key is
    // not a document change and succeeds without saving.
    Result<void> renameProfile(const QString& oldKey, const QString& newKey);
    // Appends a deep copy of `sourceKey` (an empty profile when absent)
    // under `newKey`.  Refuses when `newKey` exists.
    Result<void> duplicateProfile(const QString& sourceKey, const QString& newKey);
    // Removes `key`.  Absent: nothing to do, a success without saving.
    Result<void> deleteProfile(const QString& key);
    // Replaces the whole "Ring Snapshot" profile.
    Result<void> replaceRingSnapshot(const nlohmann::ordered_json& profile);

private:
    QString m_path; // empty: getSettingsPath()
    nlohmann::ordered_json m_doc = nlohmann::ordered_json::object();
};

} // namespace varek
