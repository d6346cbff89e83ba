#include "actionrules/shortcut_rules.h"

namespace varek {

QStringList _key_sequence_parts(const QString& text) {
    QStringList parts;
    const QStringList raw = text.split(QLatin1Char('+'));
    for (const QString& piece : raw) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts;
}

bool _is_modifier_token(const QString& token) {
    return KEY_MODIFIER_TOKENS.contains(token.trimmed().toLower());
}

bool _is_single_tap_modifier(const QString& token) {
    return KEY_SINGLE_MODIFIER_TAP_ALLOWED.contains(token.trimmed().toLower());
}

KeySequenceCheck _validate_key_sequence_for_normal_shortcut(const QString& text) {
    const QStringList parts = _key_sequence_parts(text);
    if (parts.isEmpty())
        return {false, QString::fromUtf8(KEY_SEQUENCE_EMPTY_MESSAGE)};
    for (const QString& part : parts) {
        if (!_is_modifier_token(part))
            return {true, QString()};
    }
    if (parts.size() == 1 && _is_single_tap_modifier(parts.first()))
        return {true, QString()};
    return {false, QString::fromUtf8(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE)};
}

} // namespace varek
