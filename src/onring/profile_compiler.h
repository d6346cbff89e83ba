#pragma once
// The profile compiler: one profile of the settings document (an object from
// gesture setting key to gesture setting record) to the binary profile image
// the ring stores (layout in onring/profile_format.h).  Pure: it reads the
// profile, never changes it, and reports every record or step it leaves out
// with one warning line through logLine().

#include "onring/profile_format.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

// The image, or an empty byte string when no record yields an entry.
[[nodiscard]] QByteArray jsonToBinaryProfile(const nlohmann::ordered_json& profile);

// Module helpers, shared with the decoder and the editor.
[[nodiscard]] int clampInt8(long long value);
// Appends one STEP_MOUSE: buttons cut to 8 bits, dx/dy/wheel clamped to
// -128..127, then the reserved 0.
void appendProfileStepMouse(QByteArray& payload, long long buttons, long long dx, long long dy, long long wheel);
// Appends the steps of a mouse action label and returns how many it
// appended (1 or 2): a snap label gives one STEP_MOUSE_SNAP, any other label
// its STEP_MOUSE steps.  x and y count for "Mouse Move" only.
int appendProfileMouseActionSteps(QByteArray& payload, const QString& label, long long x, long long y);
// The 2-byte snap step [06][target & 0xFF].
[[nodiscard]] QByteArray packStepMouseSnap(long long target);

// Encodes one shortcut string as a 3-byte STEP_KEY, or nothing (after a
// warning line) when it is refused or names a key the ring has no code for.
[[nodiscard]] std::optional<QByteArray> encodeKeySequenceStep(const QString& keySequence);

} // namespace varek
