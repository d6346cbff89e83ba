/*
 * Follows the foreground window through a system event hook and hands its process's image name and
 * id to a callback. The hook calls onForeground(), which finds the watch through g_watch; report()
 * then asks for the foreground window afresh and does not use the event's handle.
 */
#include "focus/windows/windows_foreground.h"

#include <windows.h>

namespace varek::win {

namespace {

// The one watch the hook reports to (the hook's callback has no context).
ForegroundWatch* g_watch = nullptr;

void CALLBACK onForeground(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
    if (event == EVENT_SYSTEM_FOREGROUND && g_watch)
        g_watch->report();
}

std::wstring imageNameOf(DWORD pid) {
    // The limited right is enough for the image name and is granted for more processes than the
    // full query right.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::wstring();
    wchar_t path[MAX_PATH * 2];
    DWORD size = DWORD(sizeof path / sizeof path[0]);
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name.assign(path, size);
        const std::wstring::size_type slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
    }
    CloseHandle(process);
    return name;
}

} // namespace

ForegroundWatch::ForegroundWatch(Callback changed) : m_changed(std::move(changed)) {
    // m_hook stays null here, so this watch's destructor leaves the first one's g_watch alone.
    if (g_watch)
        return; // one watch per process
    m_hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &onForeground, 0, 0,
                             WINEVENT_OUTOFCONTEXT);
    if (m_hook)
        g_watch = this;
    // The hook tells only of later changes, so the present window is reported here.
    report();
}

ForegroundWatch::~ForegroundWatch() {
    if (m_hook) {
        UnhookWinEvent(static_cast<HWINEVENTHOOK>(m_hook));
        g_watch = nullptr;
    }
}

void ForegroundWatch::report() {
    HWND window = GetForegroundWindow();
    DWORD pid = 0;
    if (window)
        GetWindowThreadProcessId(window, &pid);
    if (m_changed)
        m_changed(pid ? imageNameOf(pid) : std::wstring(), pid);
}

} // namespace varek::win
