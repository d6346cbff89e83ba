// Host input on Windows: SendInput for keys and the mouse, keybd_event for
// media and browser keys, the Core Audio endpoint volume of the default
// output device, and ShellExecuteW to open a path with its default handler.
// Plain Win32; no Qt here.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h comes first: the other system headers need its definitions.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <objbase.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
// clang-format on

#include "actions/hostinput.h"

#include <map>
#include <string>
#include <vector>

namespace varek {
namespace {

// Maps the portable key names to Win32 virtual keys. Alt is VK_MENU, Page Up and Page Down are
// VK_PRIOR and VK_NEXT, and Meta is the left Windows key. The result 0 means no virtual key, which
// is also how KeyPlan marks it.
WORD virtualKeyFor(HostKey key) {
    switch (key) {
    case HostKey::Alt:
        return VK_MENU;
    case HostKey::Control:
        return VK_CONTROL;
    case HostKey::Shift:
        return VK_SHIFT;
    case HostKey::Meta:
        return VK_LWIN;
    case HostKey::Escape:
        return VK_ESCAPE;
    case HostKey::Return:
        return VK_RETURN;
    case HostKey::Tab:
        return VK_TAB;
    case HostKey::Space:
        return VK_SPACE;
    case HostKey::Delete:
        return VK_DELETE;
    case HostKey::Backspace:
        return VK_BACK;
    case HostKey::F1:
        return VK_F1;
    case HostKey::F2:
        return VK_F2;
    case HostKey::F3:
        return VK_F3;
    case HostKey::F4:
        return VK_F4;
    case HostKey::F5:
        return VK_F5;
    case HostKey::F6:
        return VK_F6;
    case HostKey::F7:
        return VK_F7;
    case HostKey::F8:
        return VK_F8;
    case HostKey::F9:
        return VK_F9;
    case HostKey::F10:
        return VK_F10;
    case HostKey::F11:
        return VK_F11;
    case HostKey::F12:
        return VK_F12;
    case HostKey::PageUp:
        return VK_PRIOR;
    case HostKey::PageDown:
        return VK_NEXT;
    case HostKey::Home:
        return VK_HOME;
    case HostKey::End:
        return VK_END;
    case HostKey::Up:
        return VK_UP;
    case HostKey::Down:
        return VK_DOWN;
    case HostKey::Right:
        return VK_RIGHT;
    case HostKey::Left:
        return VK_LEFT;
    case HostKey::Insert:
        return VK_INSERT;
    case HostKey::Pause:
        return VK_PAUSE;
    }
    return 0;
}

// Keys that live in the extended block of the keyboard.
bool isExtended(WORD vk) {
    // The navigation keys share scan codes with the numeric keypad; without the extended flag,
    // Home could be taken for keypad 7.
    switch (vk) {
    case VK_DELETE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_INSERT:
    case VK_LWIN:
        return true;
    default:
        return false;
    }
}

// Call this straight after the failing function: another Win32 call in between may replace the
// thread's last error.
std::string lastErrorText(const char* what) {
    return std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")";
}

// Hands the whole batch to one SendInput call, so that input from the user or other programs
// cannot land between its events.
HostResult sendInputs(std::vector<INPUT>& inputs) {
    if (inputs.empty())
        return HostResult::success();
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // SendInput returns how many events it inserted. After a short count the events already
    // inserted stay sent; nothing is taken back.
    if (sent != inputs.size())
        return HostResult::failure(lastErrorText("SendInput"));
    return HostResult::success();
}

INPUT keyInput(WORD vk, WORD scan, DWORD flags) {
    INPUT in;
    // Zeroing also covers the fields not set below; a zero time lets the system supply the
    // timestamp.
    ZeroMemory(&in, sizeof(in));
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    return in;
}

INPUT mouseInput(LONG dx, LONG dy, DWORD data, DWORD flags) {
    INPUT in;
    ZeroMemory(&in, sizeof(in));
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

// How a key is sent: a virtual key, or a Unicode character (UTF-16 units)
// when the current layout has no key for it.
struct KeyPlan {
    // 0 means the key is sent through `unicode` instead.
    WORD vk = 0;
    std::wstring unicode;
};

class WindowsHostInput final : public HostInput {
public:
    bool hasKey(HostKey) const override { return true; }

    HostResult checkKey(const KeyStroke& stroke) override {
        // The plan is thrown away: this runs the same checks as sending does, but sends nothing.
        KeyPlan plan;
        return planFor(stroke, plan);
    }

    HostResult pressKey(const KeyStroke& stroke) override { return sendKey(stroke, false); }
    HostResult releaseKey(const KeyStroke& stroke) override { return sendKey(stroke, true); }

    HostResult moveBy(int dx, int dy) override {
        // MOUSEEVENTF_MOVE without the absolute flag is a relative move, so the user's pointer
        // speed and acceleration settings can change the distance covered.
        std::vector<INPUT> inputs{mouseInput(dx, dy, 0, MOUSEEVENTF_MOVE)};
        return sendInputs(inputs);
    }

    HostResult pressButton(MouseButton button) override {
        std::vector<INPUT> inputs{mouseInput(0, 0, 0, downFlag(button))};
        return sendInputs(inputs);
    }

    HostResult releaseButton(MouseButton button) override {
        std::vector<INPUT> inputs{mouseInput(0, 0, 0, upFlag(button))};
        return sendInputs(inputs);
    }

    HostResult clickButton(MouseButton button) override {
        // Both events go in one batch, so no other input can fall between press and release.
        std::vector<INPUT> inputs{mouseInput(0, 0, 0, downFlag(button)), mouseInput(0, 0, 0, upFlag(button))};
        return sendInputs(inputs);
    }

    HostResult scrollVertical(int steps) override {
        if (steps == 0)
            return HostResult::success();
        // One step is one wheel notch, WHEEL_DELTA (120). A step of -1 becomes -120, stored in the
        // unsigned field as 0xFFFFFF88 and read back by the system as signed. Positive steps turn
        // the wheel away from the user.
        std::vector<INPUT> inputs{mouseInput(0, 0, static_cast<DWORD>(steps * WHEEL_DELTA), MOUSEEVENTF_WHEEL)};
        return sendInputs(inputs);
    }

    HostResult scrollHorizontal(int steps) override {
        if (steps == 0)
            return HostResult::success();
        // For the horizontal wheel, positive steps scroll right.
        std::vector<INPUT> inputs{mouseInput(0, 0, static_cast<DWORD>(steps * WHEEL_DELTA), MOUSEEVENTF_HWHEEL)};
        return sendInputs(inputs);
    }

private:
    static DWORD downFlag(MouseButton button) {
        switch (button) {
        case MouseButton::Left:
            return MOUSEEVENTF_LEFTDOWN;
        case MouseButton::Right:
            return MOUSEEVENTF_RIGHTDOWN;
        case MouseButton::Middle:
            return MOUSEEVENTF_MIDDLEDOWN;
        }
        return MOUSEEVENTF_LEFTDOWN;
    }

    static DWORD upFlag(MouseButton button) {
        switch (button) {
        case MouseButton::Left:
            return MOUSEEVENTF_LEFTUP;
        case MouseButton::Right:
            return MOUSEEVENTF_RIGHTUP;
        case MouseButton::Middle:
            return MOUSEEVENTF_MIDDLEUP;
        }
        return MOUSEEVENTF_LEFTUP;
    }

    // Decides how a stroke is sent, for both checkKey() and sendKey(). Named keys use the table; a
    // character uses its key in the current layout, or else goes out as Unicode text.
    static HostResult planFor(const KeyStroke& stroke, KeyPlan& plan) {
        if (stroke.named) {
            plan.vk = virtualKeyFor(*stroke.named);
            return HostResult::success();
        }
        char32_t cp = 0;
        if (!decodeSingleCodePoint(stroke.character, cp))
            return HostResult::failure(std::string("Cannot type '") + stroke.character + "': not a single character");
        // Control characters, such as tab or newline, are refused here; those keys have to come as
        // named strokes.
        if (cp < 0x20 || cp == 0x7F)
            return HostResult::failure("Cannot type a control character");
        std::wstring units;
        if (cp >= 0x10000) {
            // Characters above U+FFFF need a UTF-16 surrogate pair. For U+1F600, v is 0xF600: its
            // upper bits give 0xD83D and its low ten bits 0xDE00.
            const char32_t v = cp - 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(cp));
        }
        // VkKeyScanW takes a single UTF-16 unit, so surrogate pairs go straight to the Unicode
        // route.
        if (units.size() == 1) {
            // A letter's key is its upper-case virtual key; the stored case
            // does not add Shift.
            const SHORT scan = VkKeyScanW(units[0]);
            // The low byte is the virtual key and the high byte the shift state, with -1 for no
            // key. On a US layout 'a' gives 0x0041 and 'A' gives 0x0141; both end up as key 0x41.
            if (scan != -1 && (scan & 0xFF) != 0xFF) {
                plan.vk = static_cast<WORD>(scan & 0xFF);
                return HostResult::success();
            }
        }
        plan.unicode = units;
        return HostResult::success();
    }

    // Press and release build the same plan and differ only in the key-up flag.
    HostResult sendKey(const KeyStroke& stroke, bool up) {
        KeyPlan plan;
        if (auto done = planFor(stroke, plan); !done)
            return done;
        std::vector<INPUT> inputs;
        if (plan.vk) {
            DWORD flags = up ? KEYEVENTF_KEYUP : 0;
            if (isExtended(plan.vk))
                flags |= KEYEVENTF_EXTENDEDKEY;
            // The virtual key still identifies the key, as KEYEVENTF_SCANCODE is not set; the scan
            // code is there for programs that read it.
            const WORD scan = static_cast<WORD>(MapVirtualKeyW(plan.vk, MAPVK_VK_TO_VSC));
            inputs.push_back(keyInput(plan.vk, scan, flags));
        } else {
            // Unicode input requires virtual key 0 and the UTF-16 unit in the scan code field.
            // Both halves of a surrogate pair travel in the same batch.
            for (wchar_t unit : plan.unicode)
                inputs.push_back(keyInput(0, static_cast<WORD>(unit), KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0)));
        }
        return sendInputs(inputs);
    }
};

class WindowsVirtualKeySender final : public VirtualKeySender {
public:
    void keybdEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) override {
        // The values pass through unchanged. keybd_event returns nothing, so a failure cannot be
        // reported.
        keybd_event(virtualKey, scanCode, flags, 0);
    }
};

std::string hresultText(const char* what, HRESULT hr) {
    // The text needs 11 bytes: "0x", eight digits and the terminator. An HRESULT of E_FAIL reads
    // "0x80004005".
    char buffer[32];
    wsprintfA(buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " failed (" + buffer + ")";
}

// Owns one reference to the COM interface and, when `uninitialize` is set, one COM initialization
// of the thread that opened it. It should therefore be destroyed on that thread. The endpoint must
// not be null, because the volume and mute methods use it without a test.
class WindowsEndpointVolume final : public EndpointVolume {
public:
    WindowsEndpointVolume(IAudioEndpointVolume* endpoint, bool uninitialize)
        : m_endpoint(endpoint), m_uninitialize(uninitialize) {}
    ~WindowsEndpointVolume() override {
        // The interface is released first: after CoUninitialize the code behind it may already be
        // unloaded.
        if (m_endpoint)
            m_endpoint->Release();
        if (m_uninitialize)
            CoUninitialize();
    }

    HostValue<float> masterScalar() override {
        float value = 0;
        const HRESULT hr = m_endpoint->GetMasterVolumeLevelScalar(&value);
        if (FAILED(hr))
            return HostValue<float>::failure(hresultText("GetMasterVolumeLevelScalar", hr));
        return HostValue<float>::success(value);
    }

    HostResult setMasterScalar(float value) override {
        // The null event context means change notifications for this call do not identify us as
        // their source.
        const HRESULT hr = m_endpoint->SetMasterVolumeLevelScalar(value, nullptr);
        return FAILED(hr) ? HostResult::failure(hresultText("SetMasterVolumeLevelScalar", hr)) : HostResult::success();
    }

    HostValue<bool> mute() override {
        BOOL value = FALSE;
        const HRESULT hr = m_endpoint->GetMute(&value);
        if (FAILED(hr))
            return HostValue<bool>::failure(hresultText("GetMute", hr));
        return HostValue<bool>::success(value != FALSE);
    }

    HostResult setMute(bool muted) override {
        const HRESULT hr = m_endpoint->SetMute(muted ? TRUE : FALSE, nullptr);
        return FAILED(hr) ? HostResult::failure(hresultText("SetMute", hr)) : HostResult::success();
    }

private:
    IAudioEndpointVolume* m_endpoint;
    bool m_uninitialize;
};

} // namespace

// This platform needs no setup, so creation always reports success.
HostValue<std::unique_ptr<HostInput>> createPlatformHostInput() {
    return HostValue<std::unique_ptr<HostInput>>::success(std::make_unique<WindowsHostInput>());
}

std::unique_ptr<VirtualKeySender> createPlatformVirtualKeySender() {
    return std::make_unique<WindowsVirtualKeySender>();
}

// Opens the default output device's volume in steps: libraries, COM, device enumerator, device,
// volume interface. Each failure returns a result with error text and no endpoint, after undoing
// the COM initialization if this call made one.
EndpointVolumeOpen openPlatformEndpointVolume() {
    EndpointVolumeOpen result;
    HMODULE ole = LoadLibraryW(L"ole32.dll");
    HMODULE mmdev = LoadLibraryW(L"mmdevapi.dll");
    if (!ole || !mmdev) {
        // Lets VolumeController print its warning about missing dependencies instead of the one
        // about failed initialization.
        result.librariesMissing = true;
        result.error = lastErrorText("LoadLibrary");
        return result;
    }

    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread already initialized this way, counts as success and needs its own
    // CoUninitialize. If the thread uses another threading model the call fails, yet COM is
    // usable; the code goes on but must not uninitialize.
    const bool uninitialize = SUCCEEDED(init);
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr)) {
        result.error = hresultText("CoCreateInstance(MMDeviceEnumerator)", hr);
        if (uninitialize)
            CoUninitialize();
        return result;
    }
    IMMDevice* device = nullptr;
    // The device that is default at this moment; the endpoint stays bound to it if the user later
    // picks another.
    hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
    // Released before the check, so the success and failure paths both drop it.
    enumerator->Release();
    if (FAILED(hr)) {
        result.error = hresultText("GetDefaultAudioEndpoint", hr);
        if (uninitialize)
            CoUninitialize();
        return result;
    }
    IAudioEndpointVolume* endpoint = nullptr;
    hr = device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&endpoint));
    // The activated interface holds its own reference, so the device is no longer needed.
    device->Release();
    if (FAILED(hr)) {
        result.error = hresultText("IMMDevice::Activate(IAudioEndpointVolume)", hr);
        if (uninitialize)
            CoUninitialize();
        return result;
    }
    // From here the object owns both the interface and the pending CoUninitialize, so neither is
    // undone here.
    result.endpoint = std::make_unique<WindowsEndpointVolume>(endpoint, uninitialize);
    return result;
}

HostResult platformShellOpen(const std::string& utf8Path) {
    // The first call only measures, the second converts. With an explicit byte count the length
    // has no terminator; the wstring adds its own. For example, the two UTF-8 bytes of "é" give
    // length 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), static_cast<int>(utf8Path.size()), nullptr, 0);
    std::wstring path(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), static_cast<int>(utf8Path.size()), path.data(), length);
    const HINSTANCE code = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The returned HINSTANCE is not a real handle but a number: above 32 means success, and 2, for
    // instance, means file not found. Success says the open was launched, not that the program has
    // finished.
    if (reinterpret_cast<INT_PTR>(code) <= 32)
        return HostResult::failure("ShellExecuteW failed (code " + std::to_string(reinterpret_cast<INT_PTR>(code)) +
                                   ")");
    return HostResult::success();
}

} // namespace varek
