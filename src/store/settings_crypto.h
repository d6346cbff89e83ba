#pragma once
// The settings file "settings.json": SETTINGS_MAGIC ("VAREK" then 0x01)
// followed by a Fernet token holding the document's JSON text.  A file that
// does not start with the magic is a legacy plain JSON file.
//
// Reading never fails loudly: anything wrong yields an empty object.
// Writing returns false on any failure and replaces the file atomically, so
// an interrupted save leaves the previous file readable.  A save over a file
// that does not read under the current key first keeps a copy of it as
// "<file>.unreadable-<yyyyMMdd-HHmmss>", so profiles written under another key
// (or in a hand-broken plain file) are never destroyed by the save.  A save
// holds the lock file "<file>.lock" from that check to the rename, so saves
// from several processes do not interleave.

#include "protocol/result.h"
#include "store/fernet.h"
#include "store/settings_json.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

inline const QByteArray SETTINGS_MAGIC = QByteArray("VAREK\x01", 6);

// The Fernet for the current key material, derived once per run (per pair)
// and reused.  Nothing when no key material is available.
[[nodiscard]] std::optional<Fernet> settingsFernet();

// Starts finding the key material (creating the per-user key file on the
// first run) and deriving its key on a worker thread, so that the
// program's first load finds it ready instead of spending the 100,000
// rounds on the start-up path.  settingsFernet() takes the result (waiting
// for it if need be) and still checks it against the material of the
// moment.  Call it once, on the thread that loads.
void prewarmSettingsKey();

// Decodes the bytes of a settings file (encrypted or legacy plain).  Nothing
// when they do not hold a JSON object.
[[nodiscard]] std::optional<nlohmann::ordered_json> decodeSettingsBytes(const QByteArray& bytes);
// The bytes of a settings file for `doc`: magic and token.  Empty on failure.
[[nodiscard]] QByteArray encodeSettingsBytes(const nlohmann::ordered_json& doc);

// An empty path means getSettingsPath().
[[nodiscard]] nlohmann::ordered_json loadSettingsJson(const QString& path = QString());
// A failure carries a one-line reason.  A file that is there but cannot be
// read is never replaced: its content cannot be checked or kept, so the save
// fails instead.
[[nodiscard]] Result<void> saveSettingsJson(const nlohmann::ordered_json& document, const QString& path = QString());

// Test hook: when set, the write step of the next saves fails after the
// temporary file has been written but before it replaces the old file.
void setSettingsSaveFaultForTests(bool fail);

} // namespace varek
