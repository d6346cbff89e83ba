#pragma once
// The shortcut string: names joined by "+" ("Ctrl+C", "Meta+D", "Alt",
// "Ctrl+Shift+F5", "PgUp").  Parts are trimmed and empty parts dropped;
// names compare without regard to letter case.  The one validation rule
// below is shared by the editor, the runner and the profile compiler.

#include <QString>
#include <QStringList>

namespace varek {

// Modifier names, lower case.
inline const QStringList KEY_MODIFIER_TOKENS = {
    QStringLiteral("alt"),  QStringLiteral("ctrl"), QStringLiteral("control"), QStringLiteral("shift"),
    QStringLiteral("meta"), QStringLiteral("win"),  QStringLiteral("windows"),
};

// The modifiers that may form a whole shortcut on their own (a tap).
inline const QStringList KEY_SINGLE_MODIFIER_TAP_ALLOWED = {
    QStringLiteral("alt"),
    QStringLiteral("win"),
    QStringLiteral("meta"),
    QStringLiteral("windows"),
};

inline constexpr const char KEY_SEQUENCE_EMPTY_MESSAGE[] = "Please choose a key or shortcut.";
inline constexpr const char KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE[] =
    "Ctrl/Shift or modifier-only combinations usually have no visible effect. "
    "Use them with another key, or use a future Modifier Hold action.";

// The parts of a shortcut string: split on "+", each trimmed, empty parts
// dropped.  A null string counts as "".
[[nodiscard]] QStringList keySequenceParts(const QString& text);

// True if the trimmed, lower-cased token is a modifier name.
[[nodiscard]] bool isModifierToken(const QString& token);

// True if the trimmed, lower-cased token may be tapped on its own.
[[nodiscard]] bool isSingleTapModifier(const QString& token);

struct KeySequenceCheck {
    bool ok = false;
    QString message; // empty when ok

    friend bool operator==(const KeySequenceCheck&, const KeySequenceCheck&) = default;
};

// The shortcut rule: no part at all is refused; a sequence of modifier names
// only is accepted just when it is one single-tap modifier; anything else is
// accepted.
[[nodiscard]] KeySequenceCheck validateKeySequenceForNormalShortcut(const QString& text);

} // namespace varek
