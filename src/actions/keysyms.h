#pragma once
// Keysyms: the X keyboard symbols both X11 (XTest) and the Wayland
// compositors (through the desktop portal) map to keys of the user's own
// layout.  One table for every backend that types by keysym.  Plain C++.

#include "actions/hostinput.h"

#include <cstdint>
#include <string>

namespace varek {

// Media and navigation keys (XF86 keysyms) and the application menu key.
inline constexpr std::uint32_t KEYSYM_AUDIO_PLAY = 0x1008FF14;    // XF86AudioPlay
inline constexpr std::uint32_t KEYSYM_AUDIO_PREV = 0x1008FF16;    // XF86AudioPrev
inline constexpr std::uint32_t KEYSYM_AUDIO_NEXT = 0x1008FF17;    // XF86AudioNext
inline constexpr std::uint32_t KEYSYM_HOME_PAGE = 0x1008FF18;     // XF86HomePage
inline constexpr std::uint32_t KEYSYM_BACK = 0x1008FF26;          // XF86Back
inline constexpr std::uint32_t KEYSYM_AUDIO_FORWARD = 0x1008FF97; // XF86AudioForward
inline constexpr std::uint32_t KEYSYM_MENU = 0xFF67;              // Menu

// The keysym of a named key (the left one of each modifier pair).
[[nodiscard]] std::uint32_t hostKeysym(HostKey key);

// The keysym of one code point: Latin-1 as itself, anything else as
// 0x01000000 + code point.
[[nodiscard]] std::uint32_t codePointKeysym(char32_t codePoint);

// The keysym that types one character (UTF-8 text of exactly one code
// point): Latin-1 as itself, anything else as 0x01000000 + code point.
// Control characters and texts of more than one character are errors.
[[nodiscard]] HostValue<std::uint32_t> characterKeysym(const std::string& utf8);

} // namespace varek
