#pragma once
// What the ring's connection shows on the main window: the connection
// indicator of the status row, the ring name in the header, the view
// toggle and the Connect button.  The main window implements it; the link
// status drives it from the start of the run, with or without a settings
// window.

#include <QString>

namespace varek {

// What the indicator shows: nothing (no ring registered), or a ring that is
// connected, not connected, or being reconnected automatically.
enum class RingStatus { None, Connected, Disconnected, Reconnecting };

class RingIndicator {
public:
    virtual ~RingIndicator() = default;
    virtual void setRingStatus(RingStatus status) = 0;        // labelIcon, labelRingStatus
    virtual void setStatusLabelsVisible(bool visible) = 0;    // the six status labels
    virtual void setCurrentModeText(const QString& text) = 0; // labelCurrentMode
    virtual void setLastGestureText(const QString& text) = 0; // labelLastGestureReceived
    virtual void setRingName(const QString& text) = 0;        // labelRingName
    virtual void showLocalView() = 0;                         // clicks btnLocal
    virtual void showRingView() = 0;                          // clicks btnOnRing
    virtual void updateToolConnectVisibility() = 0;
};

} // namespace varek
