// Host input on an X11 display through the XTest extension.
//
// Named keys are sent through their keysym's keycode.  A character key is
// typed through its keysym: directly when the current keymap has it on the
// key's base level (or it is the capital of a letter on the base level),
// otherwise through a spare keycode that is mapped to the keysym for the
// time the key is down, as input tools do.  When no spare keycode is free
// the key fails with an error instead of sending another key.

#include "actions/hostinput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace varek {
namespace {

KeySym keysym_for(HostKey key) {
    switch (key) {
    case HostKey::Alt: return XK_Alt_L;
    case HostKey::Control: return XK_Control_L;
    case HostKey::Shift: return XK_Shift_L;
    case HostKey::Meta: return XK_Super_L;
    case HostKey::Escape: return XK_Escape;
    case HostKey::Return: return XK_Return;
    case HostKey::Tab: return XK_Tab;
    case HostKey::Space: return XK_space;
    case HostKey::Delete: return XK_Delete;
    case HostKey::Backspace: return XK_BackSpace;
    case HostKey::F1: return XK_F1;
    case HostKey::F2: return XK_F2;
    case HostKey::F3: return XK_F3;
    case HostKey::F4: return XK_F4;
    case HostKey::F5: return XK_F5;
    case HostKey::F6: return XK_F6;
    case HostKey::F7: return XK_F7;
    case HostKey::F8: return XK_F8;
    case HostKey::F9: return XK_F9;
    case HostKey::F10: return XK_F10;
    case HostKey::F11: return XK_F11;
    case HostKey::F12: return XK_F12;
    case HostKey::PageUp: return XK_Prior;
    case HostKey::PageDown: return XK_Next;
    case HostKey::Home: return XK_Home;
    case HostKey::End: return XK_End;
    case HostKey::Up: return XK_Up;
    case HostKey::Down: return XK_Down;
    case HostKey::Right: return XK_Right;
    case HostKey::Left: return XK_Left;
    case HostKey::Insert: return XK_Insert;
    case HostKey::Pause: return XK_Pause;
    }
    return NoSymbol;
}

unsigned int x_button(MouseButton button) {
    switch (button) {
    case MouseButton::Left: return 1;
    case MouseButton::Middle: return 2;
    case MouseButton::Right: return 3;
    }
    return 1;
}

// How one key is sent: its keycode, and whether that keycode is a spare one
// mapped for this key only.
struct KeyPlan {
    KeyCode keycode = 0;
    KeySym keysym = NoSymbol;
    bool spare = false;
};

class X11HostInput final : public HostInput {
public:
    explicit X11HostInput(Display* display) : m_display(display) {}
    ~X11HostInput() override {
        // Let go of anything still down and give back the borrowed keycodes.
        for (const auto& [name, plan] : m_down)
            XTestFakeKeyEvent(m_display, plan.keycode, False, CurrentTime);
        XSync(m_display, False);
        for (KeyCode code : m_borrowed)
            unmapSpare(code);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }

    bool hasKey(HostKey) const override { return true; }

    HostResult checkKey(const KeyStroke& stroke) override {
        KeyPlan plan;
        return planFor(stroke, plan);
    }

    HostResult pressKey(const KeyStroke& stroke) override {
        KeyPlan plan;
        if (auto err = planFor(stroke, plan))
            return err;
        if (plan.spare && !mapSpare(plan.keycode, plan.keysym))
            return std::string("Cannot map a spare keycode for key '") + describe(stroke) + "'";
        XTestFakeKeyEvent(m_display, plan.keycode, True, CurrentTime);
        XSync(m_display, False);
        m_down.emplace(strokeId(stroke), plan);
        return std::nullopt;
    }

    HostResult releaseKey(const KeyStroke& stroke) override {
        const std::string id = strokeId(stroke);
        auto it = m_down.find(id);
        KeyPlan plan;
        if (it != m_down.end()) {
            plan = it->second;
            m_down.erase(it);
        } else if (auto err = planFor(stroke, plan)) {
            return err;
        } else if (plan.spare) {
            // Never pressed by us through a spare keycode: nothing to release.
            return std::nullopt;
        }
        XTestFakeKeyEvent(m_display, plan.keycode, False, CurrentTime);
        XSync(m_display, False);
        // A borrowed keycode keeps its keysym for now: clients read the new
        // mapping lazily, after the key events, and would see nothing if it
        // were taken back at once.  It is reused for the same character and
        // recycled, oldest first, when no free keycode is left.
        return std::nullopt;
    }

    HostResult moveBy(int dx, int dy) override {
        XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
        XSync(m_display, False);
        return std::nullopt;
    }

    HostResult pressButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, x_button(button), True, CurrentTime);
        XSync(m_display, False);
        return std::nullopt;
    }

    HostResult releaseButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, x_button(button), False, CurrentTime);
        XSync(m_display, False);
        return std::nullopt;
    }

    HostResult clickButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, x_button(button), True, CurrentTime);
        XTestFakeButtonEvent(m_display, x_button(button), False, CurrentTime);
        XSync(m_display, False);
        return std::nullopt;
    }

    HostResult scrollVertical(int steps) override {
        return wheel(steps > 0 ? 4 : 5, steps);
    }

    HostResult scrollHorizontal(int steps) override {
        return wheel(steps > 0 ? 7 : 6, steps);
    }

private:
    HostResult wheel(unsigned int button, int steps) {
        const int count = steps < 0 ? -steps : steps;
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(m_display, button, True, CurrentTime);
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        }
        XSync(m_display, False);
        return std::nullopt;
    }

    static std::string describe(const KeyStroke& stroke) {
        return stroke.named ? host_key_name(*stroke.named) : stroke.character;
    }

    static std::string strokeId(const KeyStroke& stroke) {
        return stroke.named ? std::string("#") + host_key_name(*stroke.named) : "c" + stroke.character;
    }

    // Finds how to send a stroke with the keymap as it is now.
    static KeySym upperOf(KeySym sym) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(sym, &lower, &upper);
        return upper;
    }

    HostResult planFor(const KeyStroke& stroke, KeyPlan& plan) {
        KeySym sym = NoSymbol;
        bool letterCapital = false;
        if (stroke.named) {
            sym = keysym_for(*stroke.named);
        } else {
            char32_t cp = 0;
            if (!decode_single_code_point(stroke.character, cp))
                return std::string("Cannot type '") + stroke.character + "': not a single character";
            if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
                return std::string("Cannot type a control character");
            sym = (cp <= 0xFF) ? static_cast<KeySym>(cp) : static_cast<KeySym>(0x01000000 | cp);
            KeySym lower = NoSymbol, upper = NoSymbol;
            XConvertCase(sym, &lower, &upper);
            letterCapital = (lower != upper && sym == upper);
            (void)upper;
            if (letterCapital)
                sym = lower; // the capital's key is the letter's key
        }
        const KeySym requested = letterCapital ? upperOf(sym) : sym;
        plan.keysym = sym;

        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_display, &minKey, &maxKey);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minKey), maxKey - minKey + 1, &perCode);
        if (!map)
            return std::string("Cannot read the keyboard mapping");

        KeyCode direct = 0;
        KeyCode spare = 0;
        for (int code = minKey; code <= maxKey; ++code) {
            const KeySym* syms = map + (code - minKey) * perCode;
            if (!direct && perCode > 0 && syms[0] == sym && !isReservedSpare(static_cast<KeyCode>(code)))
                direct = static_cast<KeyCode>(code);
            // Modifier keys and the like may sit on any level: accept them
            // there too, they carry no character.
            if (!direct && stroke.named) {
                for (int level = 1; level < perCode && level < 2; ++level)
                    if (syms[level] == sym)
                        direct = static_cast<KeyCode>(code);
            }
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                if (syms[i] != NoSymbol)
                    empty = false;
            if (empty && !isReservedSpare(static_cast<KeyCode>(code)))
                spare = static_cast<KeyCode>(code); // the highest free one
        }
        XFree(map);

        if (direct) {
            plan.keycode = direct;
            plan.spare = false;
            return std::nullopt;
        }
        // Not on any key's base level: type the keysym itself (the capital,
        // for a letter) through a spare keycode.
        plan.keysym = requested;
        if (!spare) {
            for (KeyCode code : m_borrowed) {
                if (!isReservedSpare(code)) {
                    spare = code;
                    break;
                }
            }
        }
        if (!spare)
            return std::string("No free keycode to type key '") + describe(stroke) + "'";
        plan.keycode = spare;
        plan.spare = true;
        return std::nullopt;
    }

    bool isReservedSpare(KeyCode code) const {
        for (const auto& [name, plan] : m_down)
            if (plan.spare && plan.keycode == code)
                return true;
        return false;
    }

    bool mapSpare(KeyCode code, KeySym sym) {
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_display, &minKey, &maxKey);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(m_display, code, 1, &perCode);
        if (!map)
            return false;
        XFree(map);
        if (perCode < 1)
            return false;
        std::vector<KeySym> syms(static_cast<std::size_t>(perCode), NoSymbol);
        syms[0] = sym;
        if (perCode > 1)
            syms[1] = sym;
        XChangeKeyboardMapping(m_display, code, perCode, syms.data(), 1);
        XSync(m_display, False);
        m_borrowed.erase(std::remove(m_borrowed.begin(), m_borrowed.end(), code), m_borrowed.end());
        m_borrowed.push_back(code);
        return true;
    }

    void unmapSpare(KeyCode code) {
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(m_display, code, 1, &perCode);
        if (!map)
            return;
        XFree(map);
        std::vector<KeySym> syms(static_cast<std::size_t>(perCode > 0 ? perCode : 1), NoSymbol);
        XChangeKeyboardMapping(m_display, code, static_cast<int>(syms.size()), syms.data(), 1);
        XSync(m_display, False);
    }

    Display* m_display;
    std::map<std::string, KeyPlan> m_down;
    std::vector<KeyCode> m_borrowed; // spare keycodes we mapped, oldest first
};

} // namespace

std::unique_ptr<HostInput> create_platform_host_input(std::string& error) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        error = std::string("Cannot open X display '") + (name ? name : "") +
                "'; keyboard and mouse actions are unavailable";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        error = "The X display has no XTest extension; keyboard and mouse actions are unavailable";
        return nullptr;
    }
    return std::make_unique<X11HostInput>(display);
}

} // namespace varek
