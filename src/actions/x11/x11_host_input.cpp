// Host input on an X11 display through the XTest extension.
//
// Named keys are sent through their keysym's keycode.  A character key is
// typed through its keysym: directly when the current keymap has it on the
// key's base level (or it is the capital of a letter on the base level),
// otherwise through a spare keycode that is mapped to the keysym for the
// time the key is down, as input tools do.  When no spare keycode is free
// the key fails with an error instead of sending another key.
//
// Round trips.  Events are queued in Xlib's output buffer and written to the
// server by flush(), once per action, without waiting for an answer: a
// shortcut or a pointer report costs one write.  The keyboard mapping is
// read once and kept; the server announces every change with a notice
// (XKB's map notices, or the core MappingNotify without XKB), which is
// picked up (without a round trip) before a key is planned, and a keycode we map ourselves is updated in place.  The
// one request that can be refused, the mapping of a spare keycode, is
// followed by a sync at once, so a refused mapping fails the key before it
// is pressed and never types what the keycode carried before.
//
// Errors never end the program: while this backend talks to its display,
// its own error handler notes the errors (Xlib's default one exits).  An
// error that arrives late, for a request that was only flushed, is reported
// by the next flush().

#include "actions/hostinput.h"
#include "actions/keysyms.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace varek {
namespace {

unsigned int xButton(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return 1;
    case MouseButton::Middle:
        return 2;
    case MouseButton::Right:
        return 3;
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

// The keyboard mapping as last read from the server, with the lookups a
// plan needs.
struct Keymap {
    bool valid = false;
    int minKey = 0;
    int maxKey = 0;
    int perCode = 0;
    std::vector<KeySym> syms;                                // perCode entries per keycode, from minKey
    std::unordered_map<KeySym, std::vector<KeyCode>> level0; // keycodes in ascending order
    std::unordered_map<KeySym, std::vector<KeyCode>> level1;
    std::vector<KeyCode> empty; // keycodes without any keysym, ascending

    KeySym* symsOf(KeyCode code) {
        return syms.data() + static_cast<std::size_t>(code - minKey) * static_cast<std::size_t>(perCode);
    }

    void index() {
        level0.clear();
        level1.clear();
        empty.clear();
        for (int code = minKey; code <= maxKey; ++code) {
            const KeySym* s = symsOf(static_cast<KeyCode>(code));
            bool none = true;
            for (int i = 0; i < perCode; ++i)
                if (s[i] != NoSymbol)
                    none = false;
            if (none) {
                empty.push_back(static_cast<KeyCode>(code));
                continue;
            }
            if (perCode > 0 && s[0] != NoSymbol)
                level0[s[0]].push_back(static_cast<KeyCode>(code));
            if (perCode > 1 && s[1] != NoSymbol)
                level1[s[1]].push_back(static_cast<KeyCode>(code));
        }
    }
};

class X11HostInput;

// Installs this backend's error handler while it talks to its display and
// gives the previous one back afterwards.  Errors of other displays go to
// the previous handler.
class ErrorTrap {
public:
    explicit ErrorTrap(X11HostInput* owner);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    static int handler(Display* display, XErrorEvent* event);
    static X11HostInput* s_owner;
    static XErrorHandler sPrevious;
    X11HostInput* m_savedOwner;
    XErrorHandler m_savedPrevious;
};

X11HostInput* ErrorTrap::s_owner = nullptr;
XErrorHandler ErrorTrap::sPrevious = nullptr;

struct XErrorNote {
    unsigned long serial = 0;
    int errorCode = 0;
    int requestCode = 0;
    int minorCode = 0;
};

class X11HostInput final : public HostInput {
public:
    explicit X11HostInput(Display* display) : m_display(display) {
        // With XKB (which Xlib turns on for every connection) the server
        // sends no core mapping notices; ask for the XKB ones.
        int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(m_display, &opcode, &eventBase, &errorBase, &major, &minor)) {
            const unsigned int mask = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
            if (XkbSelectEvents(m_display, XkbUseCoreKbd, mask, mask))
                m_xkbEventBase = eventBase;
        }
    }
    ~X11HostInput() override {
        ErrorTrap trap(this);
        // Let go of anything still down and give back the borrowed keycodes
        // that still carry what we put there.
        for (const auto& [name, plan] : m_down)
            XTestFakeKeyEvent(m_display, plan.keycode, False, CurrentTime);
        XSync(m_display, False);
        readServerNotices();
        if (!m_keymap.valid)
            (void)loadKeymap();
        if (m_keymap.valid) {
            for (const Borrowed& b : m_borrowed) {
                if (b.code < m_keymap.minKey || b.code > m_keymap.maxKey || m_keymap.symsOf(b.code)[0] != b.keysym)
                    continue;
                std::vector<KeySym> none(static_cast<std::size_t>(m_keymap.perCode), NoSymbol);
                XChangeKeyboardMapping(m_display, b.code, m_keymap.perCode, none.data(), 1);
            }
        }
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }

    bool hasKey(HostKey) const override { return true; }

    HostResult checkKey(const KeyStroke& stroke) override {
        KeyPlan plan;
        if (auto done = planFor(stroke, plan); !done)
            return done;
        m_checked[strokeId(stroke)] = CheckedPlan{plan, m_keymapGeneration};
        return HostResult::success();
    }

    HostResult pressKey(const KeyStroke& stroke) override {
        const std::string id = strokeId(stroke);
        KeyPlan plan;
        auto checked = m_checked.find(id);
        if (checked != m_checked.end() && checked->second.generation == m_keymapGeneration) {
            plan = checked->second.plan; // planned by checkKey in this action
        } else if (auto done = planFor(stroke, plan); !done) {
            return done;
        }
        if (plan.spare) {
            if (auto done = mapSpare(plan.keycode, plan.keysym, describe(stroke)); !done)
                return done;
        }
        XTestFakeKeyEvent(m_display, plan.keycode, True, CurrentTime);
        m_down.emplace(id, plan);
        return HostResult::success();
    }

    HostResult releaseKey(const KeyStroke& stroke) override {
        const std::string id = strokeId(stroke);
        auto it = m_down.find(id);
        KeyPlan plan;
        if (it != m_down.end()) {
            plan = it->second;
            m_down.erase(it);
        } else if (auto done = planFor(stroke, plan); !done) {
            return done;
        } else if (plan.spare) {
            // Never pressed by us through a spare keycode: nothing to release.
            return HostResult::success();
        }
        XTestFakeKeyEvent(m_display, plan.keycode, False, CurrentTime);
        // A borrowed keycode keeps its keysym for now: clients read the new
        // mapping lazily, after the key events, and would see nothing if it
        // were taken back at once.  It is reused for the same character and
        // recycled, oldest first, when no free keycode is left.
        return HostResult::success();
    }

    HostResult moveBy(int dx, int dy) override {
        XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
        return HostResult::success();
    }

    HostResult pressButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, xButton(button), True, CurrentTime);
        return HostResult::success();
    }

    HostResult releaseButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, xButton(button), False, CurrentTime);
        return HostResult::success();
    }

    HostResult clickButton(MouseButton button) override {
        XTestFakeButtonEvent(m_display, xButton(button), True, CurrentTime);
        XTestFakeButtonEvent(m_display, xButton(button), False, CurrentTime);
        return HostResult::success();
    }

    HostResult scrollVertical(int steps) override { return wheel(steps > 0 ? 4 : 5, steps); }

    HostResult scrollHorizontal(int steps) override { return wheel(steps > 0 ? 7 : 6, steps); }

    HostResult flush() override {
        m_checked.clear();
        {
            ErrorTrap trap(this);
            XFlush(m_display);
        }
        return takeErrors();
    }

    // Called by the error handler.
    void noteError(const XErrorEvent& e) { m_errors.push_back({e.serial, e.error_code, e.request_code, e.minor_code}); }
    Display* display() const { return m_display; }

private:
    struct CheckedPlan {
        KeyPlan plan;
        unsigned long generation = 0;
    };
    struct Borrowed {
        KeyCode code = 0;
        KeySym keysym = NoSymbol;
    };

    HostResult wheel(unsigned int button, int steps) {
        const int count = steps < 0 ? -steps : steps;
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(m_display, button, True, CurrentTime);
            XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        }
        return HostResult::success();
    }

    static std::string describe(const KeyStroke& stroke) {
        return stroke.named ? hostKeyName(*stroke.named) : stroke.character;
    }

    static std::string strokeId(const KeyStroke& stroke) {
        return stroke.named ? std::string("#") + hostKeyName(*stroke.named) : "c" + stroke.character;
    }

    std::string errorText(const XErrorNote& e) {
        char text[160] = {0};
        XGetErrorText(m_display, e.errorCode, text, sizeof text - 1);
        return std::string("The X server refused an input request (") + text + ", request " +
               std::to_string(e.requestCode) + "." + std::to_string(e.minorCode) + ")";
    }

    // The errors noted since the last call, as one text (the first one).
    HostResult takeErrors() {
        if (m_errors.empty())
            return HostResult::success();
        const std::string text = errorText(m_errors.front());
        m_errors.clear();
        return HostResult::failure(text);
    }

    // Takes the events the server has already sent (no round trip): a
    // keyboard mapping change makes the kept mapping stale, except the
    // notices of a keycode we mapped ourselves and already updated.  Those
    // carry the serial of our own request and name that keycode alone.
    void readServerNotices() {
        ErrorTrap trap(this);
        if (XEventsQueued(m_display, QueuedAfterReading) <= 0)
            return;
        while (XEventsQueued(m_display, QueuedAlready) > 0) {
            XEvent ev;
            XNextEvent(m_display, &ev);
            if (ev.type == MappingNotify) {
                if (ev.xmapping.request != MappingKeyboard)
                    continue; // modifier or pointer mapping: no keysym moved
                if (!isOwnChange(ev.xany.serial, ev.xmapping.first_keycode, ev.xmapping.count))
                    m_keymap.valid = false;
            } else if (m_xkbEventBase >= 0 && ev.type == m_xkbEventBase) {
                const XkbEvent& xkb = reinterpret_cast<const XkbEvent&>(ev);
                if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
                    m_keymap.valid = false;
                } else if (xkb.any.xkb_type == XkbMapNotify) {
                    const bool symsChanged = (xkb.map.changed & XkbKeySymsMask) != 0;
                    const int first = symsChanged ? xkb.map.first_key_sym : -1;
                    const int count = symsChanged ? xkb.map.num_key_syms : 0;
                    if (!isOwnChange(xkb.any.serial, first, count))
                        m_keymap.valid = false;
                }
            }
        }
    }

    // A notice about keycodes first..first+count-1 (count 0: no keysyms)
    // that one of our own mapping requests caused.
    bool isOwnChange(unsigned long serial, int first, int count) const {
        for (const OwnChange& own : m_ownChanges)
            if (own.serial == serial && (count == 0 || (count == 1 && first == own.code)))
                return true;
        return false;
    }

    HostResult loadKeymap() {
        ErrorTrap trap(this);
        Keymap map;
        XDisplayKeycodes(m_display, &map.minKey, &map.maxKey);
        int perCode = 0;
        KeySym* syms =
            XGetKeyboardMapping(m_display, static_cast<KeyCode>(map.minKey), map.maxKey - map.minKey + 1, &perCode);
        if (!syms)
            return HostResult::failure(std::string("Cannot read the keyboard mapping"));
        map.perCode = perCode;
        map.syms.assign(syms, syms + static_cast<std::size_t>(map.maxKey - map.minKey + 1) *
                                         static_cast<std::size_t>(perCode));
        XFree(syms);
        map.index();
        map.valid = true;
        m_keymap = std::move(map);
        // The mapping just read already holds our own earlier changes.
        m_ownChanges.clear();
        ++m_keymapGeneration;
        return HostResult::success();
    }

    static KeySym upperOf(KeySym sym) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(sym, &lower, &upper);
        return upper;
    }

    // Finds how to send a stroke with the keymap as it is now.
    HostResult planFor(const KeyStroke& stroke, KeyPlan& plan) {
        KeySym sym = NoSymbol;
        bool letterCapital = false;
        if (stroke.named) {
            sym = hostKeysym(*stroke.named);
        } else {
            const HostValue<std::uint32_t> typed = characterKeysym(stroke.character);
            if (!typed)
                return HostResult::failure(typed.error());
            sym = static_cast<KeySym>(*typed);
            KeySym lower = NoSymbol, upper = NoSymbol;
            XConvertCase(sym, &lower, &upper);
            letterCapital = (lower != upper && sym == upper);
            if (letterCapital)
                sym = lower; // the capital's key is the letter's key
        }
        const KeySym requested = letterCapital ? upperOf(sym) : sym;
        plan.keysym = sym;

        readServerNotices();
        if (!m_keymap.valid) {
            if (auto done = loadKeymap(); !done)
                return done;
        }

        // The lowest keycode with the keysym on its base level; modifier
        // keys and the like may also sit on the second level, they carry no
        // character.
        int direct = 0;
        if (auto it = m_keymap.level0.find(sym); it != m_keymap.level0.end()) {
            for (KeyCode code : it->second) {
                if (!isReservedSpare(code)) {
                    direct = code;
                    break;
                }
            }
        }
        if (stroke.named) {
            if (auto it = m_keymap.level1.find(sym); it != m_keymap.level1.end() && !it->second.empty())
                if (!direct || it->second.front() < direct)
                    direct = it->second.front();
        }
        if (direct) {
            plan.keycode = static_cast<KeyCode>(direct);
            plan.spare = false;
            return HostResult::success();
        }

        // Not on any key's base level: type the keysym itself (the capital,
        // for a letter) through a spare keycode, the highest free one, else
        // the one we borrowed longest ago.
        plan.keysym = requested;
        KeyCode spare = 0;
        for (auto it = m_keymap.empty.rbegin(); it != m_keymap.empty.rend(); ++it) {
            if (!isReservedSpare(*it)) {
                spare = *it;
                break;
            }
        }
        if (!spare) {
            for (const Borrowed& b : m_borrowed) {
                if (!isReservedSpare(b.code)) {
                    spare = b.code;
                    break;
                }
            }
        }
        if (!spare)
            return HostResult::failure(std::string("No free keycode to type key '") + describe(stroke) + "'");
        plan.keycode = spare;
        plan.spare = true;
        return HostResult::success();
    }

    bool isReservedSpare(KeyCode code) const {
        for (const auto& [name, plan] : m_down)
            if (plan.spare && plan.keycode == code)
                return true;
        return false;
    }

    // Maps a spare keycode to `sym` and waits for the server's answer, so a
    // refused mapping fails the key before anything is typed with it.
    HostResult mapSpare(KeyCode code, KeySym sym, const std::string& keyName) {
        if (!m_keymap.valid || m_keymap.perCode < 1 || code < m_keymap.minKey || code > m_keymap.maxKey)
            return HostResult::failure(std::string("Cannot map a spare keycode for key '") + keyName + "'");
        std::vector<KeySym> syms(static_cast<std::size_t>(m_keymap.perCode), NoSymbol);
        syms[0] = sym;
        if (m_keymap.perCode > 1)
            syms[1] = sym;
        unsigned long serial = 0;
        {
            ErrorTrap trap(this);
            const std::size_t before = m_errors.size();
            serial = NextRequest(m_display);
            XChangeKeyboardMapping(m_display, code, m_keymap.perCode, syms.data(), 1);
            XSync(m_display, False);
            for (std::size_t i = before; i < m_errors.size(); ++i) {
                if (m_errors[i].serial == serial) {
                    m_errors.erase(m_errors.begin() + static_cast<std::ptrdiff_t>(i));
                    m_keymap.valid = false; // whatever the keycode holds now, read it again
                    return HostResult::failure(std::string("Cannot map a spare keycode for key '") + keyName + "'");
                }
            }
        }
        std::copy(syms.begin(), syms.end(), m_keymap.symsOf(code));
        m_keymap.index();
        ++m_keymapGeneration;
        if (m_ownChanges.size() >= 32)
            m_ownChanges.erase(m_ownChanges.begin());
        m_ownChanges.push_back({serial, code});
        m_borrowed.erase(
            std::remove_if(m_borrowed.begin(), m_borrowed.end(), [code](const Borrowed& b) { return b.code == code; }),
            m_borrowed.end());
        m_borrowed.push_back({code, sym});
        return HostResult::success();
    }

    Display* m_display;
    Keymap m_keymap;
    unsigned long m_keymapGeneration = 0;
    struct OwnChange {
        unsigned long serial = 0;
        KeyCode code = 0;
    };
    std::vector<OwnChange> m_ownChanges;          // our mapping changes since the mapping was read
    int m_xkbEventBase = -1;                      // XKB events, when the server has XKB
    std::map<std::string, CheckedPlan> m_checked; // plans of checkKey, until the action's flush
    std::map<std::string, KeyPlan> m_down;
    std::vector<Borrowed> m_borrowed; // spare keycodes we mapped, oldest first
    std::vector<XErrorNote> m_errors;
};

ErrorTrap::ErrorTrap(X11HostInput* owner) : m_savedOwner(s_owner), m_savedPrevious(sPrevious) {
    const XErrorHandler previous = XSetErrorHandler(&ErrorTrap::handler);
    if (previous != &ErrorTrap::handler) // not nested in a trap of our own
        sPrevious = previous;
    s_owner = owner;
}

ErrorTrap::~ErrorTrap() {
    XSetErrorHandler(m_savedOwner ? &ErrorTrap::handler : sPrevious);
    s_owner = m_savedOwner;
    sPrevious = m_savedPrevious;
}

int ErrorTrap::handler(Display* display, XErrorEvent* event) {
    if (s_owner && display == s_owner->display()) {
        s_owner->noteError(*event);
        return 0;
    }
    if (sPrevious)
        return sPrevious(display, event);
    return 0;
}

} // namespace

bool allowXlibThreads() {
    return XInitThreads() != 0;
}

HostValue<std::unique_ptr<HostInput>> createPlatformHostInput() {
    using Opened = HostValue<std::unique_ptr<HostInput>>;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = XDisplayName(nullptr);
        return Opened::failure(std::string("Cannot open X display '") + (name ? name : "") +
                               "'; keyboard and mouse actions are unavailable");
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return Opened::failure("The X display has no XTest extension; keyboard and mouse actions are unavailable");
    }
    return Opened::success(std::make_unique<X11HostInput>(display));
}

} // namespace varek
