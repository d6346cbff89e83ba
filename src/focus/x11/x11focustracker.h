#pragma once
// The focused application on X11: the root window's _NET_ACTIVE_WINDOW,
// watched through PropertyNotify on a connection of its own, read when it
// changes.  For the active window: the executable of its _NET_WM_PID and the
// two names of its WM_CLASS.

#include "focus/focustracker.h"

#include <memory>

struct _XDisplay;
class QSocketNotifier;

namespace varek {

class X11FocusTracker final : public FocusTracker {
    Q_OBJECT
public:
    // Connects to `displayName` (null: $DISPLAY); null when that fails.
    static std::unique_ptr<X11FocusTracker> open(const char* displayName = nullptr);
    ~X11FocusTracker() override;

    QString backend() const override { return QStringLiteral("x11"); }

private:
    explicit X11FocusTracker(_XDisplay* display);
    void readEvents();
    void update();
    void watchWindow(unsigned long window);

    _XDisplay* m_display;
    unsigned long m_root = 0;
    unsigned long m_activeAtom = 0;
    unsigned long m_pidAtom = 0;
    unsigned long m_watched = 0; // the active window, for its property changes and its end
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace varek
