/*
 * Keeps the settings document in memory as one JSON object and passes it as a whole to
 * loadSettingsJson and saveSettingsJson, which handle the file format. A load replaces the object,
 * brings old media and mouse labels up to date, and writes back only if that altered something.
 * The edit methods check for name clashes where a profile could be overwritten, change the object,
 * then go through save(), so an edit's result is normally that of the file write. They rely on the
 * document staying a JSON object, since string-key access on an array or a string throws.
 */
#include "store/settings_document.h"

#include "store/resource_path.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "actionrules/media_names.h"
#include "actionrules/mouse_labels.h"

namespace varek {

namespace {

using Json = nlohmann::ordered_json;

std::string k(const QString& s) {
    return s.toStdString();
}

// Normalises the string member `key` of `obj` with `fn`; true if changed.
template <typename Fn> bool normaliseMember(Json& obj, const char* key, Fn fn) {
    // find() gives end() on a value that isn't an object, and get_ref() throws on a type mismatch,
    // so both tests come before the read.
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return false;
    const QString before = QString::fromStdString(it->get_ref<const std::string&>());
    const QString after = fn(before);
    if (after == before)
        return false;
    *it = after.toStdString();
    return true;
}

bool isString(const Json& obj, const char* key, const char* value) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

// Why an edit that would replace another profile was refused.
Result<void> profileExists(const QString& key) {
    return Result<void>::failure(QStringLiteral("A profile named '%1' exists already").arg(key));
}

} // namespace

bool migrateLegacyLabels(Json& doc) {
    if (!doc.is_object())
        return false;
    bool changed = false;
    for (auto& [profileKey, profile] : doc.items()) {
        (void)profileKey;
        if (!profile.is_object())
            continue;
        for (auto& [recordKey, record] : profile.items()) {
            (void)recordKey;
            if (!record.is_object())
                continue;
            if (isString(record, "selected", "radioMediaControls")) {
                // The |= operator runs its right side even when changed is already true; a
                // short-circuiting || would skip the remaining labels after the first hit.
                changed |= normaliseMember(record, "action", migrateMediaActionName);
            } else if (isString(record, "selected", "radioMouse")) {
                changed |= normaliseMember(record, "mouseAction", normalizeMouseActionLabel);
            } else if (isString(record, "selected", "radioMacro")) {
                auto macros = record.find("macros");
                if (macros == record.end() || !macros->is_array())
                    continue;
                for (auto& step : *macros) {
                    if (!step.is_object())
                        continue;
                    if (isString(step, "type", "Media Controls"))
                        changed |= normaliseMember(step, "action", migrateMediaActionName);
                    // A step may carry its label in mouseAction or only in type. With type X, no
                    // mouseAction, and X normalising to Y, the step ends with both members set to
                    // Y; if X comes back unchanged, nothing is added.
                    QString label = jsonString(step, "mouseAction");
                    if (label.isEmpty())
                        label = jsonString(step, "type");
                    if (label.isEmpty())
                        continue;
                    const QString normalised = normalizeMouseActionLabel(label);
                    if (normalised != label) {
                        step["type"] = normalised.toStdString();
                        step["mouseAction"] = normalised.toStdString();
                        changed = true;
                    }
                }
            }
        }
    }
    return changed;
}

SettingsDocument::SettingsDocument() = default;

SettingsDocument::SettingsDocument(const QString& path) : m_path(path) {}

QString SettingsDocument::path() const {
    return m_path.isEmpty() ? getSettingsPath() : m_path;
}

void SettingsDocument::load() {
    // Resolved once, so the read and the write-back use the same file. A missing file gives an
    // empty object, which needs no migration, so loading alone doesn't write one.
    const QString file = path();
    m_doc = loadSettingsJson(file);
    if (migrateLegacyLabels(m_doc))
        (void)saveSettingsJson(m_doc, file); // retried at the next load if it fails
}

Result<void> SettingsDocument::save() {
    return saveSettingsJson(m_doc, path());
}

void SettingsDocument::setJson(Json doc) {
    // A value that isn't an object becomes an empty document, which keeps the key lookups and
    // edits below valid.
    m_doc = doc.is_object() ? std::move(doc) : Json::object();
}

// The pointer leads into m_doc, whose members sit in a contiguous vector: adding or removing a
// top-level key, or loading again, can invalidate it. The value found need not be an object.
Json* SettingsDocument::profile(const QString& key) {
    auto it = m_doc.find(k(key));
    return it == m_doc.end() ? nullptr : &*it;
}

const Json* SettingsDocument::profile(const QString& key) const {
    auto it = m_doc.find(k(key));
    return it == m_doc.end() ? nullptr : &*it;
}

bool SettingsDocument::contains(const QString& key) const {
    return m_doc.contains(k(key));
}

QStringList SettingsDocument::getProfilesFromSettings() const {
    QStringList out;
    for (auto it = m_doc.begin(); it != m_doc.end(); ++it) {
        if (it.key() == RING_SNAPSHOT_KEY || it.key() == DEFAULT_PROFILE_KEY)
            continue;
        out << QString::fromStdString(it.key());
    }
    return out;
}

Result<void> SettingsDocument::deleteProfileAppJson(const QString& key) {
    m_doc.erase(k(key));
    return save();
}

Result<void> SettingsDocument::replaceRecord(const QString& profileKey, const QString& settingKey, const Json& record) {
    // operator[] appends a null for an absent key, and the next test turns that into an object. An
    // existing profile of another type is discarded the same way, because indexing it by
    // settingKey could throw.
    Json& p = m_doc[k(profileKey)];
    if (!p.is_object())
        p = Json::object();
    p[k(settingKey)] = record;
    return save();
}

Result<void> SettingsDocument::setProfile(const QString& key, const Json& value) {
    m_doc[k(key)] = value;
    return save();
}

Result<void> SettingsDocument::addProfile(const QString& key, const Json& value) {
    if (contains(key))
        return profileExists(key);
    m_doc[k(key)] = value;
    return save();
}

Result<void> SettingsDocument::renameProfile(const QString& oldKey, const QString& newKey) {
    if (!contains(oldKey))
        return Result<void>::success();
    // Must precede the clash test, which would otherwise find the profile itself and refuse the
    // unchanged name.
    if (oldKey == newKey)
        return save();
    if (contains(newKey))
        return profileExists(newKey); // would silently drop the other profile
    // Erasing before appending puts the profile last: renaming A to D in A, B, C gives B, C, D.
    Json value = std::move(m_doc[k(oldKey)]);
    m_doc.erase(k(oldKey));
    m_doc[k(newKey)] = std::move(value);
    return save();
}

Result<void> SettingsDocument::duplicateProfile(const QString& sourceKey, const QString& newKey) {
    if (contains(newKey))
        return profileExists(newKey);
    const Json* source = profile(sourceKey);
    // Copied before the insertion below, which may reallocate the member storage and leave source
    // dangling.
    Json copy = source ? *source : Json::object(); // value copy: a deep copy
    m_doc[k(newKey)] = std::move(copy);
    return save();
}

Result<void> SettingsDocument::deleteProfile(const QString& key) {
    if (!contains(key))
        return Result<void>::success();
    m_doc.erase(k(key));
    return save();
}

Result<void> SettingsDocument::replaceRingSnapshot(const Json& profile) {
    m_doc[RING_SNAPSHOT_KEY] = profile;
    return save();
}

} // namespace varek
