// The focus backend of this desktop, chosen at run time.
#include "focus/focustracker.h"

#include "protocol/log.h"

#include <QtGlobal>

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
namespace varek {
// Declared here and not in a header; the platform's own source file defines it.
std::unique_ptr<FocusTracker> createPlatformFocusTracker();
std::unique_ptr<FocusTracker> createFocusTracker() {
    return createPlatformFocusTracker();
}
} // namespace varek
#else
#include "focus/dbus/dbusfocustracker.h"
#ifdef VAREK_FOCUS_X11
#include "focus/x11/x11focustracker.h"
#endif

namespace varek {

std::unique_ptr<FocusTracker> createFocusTracker() {
#ifdef VAREK_FOCUS_X11
    // Either sign is enough, because a Wayland session often sets DISPLAY too for XWayland, where
    // an X11 tracker would miss the native Wayland windows.
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !wayland) {
        // open() gives null when the display cannot be opened, and control then falls through to
        // D-Bus.
        if (auto x11 = X11FocusTracker::open())
            return x11;
        logLine(QStringLiteral("Focus: cannot open the X display; following focus over D-Bus"));
    }
#endif
    return std::make_unique<DBusFocusTracker>(QDBusConnection::sessionBus());
}

} // namespace varek
#endif
