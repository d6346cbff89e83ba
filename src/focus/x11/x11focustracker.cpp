#include "focus/x11/x11focustracker.h"

#include <QSocketNotifier>
#include <QSysInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace varek {

namespace {

// Errors of our requests (a window that went away between the event and the
// read) are expected: while a trap is set they are counted for our display
// instead of ending the program, as Xlib's default handler would.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        s_display = display;
        s_errors = 0;
        sPrevious = XSetErrorHandler(&ErrorTrap::handler);
    }
    ~ErrorTrap() {
        XSetErrorHandler(sPrevious);
        s_display = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the replies and tells whether any request failed.
    bool failed() {
        XSync(s_display, False);
        return s_errors > 0;
    }

private:
    static int handler(Display* display, XErrorEvent* event) {
        if (display == s_display) {
            ++s_errors;
            return 0;
        }
        return sPrevious ? sPrevious(display, event) : 0;
    }
    static inline Display* s_display = nullptr;
    static inline int s_errors = 0;
    static inline XErrorHandler sPrevious = nullptr;
};

// One 32-bit item of `property` on `window`, or 0.
unsigned long readCard32(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &actualFormat, &count, &after,
                           &data) == Success &&
        actualType == type && actualFormat == 32 && count == 1 && data)
        value = reinterpret_cast<unsigned long*>(data)[0]; // 32-bit items arrive as longs
    if (data)
        XFree(data);
    return value;
}

} // namespace

std::unique_ptr<X11FocusTracker> X11FocusTracker::open(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11FocusTracker>(new X11FocusTracker(display));
}

X11FocusTracker::X11FocusTracker(Display* display)
    : m_display(display), m_root(DefaultRootWindow(display)),
      m_activeAtom(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
      m_pidAtom(XInternAtom(display, "_NET_WM_PID", False)) {
    XSelectInput(m_display, m_root, PropertyChangeMask);
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11FocusTracker::readEvents);
    update();
    readEvents(); // whatever the first reads queued
}

X11FocusTracker::~X11FocusTracker() {
    delete m_notifier;
    XCloseDisplay(m_display);
}

void X11FocusTracker::readEvents() {
    bool changed = false;
    // XPending reads what the socket holds; replies read meanwhile may have
    // queued more events, hence the loop.
    while (XPending(m_display) > 0) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == PropertyNotify) {
                const XPropertyEvent& p = event.xproperty;
                if ((p.window == m_root && p.atom == m_activeAtom) ||
                    (p.window == m_watched && p.window != m_root &&
                     (p.atom == XA_WM_CLASS || p.atom == m_pidAtom || p.atom == XA_WM_CLIENT_MACHINE)))
                    changed = true;
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == m_watched) {
                changed = true;
            }
        }
        if (changed) {
            update();
            changed = false;
        }
    }
}

void X11FocusTracker::watchWindow(unsigned long window) {
    if (window == m_watched)
        return;
    ErrorTrap trap(m_display);
    if (m_watched)
        XSelectInput(m_display, m_watched, NoEventMask);
    m_watched = window;
    if (m_watched)
        XSelectInput(m_display, m_watched, PropertyChangeMask | StructureNotifyMask);
    (void)trap.failed(); // a window already gone is read as nothing below
}

void X11FocusTracker::update() {
    const Window active = readCard32(m_display, m_root, m_activeAtom, XA_WINDOW);
    watchWindow(active);
    FocusedApp app;
    if (active) {
        ErrorTrap trap(m_display);
        unsigned long pid = readCard32(m_display, active, m_pidAtom, XA_CARDINAL);
        // The pid of a client on another machine (ssh -X) names some process
        // of this one: not used.  Host names compare by their first label
        // ("box" and "box.local" are this machine).
        XTextProperty machine{nullptr, None, 0, 0};
        if (XGetWMClientMachine(m_display, active, &machine) && machine.value) {
            const QString host =
                QString::fromLocal8Bit(reinterpret_cast<const char*>(machine.value), int(machine.nitems));
            const QString here = QSysInfo::machineHostName();
            if (host.section(QLatin1Char('.'), 0, 0)
                    .compare(here.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) != 0)
                pid = 0;
        }
        if (machine.value)
            XFree(machine.value);
        XClassHint hint{nullptr, nullptr};
        const bool hasClass = XGetClassHint(m_display, active, &hint) != 0;
        const bool gone = trap.failed();
        if (!gone) {
            app.pid = qint64(pid);
            addFocusName(app.names, executableNameOfProcess(app.pid));
            if (hasClass) {
                addFocusName(app.names, QString::fromLocal8Bit(hint.res_name));
                addFocusName(app.names, QString::fromLocal8Bit(hint.res_class));
            }
        }
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    setCurrent(std::move(app));
}

} // namespace varek
