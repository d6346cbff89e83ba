/*
 * Maps keys to X keysyms by two routes. Named keys go through a fixed switch, while typed text is
 * decoded to one code point, checked for control characters and then turned into a keysym by
 * arithmetic. The functions keep no state and send nothing; a caller gets a number back, or an
 * error text when the text cannot be typed.
 */
#include "actions/keysyms.h"

namespace varek {

std::uint32_t hostKeysym(HostKey key) {
    switch (key) {
    case HostKey::Alt:
        return 0xFFE9; // Alt_L
    case HostKey::Control:
        return 0xFFE3; // Control_L
    case HostKey::Shift:
        return 0xFFE1; // Shift_L
    case HostKey::Meta:
        return 0xFFEB; // Super_L
    case HostKey::Escape:
        return 0xFF1B;
    case HostKey::Return:
        return 0xFF0D;
    case HostKey::Tab:
        return 0xFF09;
    case HostKey::Space:
        return 0x0020;
    case HostKey::Delete:
        return 0xFFFF;
    case HostKey::Backspace:
        return 0xFF08;
    case HostKey::F1:
        return 0xFFBE;
    case HostKey::F2:
        return 0xFFBF;
    case HostKey::F3:
        return 0xFFC0;
    case HostKey::F4:
        return 0xFFC1;
    case HostKey::F5:
        return 0xFFC2;
    case HostKey::F6:
        return 0xFFC3;
    case HostKey::F7:
        return 0xFFC4;
    case HostKey::F8:
        return 0xFFC5;
    case HostKey::F9:
        return 0xFFC6;
    case HostKey::F10:
        return 0xFFC7;
    case HostKey::F11:
        return 0xFFC8;
    case HostKey::F12:
        return 0xFFC9;
    case HostKey::PageUp:
        return 0xFF55; // Prior
    case HostKey::PageDown:
        return 0xFF56; // Next
    case HostKey::Home:
        return 0xFF50;
    case HostKey::End:
        return 0xFF57;
    case HostKey::Up:
        return 0xFF52;
    case HostKey::Down:
        return 0xFF54;
    case HostKey::Right:
        return 0xFF53;
    case HostKey::Left:
        return 0xFF51;
    case HostKey::Insert:
        return 0xFF63;
    case HostKey::Pause:
        return 0xFF13;
    }
    // Reached only by a value outside the listed keys; 0 is X's NoSymbol, so it can never be
    // mistaken for a real key.
    return 0;
}

HostValue<std::uint32_t> characterKeysym(const std::string& utf8) {
    char32_t cp = 0;
    if (!decodeSingleCodePoint(utf8, cp))
        return HostValue<std::uint32_t>::failure(std::string("Cannot type '") + utf8 + "': not a single character");
    // Rejects the C0 range, DEL and the C1 range. Without this check codePointKeysym would pass a
    // line feed through as 0x0A, which is no character keysym.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
        return HostValue<std::uint32_t>::failure("Cannot type a control character");
    return HostValue<std::uint32_t>::success(codePointKeysym(cp));
}

std::uint32_t codePointKeysym(char32_t codePoint) {
    // For example, U+00E9 stays 0xE9, while U+20AC becomes 0x010020AC.
    return codePoint <= 0xFF ? static_cast<std::uint32_t>(codePoint)
                             : 0x01000000u | static_cast<std::uint32_t>(codePoint);
}

} // namespace varek
