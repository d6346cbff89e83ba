#pragma once
// What the notification router hands work to.  The host-action runtime
// implements these; tests plug in recording versions.

#include <QByteArray>
#include <QString>

#include "protocol/result.h"

namespace varek {

// Runs the action configured for a gesture setting key (e.g. "actionSwipeUp")
// in the current profile.  A failed action's text is printed by the router
// after "Notification Handler Error: ".
class GestureActionRunner {
public:
    virtual ~GestureActionRunner() = default;
    [[nodiscard]] virtual Result<void> runGesture(const QString& settingKey) = 0;
};

// Replays a raw pointer report (codes 1 to 5) as host mouse input.
class PointerReportHandler {
public:
    virtual ~PointerReportHandler() = default;
    [[nodiscard]] virtual Result<void> handlePointerReport(const QByteArray& report) = 0;
};

// Releases every host mouse button (left, right, middle).  Called when the
// link goes down and when the app quits, so no button stays held.
class MouseButtonReleaser {
public:
    virtual ~MouseButtonReleaser() = default;
    virtual void releaseAllButtons() = 0;
};

} // namespace varek
