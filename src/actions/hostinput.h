#pragma once
// Host input synthesis: the keyboard and mouse events the host actions send,
// behind one small interface with a backend per platform (x11/, windows/,
// macos/) and a recording backend for tests (recording/).
//
// This header is plain C++ on purpose: the native backends include it and
// must build without Qt (the Windows backend is compile-checked with
// mingw-w64).  Failures are returned as error texts, never thrown.

#include "protocol/basic_result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace varek {

// Result of one host operation: success, or the error text.  The text is a
// std::string so that the backends build without Qt.
using HostResult = BasicResult<void, std::string>;
// Result of one host operation that yields a value.
template <typename T> using HostValue = BasicResult<T, std::string>;

// The named keys of the host key table.
enum class HostKey : int {
    Alt,
    Control,
    Shift,
    Meta, // the system command key: Command, the Windows key, Super
    Escape,
    Return,
    Tab,
    Space,
    Delete,
    Backspace,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    PageUp,
    PageDown,
    Home,
    End,
    Up,
    Down,
    Right,
    Left,
    Insert,
    Pause,
};

// "Control", "PageUp", "F5", ... (stable names, used by the recording backend).
const char* hostKeyName(HostKey key);

enum class MouseButton : int { Left, Right, Middle };

// "left", "right", "middle".
const char* mouseButtonName(MouseButton button);

// One key of a shortcut: a named key, or a character key given as the UTF-8
// text of exactly one character.
struct KeyStroke {
    std::optional<HostKey> named;
    std::string character; // used when `named` is empty

    static KeyStroke key(HostKey k) { return KeyStroke{k, {}}; }
    static KeyStroke text(std::string utf8) { return KeyStroke{std::nullopt, std::move(utf8)}; }
};

class HostInput {
public:
    virtual ~HostInput() = default;

    // False where the platform has no such key (Insert and Pause on macOS).
    [[nodiscard]] virtual bool hasKey(HostKey key) const = 0;

    // Checks that `stroke` can be sent, without sending anything.  Shortcuts
    // call this for their final key before pressing any modifier, so a key
    // the host cannot type never leaves a modifier held.
    [[nodiscard]] virtual HostResult checkKey(const KeyStroke& stroke) = 0;
    [[nodiscard]] virtual HostResult pressKey(const KeyStroke& stroke) = 0;
    [[nodiscard]] virtual HostResult releaseKey(const KeyStroke& stroke) = 0;

    // Relative pointer motion; positive dx is right, positive dy is down.
    [[nodiscard]] virtual HostResult moveBy(int dx, int dy) = 0;
    [[nodiscard]] virtual HostResult pressButton(MouseButton button) = 0;
    [[nodiscard]] virtual HostResult releaseButton(MouseButton button) = 0;
    // Press then release.
    [[nodiscard]] virtual HostResult clickButton(MouseButton button) = 0;
    // Wheel steps: positive scrolls up (vertical) or right (horizontal).
    [[nodiscard]] virtual HostResult scrollVertical(int steps) = 0;
    [[nodiscard]] virtual HostResult scrollHorizontal(int steps) = 0;

    // Ends one action: hands every event the calls above may still hold to
    // the host.  A backend may queue events (the X11 one does, so a
    // shortcut costs one write to the display server instead of one round
    // trip per event); every action therefore ends with flush(), and so does
    // each step that is followed by a pause.  The result is an error the
    // host reported for an earlier request that was not yet reported.
    // Backends that send at once need not override it.
    [[nodiscard]] virtual HostResult flush() { return HostResult::success(); }

    // Backends that type by keysym (the desktop portal) also send keys the
    // key table does not name, such as the media keys: press and release.
    [[nodiscard]] virtual bool canTapKeysym() const { return false; }
    [[nodiscard]] virtual HostResult tapKeysym(std::uint32_t) { return HostResult::failure("unsupported"); }
};

// Media and browser virtual keys, sent with the Windows keybd_event call.
class VirtualKeySender {
public:
    virtual ~VirtualKeySender() = default;
    virtual void keybdEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) = 0;
};

// Master volume of the default output device (Windows Core Audio).
class EndpointVolume {
public:
    virtual ~EndpointVolume() = default;
    [[nodiscard]] virtual HostValue<float> masterScalar() = 0;
    [[nodiscard]] virtual HostResult setMasterScalar(float value) = 0;
    [[nodiscard]] virtual HostValue<bool> mute() = 0;
    [[nodiscard]] virtual HostResult setMute(bool muted) = 0;
};

struct EndpointVolumeOpen {
    std::unique_ptr<EndpointVolume> endpoint; // null on failure
    bool librariesMissing = false;            // the audio libraries could not be loaded
    std::string error;
};

// Decodes UTF-8 text holding exactly one code point.
bool decodeSingleCodePoint(const std::string& utf8, char32_t& codePoint);

// --- provided by the compiled-in platform backend ---------------------------

// The host input of this machine, or the reason it is unavailable (for example
// when no display server can be opened).
HostValue<std::unique_ptr<HostInput>> createPlatformHostInput();

// keybd_event on Windows; null elsewhere.
std::unique_ptr<VirtualKeySender> createPlatformVirtualKeySender();

// The default output device's endpoint volume on Windows; elsewhere an empty
// result with librariesMissing set.
EndpointVolumeOpen openPlatformEndpointVolume();

// Asks the desktop to open a file, folder or application with its default
// handler, without waiting.  Backends that leave this to a desktop helper
// program fail with "unsupported".
HostResult platformShellOpen(const std::string& utf8Path);

} // namespace varek
