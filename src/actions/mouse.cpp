/*
 * Turns mouse action labels and pointer reports into host input calls. Both paths queue their
 * events first and flush them through sent(), so one action goes out together; a snap is the
 * exception and flushes after every move. Clicks are surrounded by a release of all buttons so
 * that no earlier press mixes with them. Labels and report codes that are not recognised succeed
 * without doing anything, while bad coordinates and host input failures come back as errors.
 */
#include "actions/mouse.h"

#include "actionrules/mouse_labels.h"
#include "actions/host_result.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"

#include <cmath>
#include <limits>

namespace varek {

namespace {

// The limits are tested before the cast because converting an out-of-range floating value to int
// is undefined. NaN would pass both tests, so callers must exclude it first.
int clampToInt(long double value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

// Accepts the loose forms a stored coordinate may take: an absent value is 0, true is 1, 2.9 is 2,
// -2.9 is -2 and the string " 12 " is 12. A string such as "1.5", a JSON null, an array or an
// object is an error that quotes the value.
Result<int> mouseCoordinate(const nlohmann::ordered_json* value) {
    if (!value)
        return Result<int>::success(0);
    if (value->is_boolean())
        return Result<int>::success(value->get<bool>() ? 1 : 0);
    if (value->is_number_integer()) {
        // Unsigned values are read as unsigned first, since one above the signed 64-bit range
        // would turn negative as long long. 18446744073709551615 ends up as 2147483647.
        if (value->is_number_unsigned())
            return Result<int>::success(clampToInt(static_cast<long double>(value->get<unsigned long long>())));
        return Result<int>::success(clampToInt(static_cast<long double>(value->get<long long>())));
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // An infinite or NaN value skips this return and reaches the failure at the end.
        if (std::isfinite(d))
            return Result<int>::success(clampToInt(std::trunc(static_cast<long double>(d))));
    } else if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok, 10);
        if (ok && !text.isEmpty())
            return Result<int>::success(clampToInt(static_cast<long double>(n)));
    }
    return Result<int>::failure(
        QStringLiteral("Invalid mouse coordinate: %1").arg(QString::fromStdString(value->dump())));
}

// Starts by releasing all buttons. The input is held by reference, so it must outlive the
// controller.
MouseController::MouseController(HostInput& input, Sleeper sleep, QObject* parent)
    : QObject(parent), m_input(input), m_sleep(std::move(sleep)) {
    releaseAllMouseButtons();
}

// Does not flush, so the releases can be part of a larger batch; the caller has to flush.
void MouseController::queueReleaseAll() {
    (void)m_input.releaseButton(MouseButton::Left);
    (void)m_input.releaseButton(MouseButton::Right);
    (void)m_input.releaseButton(MouseButton::Middle);
}

void MouseController::releaseAllMouseButtons() {
    queueReleaseAll();
    (void)m_input.flush(); // failures while releasing are ignored
}

// Flushes even when queueing failed, so that events queued before the failure, such as releases,
// still go out now and not with a later action. The queueing error takes precedence over a flush
// error.
Result<void> MouseController::sent(Result<void> result) {
    const HostResult flushed = m_input.flush();
    if (!result)
        return result;
    return toResult(flushed);
}

Result<void> MouseController::click(MouseButton button) {
    return toResult(m_input.clickButton(button));
}

// Repeats the same move SNAP_SLAM_COUNT times, pausing after each one, and stops at the first
// failure. A target without a delta counts as success with no movement. The pauses go through
// m_sleep, so the call lasts as long as all of them together.
Result<void> MouseController::snapCursorToTarget(long long target) {
    const auto delta = snapSlamDeltaForTarget(target);
    if (!delta)
        return Result<void>::success();
    for (int i = 0; i < SNAP_SLAM_COUNT; ++i) {
        // Each move reaches the display before the pause that follows it.
        const HostResult moved = m_input.moveBy(delta->dx, delta->dy);
        if (auto done = sent(toResult(moved)); !done)
            return done;
        // Rounded rather than truncated, because the product can land just below a whole number of
        // milliseconds.
        m_sleep(static_cast<int>(std::lround(SNAP_STEP_DELAY_SEC * 1000)));
    }
    return Result<void>::success();
}

// Wraps the integers as JSON so that both overloads share one path; the pointers stay valid
// because the call finishes before jx and jy go away.
Result<void> MouseController::runMouseEvent(const QString& label, int x, int y) {
    const nlohmann::ordered_json jx = x, jy = y;
    return runMouseEvent(label, &jx, &jy);
}

Result<void> MouseController::runMouseEvent(const QString& rawLabel, const nlohmann::ordered_json* x,
                                            const nlohmann::ordered_json* y) {
    const QString label = normalizeMouseActionLabel(rawLabel);
    // Snap labels leave here before x and y are looked at, so an invalid coordinate cannot make
    // them fail.
    if (const auto target = mouseSnapTargetForLabel(label))
        return snapCursorToTarget(*target);
    // The action's events go out together.
    return sent(queueMouseEvent(label, x, y));
}

Result<void> MouseController::queueMouseEvent(const QString& label, const nlohmann::ordered_json* x,
                                              const nlohmann::ordered_json* y) {
    // Both coordinates are parsed before any label is compared and before anything is queued. A
    // bad x therefore fails a click as well, with no event sent.
    const Result<int> dx = mouseCoordinate(x);
    if (!dx)
        return Result<void>::failure(dx.error());
    const Result<int> dy = mouseCoordinate(y);
    if (!dy)
        return Result<void>::failure(dy.error());

    const QString lower = label.toLower();
    if (lower == QString::fromUtf8(MOUSE_MOVE_ACTION).toLower()) {
        if (auto done = m_input.moveBy(*dx, *dy); !done)
            return toResult(done);
        return Result<void>::success();
    }

    // The index ties this array to the click, press and legacy label lists, so all of them must
    // keep the order left, right, middle.
    static const MouseButton order[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
    for (int i = 0; i < 3; ++i) {
        if (lower == MOUSE_CLICK_ACTIONS[i].toLower()) {
            // A button still held by an earlier press action is let go first, so the click does
            // not happen in the middle of a drag.
            queueReleaseAll();
            if (auto done = click(order[i]); !done)
                return done;
            queueReleaseAll();
            return Result<void>::success();
        }
    }

    static const QStringList legacyPresses = {QStringLiteral("mouse left press"), QStringLiteral("mouse right press"),
                                              QStringLiteral("mouse middle press")};
    for (int i = 0; i < 3; ++i) {
        // A press releases nothing, neither itself nor other buttons. The button stays down across
        // later moves, which is how a drag is made, until a click or a release action ends it.
        if (lower == MOUSE_PRESS_ACTIONS[i].toLower() || lower == legacyPresses[i]) {
            if (auto done = m_input.pressButton(order[i]); !done)
                return toResult(done);
            return Result<void>::success();
        }
    }

    if (label == QString::fromUtf8(MOUSE_RELEASE_ACTION) || lower == QLatin1String("mouse release") ||
        lower == QLatin1String("release all mouse buttons")) {
        queueReleaseAll();
        return Result<void>::success();
    }
    return Result<void>::success();
}

// A report that cannot be parsed is logged and counts as success. Labels gathered before a failure
// are still emitted, and the failure is returned after them.
Result<void> MouseController::handleReport(const QByteArray& data) {
    const auto report = parsePointerReport(data);
    if (!report) {
        logLine(QStringLiteral("Invalid report length: %1").arg(data.size()));
        return Result<void>::success();
    }
    // The report's events go out first, in one write; the label texts
    // follow, in the order of the events they name.
    QStringList labels;
    const Result<void> result = sent(queueReport(*report, labels));
    for (const QString& text : labels)
        emit lastGestureText(text);
    return result;
}

Result<void> MouseController::queueReport(const PointerReport& report, QStringList& labels) {
    switch (report.code) {
    case 1:
    case 2: {
        // An empty button mask means that everything is let go; no label is added for it.
        if (report.buttons == 0) {
            queueReleaseAll();
            return Result<void>::success();
        }
        queueReleaseAll();
        static const struct {
            uint8_t bit;
            MouseButton button;
            const char* text;
        } buttons[] = {{MOUSE_BUTTON_LEFT, MouseButton::Left, "Left Click"},
                       {MOUSE_BUTTON_RIGHT, MouseButton::Right, "Right Click"},
                       {MOUSE_BUTTON_MIDDLE, MouseButton::Middle, "Middle Click"}};
        // Each set bit gives its own click, in table order. A mask with the left and middle bits
        // queues a left click and then a middle click, and adds two labels.
        for (const auto& b : buttons) {
            if (report.buttons & b.bit) {
                labels.append(QString::fromLatin1(b.text));
                if (auto done = click(b.button); !done)
                    return done;
            }
        }
        queueReleaseAll();
        return Result<void>::success();
    }
    case 3:
        // The label is added only once the move is accepted, so a failed move emits no text;
        // scroll and pan below work the same way.
        if (auto done = m_input.moveBy(report.dx, report.dy); !done)
            return toResult(done);
        labels.append(QStringLiteral("Cursor Move"));
        return Result<void>::success();
    case 4:
        if (auto done = m_input.scrollVertical(report.scroll); !done)
            return toResult(done);
        labels.append(report.scroll > 0 ? QStringLiteral("Scroll Up") : QStringLiteral("Scroll Down"));
        return Result<void>::success();
    case 5:
        if (auto done = m_input.scrollHorizontal(report.pan); !done)
            return toResult(done);
        labels.append(report.pan > 0 ? QStringLiteral("Pan Right") : QStringLiteral("Pan Left"));
        return Result<void>::success();
    default:
        return Result<void>::success();
    }
}

} // namespace varek
