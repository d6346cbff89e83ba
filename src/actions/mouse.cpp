#include "actions/mouse.h"

#include "actionrules/mouse_labels.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"

#include <cmath>
#include <limits>

namespace varek {

namespace {

QString to_qstring(const std::string& text) {
    return QString::fromStdString(text);
}

int clamp_to_int(long double value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

std::optional<int> mouse_coordinate(const nlohmann::ordered_json* value, QString& error) {
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned())
            return clamp_to_int(static_cast<long double>(value->get<unsigned long long>()));
        return clamp_to_int(static_cast<long double>(value->get<long long>()));
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d))
            return clamp_to_int(std::trunc(static_cast<long double>(d)));
    } else if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok, 10);
        if (ok && !text.isEmpty())
            return clamp_to_int(static_cast<long double>(n));
    }
    error = QStringLiteral("Invalid mouse coordinate: %1").arg(QString::fromStdString(value->dump()));
    return std::nullopt;
}

MouseController::MouseController(HostInput& input, Sleeper sleep, QObject* parent)
    : QObject(parent), m_input(input), m_sleep(std::move(sleep)) {
    release_all_mouse_buttons();
}

void MouseController::queueReleaseAll() {
    (void)m_input.releaseButton(MouseButton::Left);
    (void)m_input.releaseButton(MouseButton::Right);
    (void)m_input.releaseButton(MouseButton::Middle);
}

void MouseController::release_all_mouse_buttons() {
    queueReleaseAll();
    (void)m_input.flush(); // failures while releasing are ignored
}

std::optional<QString> MouseController::sent(std::optional<QString> result) {
    const HostResult flushed = m_input.flush();
    if (result)
        return result;
    if (flushed)
        return to_qstring(*flushed);
    return std::nullopt;
}

std::optional<QString> MouseController::click(MouseButton button) {
    if (auto err = m_input.clickButton(button))
        return to_qstring(*err);
    return std::nullopt;
}

std::optional<QString> MouseController::_snap_cursor_to_target(long long target) {
    const auto delta = _snap_slam_delta_for_target(target);
    if (!delta)
        return std::nullopt;
    for (int i = 0; i < SNAP_SLAM_COUNT; ++i) {
        // Each move reaches the display before the pause that follows it.
        HostResult moved = m_input.moveBy(delta->dx, delta->dy);
        if (auto err = sent(moved ? std::optional<QString>(to_qstring(*moved)) : std::nullopt))
            return err;
        m_sleep(static_cast<int>(std::lround(SNAP_STEP_DELAY_SEC * 1000)));
    }
    return std::nullopt;
}

std::optional<QString> MouseController::runMouseEvent(const QString& label, int x, int y) {
    const nlohmann::ordered_json jx = x, jy = y;
    return runMouseEvent(label, &jx, &jy);
}

std::optional<QString> MouseController::runMouseEvent(const QString& rawLabel, const nlohmann::ordered_json* x,
                                                      const nlohmann::ordered_json* y) {
    const QString label = _normalize_mouse_action_label(rawLabel);
    if (const auto target = mouse_snap_target_for_label(label))
        return _snap_cursor_to_target(*target);
    // The action's events go out together.
    return sent(queueMouseEvent(label, x, y));
}

std::optional<QString> MouseController::queueMouseEvent(const QString& label, const nlohmann::ordered_json* x,
                                                        const nlohmann::ordered_json* y) {
    QString error;
    const auto dx = mouse_coordinate(x, error);
    if (!dx)
        return error;
    const auto dy = mouse_coordinate(y, error);
    if (!dy)
        return error;

    const QString lower = label.toLower();
    if (lower == QString::fromUtf8(MOUSE_MOVE_ACTION).toLower()) {
        if (auto err = m_input.moveBy(*dx, *dy))
            return to_qstring(*err);
        return std::nullopt;
    }

    static const MouseButton order[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
    for (int i = 0; i < 3; ++i) {
        if (lower == MOUSE_CLICK_ACTIONS[i].toLower()) {
            queueReleaseAll();
            if (auto err = click(order[i]))
                return err;
            queueReleaseAll();
            return std::nullopt;
        }
    }

    static const QStringList legacyPresses = {QStringLiteral("mouse left press"), QStringLiteral("mouse right press"),
                                              QStringLiteral("mouse middle press")};
    for (int i = 0; i < 3; ++i) {
        if (lower == MOUSE_PRESS_ACTIONS[i].toLower() || lower == legacyPresses[i]) {
            if (auto err = m_input.pressButton(order[i]))
                return to_qstring(*err);
            return std::nullopt;
        }
    }

    if (label == QString::fromUtf8(MOUSE_RELEASE_ACTION) || lower == QLatin1String("mouse release") ||
        lower == QLatin1String("release all mouse buttons")) {
        queueReleaseAll();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> MouseController::handle_report(const QByteArray& data) {
    const auto report = parse_pointer_report(data);
    if (!report) {
        log_line(QStringLiteral("Invalid report length: %1").arg(data.size()));
        return std::nullopt;
    }
    // The report's events go out first, in one write; the label texts
    // follow, in the order of the events they name.
    QStringList labels;
    const std::optional<QString> result = sent(queueReport(*report, labels));
    for (const QString& text : labels)
        emit lastGestureText(text);
    return result;
}

std::optional<QString> MouseController::queueReport(const PointerReport& report, QStringList& labels) {
    switch (report.code) {
    case 1:
    case 2: {
        if (report.buttons == 0) {
            queueReleaseAll();
            return std::nullopt;
        }
        queueReleaseAll();
        static const struct {
            uint8_t bit;
            MouseButton button;
            const char* text;
        } buttons[] = {{MOUSE_BUTTON_LEFT, MouseButton::Left, "Left Click"},
                       {MOUSE_BUTTON_RIGHT, MouseButton::Right, "Right Click"},
                       {MOUSE_BUTTON_MIDDLE, MouseButton::Middle, "Middle Click"}};
        for (const auto& b : buttons) {
            if (report.buttons & b.bit) {
                labels.append(QString::fromLatin1(b.text));
                if (auto err = click(b.button))
                    return err;
            }
        }
        queueReleaseAll();
        return std::nullopt;
    }
    case 3:
        if (auto err = m_input.moveBy(report.dx, report.dy))
            return to_qstring(*err);
        labels.append(QStringLiteral("Cursor Move"));
        return std::nullopt;
    case 4:
        if (auto err = m_input.scrollVertical(report.scroll))
            return to_qstring(*err);
        labels.append(report.scroll > 0 ? QStringLiteral("Scroll Up") : QStringLiteral("Scroll Down"));
        return std::nullopt;
    case 5:
        if (auto err = m_input.scrollHorizontal(report.pan))
            return to_qstring(*err);
        labels.append(report.pan > 0 ? QStringLiteral("Pan Right") : QStringLiteral("Pan Left"));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace varek
