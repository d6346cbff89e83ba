// Host input on macOS through Quartz event services.  The process needs the
// Accessibility permission for the events to reach other applications.
// Media keys and the output volume go through osascript elsewhere; this file
// only synthesises keyboard and mouse events.  Plain C++; no Qt here.

#include "actions/hostinput.h"

#include <ApplicationServices/ApplicationServices.h>
#include <Carbon/Carbon.h>

#include <map>
#include <string>

namespace varek {
namespace {

// The separate ok flag is needed because 0 cannot signal failure: it is a real key code, the one
// of the ANSI A key. Callers must test ok before using the result.
CGKeyCode keycodeFor(HostKey key, bool& ok) {
    ok = true;
    switch (key) {
    case HostKey::Alt:
        return kVK_Option;
    case HostKey::Control:
        return kVK_Control;
    case HostKey::Shift:
        return kVK_Shift;
    case HostKey::Meta:
        return kVK_Command;
    case HostKey::Escape:
        return kVK_Escape;
    case HostKey::Return:
        return kVK_Return;
    case HostKey::Tab:
        return kVK_Tab;
    case HostKey::Space:
        return kVK_Space;
    // Apple names the backward-deleting key Delete, so the host's Delete maps to ForwardDelete and
    // Backspace maps to kVK_Delete. Swapping the two would delete on the wrong side of the cursor.
    case HostKey::Delete:
        return kVK_ForwardDelete;
    case HostKey::Backspace:
        return kVK_Delete;
    case HostKey::F1:
        return kVK_F1;
    case HostKey::F2:
        return kVK_F2;
    case HostKey::F3:
        return kVK_F3;
    case HostKey::F4:
        return kVK_F4;
    case HostKey::F5:
        return kVK_F5;
    case HostKey::F6:
        return kVK_F6;
    case HostKey::F7:
        return kVK_F7;
    case HostKey::F8:
        return kVK_F8;
    case HostKey::F9:
        return kVK_F9;
    case HostKey::F10:
        return kVK_F10;
    case HostKey::F11:
        return kVK_F11;
    case HostKey::F12:
        return kVK_F12;
    case HostKey::PageUp:
        return kVK_PageUp;
    case HostKey::PageDown:
        return kVK_PageDown;
    case HostKey::Home:
        return kVK_Home;
    case HostKey::End:
        return kVK_End;
    case HostKey::Up:
        return kVK_UpArrow;
    case HostKey::Down:
        return kVK_DownArrow;
    case HostKey::Right:
        return kVK_RightArrow;
    case HostKey::Left:
        return kVK_LeftArrow;
    // These two have no key code in this mapping. They break out to the ok = false exit, which
    // makes hasKey answer false and planFor report an error.
    case HostKey::Insert:
    case HostKey::Pause:
        break;
    }
    ok = false;
    return 0;
}

// Keys that are not modifiers give 0, so sendKey can OR the result in or mask it out without
// changing the held flags.
CGEventFlags flagFor(HostKey key) {
    switch (key) {
    case HostKey::Alt:
        return kCGEventFlagMaskAlternate;
    case HostKey::Control:
        return kCGEventFlagMaskControl;
    case HostKey::Shift:
        return kCGEventFlagMaskShift;
    case HostKey::Meta:
        return kCGEventFlagMaskCommand;
    default:
        return 0;
    }
}

// Keys of the ANSI layout by the character they type without modifiers.
bool ansiKeycodeFor(char32_t cp, CGKeyCode& code) {
    // Built once, on the first call. It holds unshifted characters only, so '1' is found but '!'
    // is not, and planFor then sends '!' as text instead.
    static const std::map<char32_t, CGKeyCode> table = {
        {U'a', kVK_ANSI_A},           {U'b', kVK_ANSI_B},
        {U'c', kVK_ANSI_C},           {U'd', kVK_ANSI_D},
        {U'e', kVK_ANSI_E},           {U'f', kVK_ANSI_F},
        {U'g', kVK_ANSI_G},           {U'h', kVK_ANSI_H},
        {U'i', kVK_ANSI_I},           {U'j', kVK_ANSI_J},
        {U'k', kVK_ANSI_K},           {U'l', kVK_ANSI_L},
        {U'm', kVK_ANSI_M},           {U'n', kVK_ANSI_N},
        {U'o', kVK_ANSI_O},           {U'p', kVK_ANSI_P},
        {U'q', kVK_ANSI_Q},           {U'r', kVK_ANSI_R},
        {U's', kVK_ANSI_S},           {U't', kVK_ANSI_T},
        {U'u', kVK_ANSI_U},           {U'v', kVK_ANSI_V},
        {U'w', kVK_ANSI_W},           {U'x', kVK_ANSI_X},
        {U'y', kVK_ANSI_Y},           {U'z', kVK_ANSI_Z},
        {U'0', kVK_ANSI_0},           {U'1', kVK_ANSI_1},
        {U'2', kVK_ANSI_2},           {U'3', kVK_ANSI_3},
        {U'4', kVK_ANSI_4},           {U'5', kVK_ANSI_5},
        {U'6', kVK_ANSI_6},           {U'7', kVK_ANSI_7},
        {U'8', kVK_ANSI_8},           {U'9', kVK_ANSI_9},
        {U'-', kVK_ANSI_Minus},       {U'=', kVK_ANSI_Equal},
        {U'[', kVK_ANSI_LeftBracket}, {U']', kVK_ANSI_RightBracket},
        {U';', kVK_ANSI_Semicolon},   {U'\'', kVK_ANSI_Quote},
        {U',', kVK_ANSI_Comma},       {U'.', kVK_ANSI_Period},
        {U'/', kVK_ANSI_Slash},       {U'\\', kVK_ANSI_Backslash},
        {U'`', kVK_ANSI_Grave},       {U' ', kVK_Space},
    };
    // Only ASCII capitals are folded, so 'C' finds the key of 'c', while an accented capital
    // misses the table and is sent as text.
    if (cp >= U'A' && cp <= U'Z')
        cp = cp - U'A' + U'a'; // the letter's key; the stored case adds no Shift
    auto it = table.find(cp);
    if (it == table.end())
        return false;
    code = it->second;
    return true;
}

// Posts each event to Quartz as soon as it is asked for, so nothing is queued here. Between calls
// it remembers two things that Quartz needs on later events: the modifiers held through sendKey,
// and the mouse buttons held through sendButton. Keyboard calls all pass through planFor, which
// turns a stroke into a key code and optional text; mouse calls work from the pointer location
// read at that moment.
class MacHostInput final : public HostInput {
public:
    MacHostInput() : m_source(CGEventSourceCreate(kCGEventSourceStateHIDSystemState)) {}
    ~MacHostInput() override {
        // CGEventSourceCreate can return null, and CFRelease must not be given null.
        if (m_source)
            CFRelease(m_source);
    }

    bool hasKey(HostKey key) const override {
        bool ok = false;
        keycodeFor(key, ok);
        return ok;
    }

    // Runs the same planning as sendKey but posts nothing and leaves m_flags alone, so a whole
    // shortcut can be tested before its first key goes down.
    HostResult checkKey(const KeyStroke& stroke) override {
        CGKeyCode code = 0;
        std::u16string text;
        return planFor(stroke, code, text);
    }

    HostResult pressKey(const KeyStroke& stroke) override { return sendKey(stroke, true); }
    HostResult releaseKey(const KeyStroke& stroke) override { return sendKey(stroke, false); }

    // Quartz mouse events carry an absolute position, so the relative step is added to the current
    // location and then held inside the displays. At (100, 50), a step of (10, -5) posts a move to
    // (110, 45).
    HostResult moveBy(int dx, int dy) override {
        CGPoint target = currentLocation();
        target.x += dx;
        target.y += dy;
        target = clampToDisplays(target);
        CGEventType type = kCGEventMouseMoved;
        CGMouseButton button = kCGMouseButtonLeft;
        // With a button held, Quartz expects a dragged event in place of a plain move, or
        // applications would not follow the drag. One event names one button, so left wins over
        // right and right over middle when several are down.
        if (m_buttonsDown & 1) {
            type = kCGEventLeftMouseDragged;
        } else if (m_buttonsDown & 2) {
            type = kCGEventRightMouseDragged;
            button = kCGMouseButtonRight;
        } else if (m_buttonsDown & 4) {
            type = kCGEventOtherMouseDragged;
            button = kCGMouseButtonCenter;
        }
        CGEventRef event = CGEventCreateMouseEvent(m_source, type, target, button);
        if (!event)
            return HostResult::failure(std::string("Cannot create a mouse event"));
        // The delta fields carry the requested step, not the clamped one, so a program that reads
        // relative motion still sees movement when the pointer is already at an edge.
        CGEventSetIntegerValueField(event, kCGMouseEventDeltaX, dx);
        CGEventSetIntegerValueField(event, kCGMouseEventDeltaY, dy);
        CGEventPost(kCGHIDEventTap, event);
        // The event came from a Create function, so this code owns it and must release it after
        // posting.
        CFRelease(event);
        return HostResult::success();
    }

    HostResult pressButton(MouseButton button) override { return sendButton(button, true); }
    HostResult releaseButton(MouseButton button) override { return sendButton(button, false); }

    // A failed press returns at once without a release. After a good press the button's bit is
    // set, so the release that follows is really posted and not skipped by sendButton.
    HostResult clickButton(MouseButton button) override {
        if (auto done = sendButton(button, true); !done)
            return done;
        return sendButton(button, false);
    }

    HostResult scrollVertical(int steps) override { return scroll(steps, 0); }
    // Only the horizontal axis changes sign: 3 steps are posted as wheel value -3, while vertical
    // steps pass through unchanged.
    HostResult scrollHorizontal(int steps) override { return scroll(0, -steps); }

private:
    // An event created without a source carries the pointer's current location, which is the only
    // reason it is made; it is never posted. If it cannot be created, the origin is used.
    static CGPoint currentLocation() {
        CGEventRef probe = CGEventCreate(nullptr);
        CGPoint point = probe ? CGEventGetLocation(probe) : CGPointMake(0, 0);
        if (probe)
            CFRelease(probe);
        return point;
    }

    static CGPoint clampToDisplays(CGPoint point) {
        CGDirectDisplayID displays[16];
        uint32_t count = 0;
        // With no display list there are no bounds to apply, so the point is returned unchanged.
        if (CGGetActiveDisplayList(16, displays, &count) != kCGErrorSuccess || count == 0)
            return point;
        // The bounds start from a real display rather than from zero, since a display placed left
        // of or above the main one has negative coordinates.
        CGRect bounds = CGDisplayBounds(displays[0]);
        for (uint32_t i = 1; i < count; ++i)
            bounds = CGRectUnion(bounds, CGDisplayBounds(displays[i]));
        if (point.x < CGRectGetMinX(bounds))
            point.x = CGRectGetMinX(bounds);
        if (point.y < CGRectGetMinY(bounds))
            point.y = CGRectGetMinY(bounds);
        // The maximum edge lies one past the last pixel: a single display 1920 wide starting at 0
        // has a maximum of 1920, so x stops at 1919.
        if (point.x > CGRectGetMaxX(bounds) - 1)
            point.x = CGRectGetMaxX(bounds) - 1;
        if (point.y > CGRectGetMaxY(bounds) - 1)
            point.y = CGRectGetMaxY(bounds) - 1;
        return point;
    }

    // Decides how a stroke is sent without sending it. On success an empty text means the key code
    // alone is enough; a filled one means the characters must be attached to the event. Callers
    // pass text in empty, because this method only appends to it.
    HostResult planFor(const KeyStroke& stroke, CGKeyCode& code, std::u16string& text) const {
        if (stroke.named) {
            bool ok = false;
            code = keycodeFor(*stroke.named, ok);
            if (!ok)
                return HostResult::failure(std::string("Key '") + hostKeyName(*stroke.named) +
                                           "' is not available on macOS");
            return HostResult::success();
        }
        char32_t cp = 0;
        if (!decodeSingleCodePoint(stroke.character, cp))
            return HostResult::failure(std::string("Cannot type '") + stroke.character + "': not a single character");
        if (cp < 0x20 || cp == 0x7F)
            return HostResult::failure(std::string("Cannot type a control character"));
        if (ansiKeycodeFor(cp, code))
            return HostResult::success();
        // No key of its own: send the character as text on key 0.
        code = 0;
        // UniChar is a UTF-16 unit, so code points above U+FFFF need a surrogate pair. For
        // U+1F600, v is 0xF600; its top bits 0x3D give 0xD83D and its low ten bits 0x200 give
        // 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
        return HostResult::success();
    }

    HostResult sendKey(const KeyStroke& stroke, bool down) {
        CGKeyCode code = 0;
        std::u16string text;
        if (auto done = planFor(stroke, code, text); !done)
            return done;
        // The flags change before the event is built. Control down therefore already carries the
        // Control flag, and Control up no longer does, which matches what a hardware keyboard
        // reports.
        if (stroke.named) {
            const CGEventFlags flag = flagFor(*stroke.named);
            if (down)
                m_flags |= flag;
            else
                m_flags &= ~flag;
        }
        CGEventRef event = CGEventCreateKeyboardEvent(m_source, code, down);
        if (!event)
            return HostResult::failure(std::string("Cannot create a keyboard event"));
        // The text replaces what key 0 would type; without it the event would type the character
        // of that key. The length counts UTF-16 units, so a surrogate pair counts as 2.
        if (!text.empty())
            CGEventKeyboardSetUnicodeString(event, text.size(), reinterpret_cast<const UniChar*>(text.data()));
        // Set on every key event, so that a 'c' sent between Command down and Command up carries
        // the Command flag and is seen as a shortcut rather than as a plain letter.
        CGEventSetFlags(event, m_flags);
        CGEventPost(kCGHIDEventTap, event);
        CFRelease(event);
        return HostResult::success();
    }

    // Posts one button event at the current pointer location and records it in m_buttonsDown.
    // Presses are always posted, while releases are posted only for a button this object holds
    // down.
    HostResult sendButton(MouseButton button, bool down) {
        CGEventType type = kCGEventLeftMouseDown;
        CGMouseButton cgButton = kCGMouseButtonLeft;
        int bit = 1;
        switch (button) {
        case MouseButton::Left:
            type = down ? kCGEventLeftMouseDown : kCGEventLeftMouseUp;
            break;
        case MouseButton::Right:
            type = down ? kCGEventRightMouseDown : kCGEventRightMouseUp;
            cgButton = kCGMouseButtonRight;
            bit = 2;
            break;
        case MouseButton::Middle:
            type = down ? kCGEventOtherMouseDown : kCGEventOtherMouseUp;
            cgButton = kCGMouseButtonCenter;
            bit = 4;
            break;
        }
        // The mouse controller releases all three buttons before and after a click. This test
        // keeps those calls from posting button-up events that have no matching press.
        if (!down && !(m_buttonsDown & bit))
            return HostResult::success(); // not down: nothing to release
        CGEventRef event = CGEventCreateMouseEvent(m_source, type, currentLocation(), cgButton);
        if (!event)
            return HostResult::failure(std::string("Cannot create a mouse event"));
        CGEventPost(kCGHIDEventTap, event);
        CFRelease(event);
        // Updated only after the event is posted, so a failed creation leaves the mask as it was
        // and a held button can still be released later.
        if (down)
            m_buttonsDown |= bit;
        else
            m_buttonsDown &= ~bit;
        return HostResult::success();
    }

    // The 2 is the number of wheel axes that follow, vertical first and horizontal second, and the
    // amounts count lines rather than pixels.
    HostResult scroll(int vertical, int horizontal) {
        CGEventRef event = CGEventCreateScrollWheelEvent(m_source, kCGScrollEventUnitLine, 2, vertical, horizontal);
        if (!event)
            return HostResult::failure(std::string("Cannot create a scroll event"));
        CGEventPost(kCGHIDEventTap, event);
        CFRelease(event);
        return HostResult::success();
    }

    // Owned by this object and passed to the events it creates; the destructor releases it.
    CGEventSourceRef m_source;
    // Modifiers currently held through sendKey. A press adds its flag and a release removes it, so
    // an unpaired press would mark every later key event.
    CGEventFlags m_flags = 0;
    // One bit per held button: 1 left, 2 right, 4 middle. With left and middle down it is 5.
    // moveBy reads it to choose between a move and a drag.
    int m_buttonsDown = 0;
};

} // namespace

// Succeeds whether or not permission to post events has been granted, so a success result does not
// prove that events reach other applications.
HostValue<std::unique_ptr<HostInput>> createPlatformHostInput() {
    if (!CGPreflightPostEventAccess())
        CGRequestPostEventAccess(); // asks once; events may still be dropped until granted
    return HostValue<std::unique_ptr<HostInput>>::success(std::make_unique<MacHostInput>());
}

} // namespace varek
