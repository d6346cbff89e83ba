/*
 * Holds the backend-independent helpers of host input: fixed names for keys and buttons, and a
 * strict UTF-8 decoder that accepts text of exactly one code point.
 */
#include "actions/hostinput.h"

namespace varek {

// The switch has no default, so compilers can warn when a new key lacks a name; a value outside
// the enum ends at "?".
const char* hostKeyName(HostKey key) {
    switch (key) {
    case HostKey::Alt:
        return "Alt";
    case HostKey::Control:
        return "Control";
    case HostKey::Shift:
        return "Shift";
    case HostKey::Meta:
        return "Meta";
    case HostKey::Escape:
        return "Escape";
    case HostKey::Return:
        return "Return";
    case HostKey::Tab:
        return "Tab";
    case HostKey::Space:
        return "Space";
    case HostKey::Delete:
        return "Delete";
    case HostKey::Backspace:
        return "Backspace";
    case HostKey::F1:
        return "F1";
    case HostKey::F2:
        return "F2";
    case HostKey::F3:
        return "F3";
    case HostKey::F4:
        return "F4";
    case HostKey::F5:
        return "F5";
    case HostKey::F6:
        return "F6";
    case HostKey::F7:
        return "F7";
    case HostKey::F8:
        return "F8";
    case HostKey::F9:
        return "F9";
    case HostKey::F10:
        return "F10";
    case HostKey::F11:
        return "F11";
    case HostKey::F12:
        return "F12";
    case HostKey::PageUp:
        return "PageUp";
    case HostKey::PageDown:
        return "PageDown";
    case HostKey::Home:
        return "Home";
    case HostKey::End:
        return "End";
    case HostKey::Up:
        return "Up";
    case HostKey::Down:
        return "Down";
    case HostKey::Right:
        return "Right";
    case HostKey::Left:
        return "Left";
    case HostKey::Insert:
        return "Insert";
    case HostKey::Pause:
        return "Pause";
    }
    return "?";
}

const char* mouseButtonName(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return "left";
    case MouseButton::Right:
        return "right";
    case MouseButton::Middle:
        return "middle";
    }
    return "?";
}

// Leaves `codePoint` untouched on failure, so callers must test the result first. Worked example:
// "é" is the bytes C3 A9; the lead byte gives 3, and (3 << 6) | 0x29 is 0xE9, or U+00E9.
bool decodeSingleCodePoint(const std::string& utf8, char32_t& codePoint) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    if (n == 0)
        return false;
    std::size_t len = 0;
    char32_t cp = 0;
    // The high bits of the lead byte tell the sequence length, and the mask keeps its payload
    // bits. A stray continuation byte (10xxxxxx) matches no case and is refused.
    if (s[0] < 0x80) {
        len = 1;
        cp = s[0];
    } else if ((s[0] & 0xE0) == 0xC0) {
        len = 2;
        cp = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        len = 3;
        cp = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        len = 4;
        cp = s[0] & 0x07;
    } else {
        return false;
    }
    // Refuses both truncated sequences and text after the first character. It also keeps the loop
    // below inside the string.
    if (n != len)
        return false;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. It rejects overlong forms: C0
    // 80 decodes to 0, below the 0x80 that two bytes require.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    codePoint = cp;
    return true;
}

} // namespace varek
