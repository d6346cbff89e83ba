#pragma once
// What the settings window shows on the main window: the connection
// indicator of the status row, the ring name in the header, the view
// toggle and the Connect button.  The main window implements it.

#include "ui/connectiondot.h"

#include <QString>

namespace varek {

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
