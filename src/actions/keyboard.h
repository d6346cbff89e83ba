#pragma once
// Keyboard shortcut synthesis: the host key table, runKeyEvent, and the two
// editor helpers that build a shortcut string from the modifier choosers and
// the key recorder and split one back, written over plain values.

#include "actions/hostinput.h"
#include "protocol/result.h"

#include <QString>

#include <functional>
#include <optional>

namespace varek {

using Sleeper = std::function<void(int milliseconds)>;

// Blocks the calling thread for at least `milliseconds` (the default
// sleeper of every executor): a sleep that ends early waits the rest.
void sleepMilliseconds(int milliseconds);

inline constexpr int KEY_SETTLE_PAUSE_MS = 50;

// The named host key for a lower-case name of the table ("ctrl", "pgup",
// "page up", "f5", ...).  Insert and Pause only where `input` offers them
// (with no input given they are always in the table).
[[nodiscard]] std::optional<HostKey> hostKeyForName(const QString& lowerName, const HostInput* input = nullptr);

// Presses the shortcut: modifiers in order, the final key down and up, the
// modifiers up in reverse order, then the settle pause.  Fails when the
// shortcut is invalid or cannot be sent; then nothing stays pressed.
[[nodiscard]] Result<void> runKeyEvent(HostInput& input, const QString& text, const Sleeper& sleep = sleepMilliseconds);

// The shortcut string of the editor controls: chooser texts ("None", "Ctrl",
// "Alt", "Shift", "Win", "Tab") and the recorder's portable text.
[[nodiscard]] QString getNormalCombinedKey(const QString& chooser1, const QString& chooser2,
                                           const QString& recorderText);

// What the editor controls show for a stored shortcut string.
struct CombinedKeyUi {
    QString chooser1 = QStringLiteral("None");
    QString chooser2 = QStringLiteral("None");
    QString recorderKey; // "" when nothing is recorded
    friend bool operator==(const CombinedKeyUi&, const CombinedKeyUi&) = default;
};

// `portableRoundTrip` parses a text as a portable key sequence and prints it
// back (the editor passes QKeySequence's); without it the text is used as
// stored.
using PortableKeyText = std::function<QString(const QString&)>;
[[nodiscard]] CombinedKeyUi loadNormalCombinedKey2UI(const QString& text,
                                                     const PortableKeyText& portableRoundTrip = {});

} // namespace varek
