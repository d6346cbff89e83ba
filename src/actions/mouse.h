#pragma once
// The host mouse: mouse actions of gesture records and macro steps, cursor
// snaps, latched presses with their release, and the replay of the ring's
// raw pointer reports.

#include "actions/hostinput.h"
#include "actions/interfaces.h"
#include "actions/keyboard.h"
#include "protocol/opcodes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

class MouseController : public QObject, public PointerReportHandler, public MouseButtonReleaser {
    Q_OBJECT
public:
    // Releases all three buttons at once, so nothing latched by an earlier
    // run stays down.
    explicit MouseController(HostInput& input, Sleeper sleep = sleepMilliseconds, QObject* parent = nullptr);

    // One mouse action by label.  x and y may be null (absent: 0); a value
    // that is not a whole number is an error for every non-snap label.
    [[nodiscard]] Result<void> runMouseEvent(const QString& label, const nlohmann::ordered_json* x,
                                             const nlohmann::ordered_json* y);
    [[nodiscard]] Result<void> runMouseEvent(const QString& label, int x, int y);

    // Three relative moves towards an edge or corner, 2 ms apart.
    [[nodiscard]] Result<void> snapCursorToTarget(long long target);

    // Left, then right, then middle (sent at once); failures are ignored.
    void releaseAllMouseButtons();
    void releaseAllButtons() override { releaseAllMouseButtons(); }

    // A pointer report [code][buttons][dx][dy][scroll][pan].
    [[nodiscard]] Result<void> handleReport(const QByteArray& data);
    [[nodiscard]] Result<void> handlePointerReport(const QByteArray& report) override { return handleReport(report); }

signals:
    // The text for the last-gesture label ("Left Click", "Cursor Move",
    // "Scroll Up", "Pan Left", ...).
    void lastGestureText(const QString& text);

private:
    Result<void> click(MouseButton button);
    // The three releases, not yet flushed.
    void queueReleaseAll();
    // Hands the queued events to the host (one flush per action); the
    // action's own error comes first, else a failure the flush reports.
    Result<void> sent(Result<void> result);
    // The events of one mouse action (not a snap) or pointer report, not
    // yet flushed; a report's label texts are collected in order.
    Result<void> queueMouseEvent(const QString& label, const nlohmann::ordered_json* x,
                                 const nlohmann::ordered_json* y);
    Result<void> queueReport(const PointerReport& report, QStringList& labels);

    HostInput& m_input;
    Sleeper m_sleep;
};

// A stored x or y as an integer: numbers cut towards zero, texts must spell
// a whole number; anything else is an error.
[[nodiscard]] Result<int> mouseCoordinate(const nlohmann::ordered_json* value);

} // namespace varek
