#pragma once
// The foreground window of Windows, followed by the system's own event
// (EVENT_SYSTEM_FOREGROUND, delivered through the thread's message loop):
// no Qt here, so that this part compiles in the mingw-w64 crosscheck.

#include <functional>
#include <string>

namespace varek::win {

class ForegroundWatch {
public:
    // `changed` gets the foreground process's image name without its folder
    // ("firefox.exe", "" when it cannot be read) and its process id.  It is
    // called once now and on each change.
    using Callback = std::function<void(const std::wstring& imageName, unsigned long pid)>;
    explicit ForegroundWatch(Callback changed);
    ~ForegroundWatch();
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;

    // The system accepted the hook.
    bool active() const { return m_hook != nullptr; }
    // Reads the foreground window now and reports it.
    void report();

private:
    Callback m_changed;
    void* m_hook = nullptr;
};

} // namespace varek::win
