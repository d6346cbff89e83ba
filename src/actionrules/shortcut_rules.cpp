/*
 * Splits a shortcut text into parts and judges whether they form a usable shortcut. The token
 * tests trim and lower-case for themselves, so parts keep their original letter case.
 */
#include "actionrules/shortcut_rules.h"

namespace varek {

QStringList keySequenceParts(const QString& text) {
    QStringList parts;
    const QStringList raw = text.split(QLatin1Char('+'));
    for (const QString& piece : raw) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

bool isModifierToken(const QString& token) {
    return KEY_MODIFIER_TOKENS.contains(token.trimmed().toLower());
}

bool isSingleTapModifier(const QString& token) {
    return KEY_SINGLE_MODIFIER_TAP_ALLOWED.contains(token.trimmed().toLower());
}

KeySequenceCheck validateKeySequenceForNormalShortcut(const QString& text) {
    const QStringList parts = keySequenceParts(text);
    if (parts.isEmpty())
        return {false, QString::fromUtf8(KEY_SEQUENCE_EMPTY_MESSAGE)};
    // One non-modifier part settles it: "Ctrl+C" passes at "C".
    for (const QString& part : parts) {
        if (!isModifierToken(part))
            return {true, QString()};
    }
    // Only modifiers are left here. "Alt" passes, while "Ctrl" and "Alt+Win" are refused, the
    // latter for having two parts.
    if (parts.size() == 1 && isSingleTapModifier(parts.first()))
        return {true, QString()};
    return {false, QString::fromUtf8(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE)};
}

} // namespace varek
