#pragma once
// The profile decoder: a binary profile image read back from the ring to the
// profile that becomes "Ring Snapshot", and a read-only structure dump for
// diagnosis.  Both are lenient -- they accept images of the ring's firmware
// and of earlier versions of this program, skip what they cannot read and
// never fail on any input.  Every line they print goes through logLine().

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

// Decodes `data` into a new profile.  `previousSnapshot` is the "Ring
// Snapshot" profile held before this readback: a record it holds under the
// same gesture setting key with a non-empty "gestureAlias" passes the alias
// on to the new record.  Returns nothing when the image is too short to hold
// a header (the stored snapshot must then stay as it is); otherwise the new
// profile, possibly empty, which replaces the snapshot whole.
[[nodiscard]] std::optional<nlohmann::ordered_json>
updateSettingsFromProfile(const QByteArray& data,
                          const nlohmann::ordered_json& previousSnapshot = nlohmann::ordered_json::object());

// The closing lines of an update, once the caller has stored the new profile
// and tried to save the settings document.
void reportRingSnapshotSaved(bool saved, qsizetype entries);

// Prints the image's structure; changes nothing.
void printProfileStructure(const QByteArray& data);

// --- module helpers ---------------------------------------------------------
// Length of a mouse step body starting at `start` (payload ends at `end`):
// 0 when fewer than 4 bytes are left (truncated), 4 or 5 otherwise -- 4 when
// exactly 4 are left or when the fifth byte is a step opcode (an older 4-byte
// body followed by the next step), else 5.
[[nodiscard]] int mouseStepBodyLen(const QByteArray& data, int start, int end);

struct SnapTarget {
    int target = 0;   // 0..5 for a known snap; up to 65535 in the legacy form
    int consumed = 0; // body bytes used, 1 or 2
    friend bool operator==(const SnapTarget&, const SnapTarget&) = default;
};
// The target of a snap step whose body starts at `start`: one byte when it
// is the last one or when the byte after it is a step opcode; otherwise the
// 16-bit little-endian form earlier versions wrote.  Nothing when no byte is
// left.
[[nodiscard]] std::optional<SnapTarget> consumeStepMouseSnapPayload(const QByteArray& data, int start, int end);

// Joins a latched press followed directly by a release (both without
// motion) into the matching click.
[[nodiscard]] nlohmann::ordered_json collapseMouseClickPressRelease(const nlohmann::ordered_json& steps);

// The shortcut string of a key step: set modifiers as "Ctrl+", "Shift+",
// "Alt+", "Meta+", then the key's name (or Key<HEX>); code 0 with modifiers
// is a modifier tap.
[[nodiscard]] QString keySequenceFromStep(uint8_t mask, uint8_t code);

} // namespace varek
