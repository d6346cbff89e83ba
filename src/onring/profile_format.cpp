/*
 * Translates between the names used in settings and the codes stored in a profile image, for
 * modifiers, keys and media actions. Keys use two hash tables built on first use, while media
 * actions use one short list searched in both directions. Several names may share a code, and the
 * first one listed is the name given back, so the order of names is part of the behaviour. Lookups
 * change nothing and report a miss through an empty optional, a 0 bit or an "Unknown" text.
 */
#include "onring/profile_format.h"

#include <QHash>

#include <utility>
#include <vector>

namespace varek {

namespace {

// byName takes any accepted spelling to its code; firstName takes a code to the single spelling
// used for display.
struct KeyTables {
    QHash<QString, uint8_t> byName;
    QHash<uint8_t, QString> firstName;
};

const KeyTables& keyTables() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const KeyTables tables = [] {
        KeyTables t;
        auto add = [&t](uint8_t code, std::initializer_list<const char*> names) {
            for (const char* n : names) {
                const QString name = QString::fromUtf8(n);
                t.byName.insert(name, code);
                // Keeps the first name: "Enter" and "Return" both encode to 40, but 40 reads back
                // as "Enter".
                if (!t.firstName.contains(code))
                    t.firstName.insert(code, name);
            }
        };
        // A to Z take the codes 4 to 29.
        for (int i = 0; i < 26; ++i) {
            const QString letter(QChar(char16_t(u'A' + i)));
            t.byName.insert(letter, uint8_t(4 + i));
            t.firstName.insert(uint8_t(4 + i), letter);
        }
        // 1 to 9 take the codes 30 to 38; 0 comes after 9 in this numbering, so it is added
        // separately as 39.
        for (int i = 1; i <= 9; ++i) {
            const QString digit = QString::number(i);
            t.byName.insert(digit, uint8_t(29 + i));
            t.firstName.insert(uint8_t(29 + i), digit);
        }
        add(39, {"0"});
        add(40, {"Enter", "Return"});
        add(41, {"Escape", "Esc"});
        add(42, {"Backspace"});
        add(43, {"Tab"});
        add(44, {"Space", " "});
        add(45, {"-"});
        add(46, {"="});
        add(47, {"["});
        add(48, {"]"});
        add(49, {"\\", "|"});
        add(51, {";"});
        add(52, {"'", "\""});
        add(53, {"`", "~"});
        add(54, {","});
        add(55, {"."});
        add(56, {"/", "?"});
        add(57, {"Caps Lock", "CapsLock"});
        // F1 is 57 + 1 = 58 and F12 is 69, directly before Print Screen at 70.
        for (int i = 1; i <= 12; ++i) {
            const QString f = QStringLiteral("F%1").arg(i);
            t.byName.insert(f, uint8_t(57 + i));
            t.firstName.insert(uint8_t(57 + i), f);
        }
        add(70, {"Print Screen", "PrintScreen", "PrtSc"});
        add(71, {"Scroll Lock", "ScrollLock"});
        add(72, {"Pause", "Break"});
        add(73, {"Insert", "Ins"});
        add(74, {"Home"});
        add(75, {"Page Up", "PageUp", "PgUp"});
        add(76, {"Delete", "Del"});
        add(77, {"End"});
        add(78, {"Page Down", "PageDown", "PgDown"});
        add(79, {"Right", "Right Arrow", "RightArrow"});
        add(80, {"Left", "Left Arrow", "LeftArrow"});
        add(81, {"Down", "Down Arrow", "DownArrow"});
        add(82, {"Up", "Up Arrow", "UpArrow"});
        add(83, {"Num Lock", "NumLock"});
        return t;
    }();
    return tables;
}

const std::vector<std::pair<QString, uint16_t>>& consumerTable() {
    // Put a new alias after the name that should be shown: 128 reads back as "Back" because that
    // stands before "BACK" and "Rewind".
    static const std::vector<std::pair<QString, uint16_t>> table = {
        {QStringLiteral("Play/Pause"), 1}, {QStringLiteral("Next Track"), 2},   {QStringLiteral("Previous Track"), 4},
        {QStringLiteral("Volume Up"), 8},  {QStringLiteral("Volume Down"), 16}, {QStringLiteral("Toggle Mute"), 32},
        {QStringLiteral("Fast Fwd"), 64},  {QStringLiteral("Forward"), 64},     {QStringLiteral("Back"), 128},
        {QStringLiteral("BACK"), 128},     {QStringLiteral("Rewind"), 128},     {QStringLiteral("Home"), 256},
        {QStringLiteral("Menu"), 512},
    };
    return table;
}

QString capitalized(const QString& s) {
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1).toLower();
}

} // namespace

// Returns 0 for a name that is not a modifier, so a caller can use it as a test. Case and outer
// spaces do not matter: " Control " gives MOD_LCTRL.
uint8_t profileModifierBit(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("ctrl") || n == QLatin1String("control"))
        return MOD_LCTRL;
    if (n == QLatin1String("shift"))
        return MOD_LSHIFT;
    if (n == QLatin1String("alt"))
        return MOD_LALT;
    if (n == QLatin1String("meta") || n == QLatin1String("win") || n == QLatin1String("windows"))
        return MOD_LGUI;
    return 0;
}

std::optional<uint8_t> profileKeyCodeForName(const QString& name) {
    const auto& byName = keyTables().byName;
    // The name as written is tried first, then with changed case: "esc" misses, "Esc" is found and
    // gives 41. Nothing is trimmed, because a single space is itself a name for code 44.
    for (const QString& candidate : {name, capitalized(name), name.toUpper()}) {
        const auto it = byName.constFind(candidate);
        if (it != byName.constEnd())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> profileKeyNameForCode(uint8_t code) {
    const auto& firstName = keyTables().firstName;
    const auto it = firstName.constFind(code);
    if (it == firstName.constEnd())
        return std::nullopt;
    return *it;
}

// The match is exact, including case: "Home" gives 256, "home" gives nothing.
std::optional<uint16_t> profileConsumerCodeForAction(const QString& action) {
    for (const auto& [name, code] : consumerTable()) {
        if (name == action)
            return code;
    }
    return std::nullopt;
}

QString profileMediaActionForCode(uint16_t code) {
    // The first name listed for a code is its current name.
    for (const auto& [name, c] : consumerTable()) {
        if (c == code)
            return name;
    }
    // The whole code must match one entry, so 3 is not split into 1 and 2 but gives "Unknown03".
    return QStringLiteral("Unknown") + profileHex2(code);
}

QString profileHex2(unsigned value) {
    // Two digits are the minimum, not a limit: 5 gives "05" and 1024 gives "400". No prefix is
    // added; callers that want "0x" write it themselves.
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace varek
