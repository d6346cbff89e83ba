/*
 * Answers label, constant-name and default-word lookups by configuration group. Both label
 * functions scan whichever table labelsOf picks, so an unknown group yields an empty result, not
 * an error.
 */
#include "protocol/flags.h"

#include <span>

namespace varek {

namespace {

std::span<const FlagLabel> labelsOf(uint8_t group) {
    switch (group) {
    case VAREK_CFG_GROUP_MODE:
        return MODE_FLAG_LABELS;
    case VAREK_CFG_GROUP_NAV:
        return NAV_FLAG_LABELS;
    case VAREK_CFG_GROUP_TOUCH:
    case VAREK_CFG_GROUP_MODTOUCH:
        return TOUCH_FLAG_LABELS;
    case VAREK_CFG_GROUP_CURSOR:
        return CURSOR_FLAG_LABELS;
    }
    return {};
}

bool singleBit(uint16_t mask) {
    // Subtracting one clears the lowest set bit: 0x0020 & 0x001F is 0 and passes, while the field
    // mask 0x0060 & 0x005F leaves 0x0040 and fails. Zero would pass that test, hence the first
    // check.
    return mask != 0 && (mask & (mask - 1)) == 0;
}

} // namespace

std::optional<QString> flagLabel(uint8_t group, uint16_t mask) {
    for (const FlagLabel& l : labelsOf(group)) {
        // The match is exact: 0x0060 finds its cursor field, 0x0020 alone finds nothing.
        if (l.mask == mask)
            return QString::fromUtf8(l.label);
    }
    return std::nullopt;
}

QStringList flagBitNames(uint8_t group, uint32_t flags) {
    QStringList out;
    for (const FlagLabel& l : labelsOf(group)) {
        if (singleBit(l.mask) && (flags & l.mask))
            out.append(QString::fromLatin1(l.constant));
    }
    return out;
}

std::optional<uint16_t> defaultFlagWord(uint8_t group) {
    switch (group) {
    case VAREK_CFG_GROUP_MODE:
        return DEFAULT_ADVANCED_MODE_FLAGS;
    case VAREK_CFG_GROUP_NAV:
        return DEFAULT_ADVANCED_NAV_FLAGS;
    case VAREK_CFG_GROUP_TOUCH:
        return DEFAULT_ADVANCED_TOUCH_FLAGS;
    case VAREK_CFG_GROUP_MODTOUCH:
        return DEFAULT_ADVANCED_MODTOUCH_FLAGS;
    case VAREK_CFG_GROUP_CURSOR:
        return DEFAULT_ADVANCED_CURSOR_FLAGS;
    }
    return std::nullopt;
}

} // namespace varek
