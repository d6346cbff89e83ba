/*
 * Translates between mouse labels, button bits and snap targets using the tables of the header.
 * Labels read from a macro step are normalised before they are compared, so legacy spellings are
 * recognised, whereas the snap lookups take the label exactly as given.
 */
#include "actionrules/mouse_labels.h"

namespace varek {

std::optional<int> mouseSnapTargetForLabel(const QString& label) {
    const auto it = MOUSE_SNAP_LABEL_TO_TARGET.constFind(label);
    if (it == MOUSE_SNAP_LABEL_TO_TARGET.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> mouseSnapLabelForTarget(long long target) {
    // The range is checked on the long long, before the narrowing to an index and before at(),
    // which requires a valid index.
    if (target < 0 || target >= MOUSE_SNAP_TARGET_COUNT)
        return std::nullopt;
    return MOUSE_SNAP_LABELS.at(qsizetype(target));
}

bool isMouseSnapLabel(const QString& label) {
    return MOUSE_SNAP_LABELS.contains(label);
}

// Negative dx is left and negative dy is up. The two edge targets keep dy at 0, so the height of
// the cursor is left alone. Over SNAP_SLAM_COUNT moves, target 3 adds up to 6141 units right and
// 6141 up.
std::optional<SnapDelta> snapSlamDeltaForTarget(long long target) {
    switch (target) {
    case 0:
        return SnapDelta{-SNAP_SLAM_STEP, 0};
    case 1:
        return SnapDelta{SNAP_SLAM_STEP, 0};
    case 2:
        return SnapDelta{-SNAP_SLAM_STEP, -SNAP_SLAM_STEP};
    case 3:
        return SnapDelta{SNAP_SLAM_STEP, -SNAP_SLAM_STEP};
    case 4:
        return SnapDelta{-SNAP_SLAM_STEP, SNAP_SLAM_STEP};
    case 5:
        return SnapDelta{SNAP_SLAM_STEP, SNAP_SLAM_STEP};
    default:
        return std::nullopt;
    }
}

QString normalizeMouseActionLabel(const QString& label) {
    const QString trimmed = label.trimmed();
    for (const auto& [legacy, current] : LEGACY_MOUSE_ACTION_LABEL_MAP) {
        if (trimmed == legacy)
            return current;
    }
    return trimmed;
}

// Click and hold share a bit, so the way back through mouseActionLabelFromButtons is lossy: "Mouse
// Left Click" gives 1, and 1 gives "Left Button Down (Hold)".
int buttonsFromMouseActionLabel(const QString& label) {
    const QString norm = normalizeMouseActionLabel(label);
    if (norm == QLatin1String(MOUSE_LEFT_CLICK_ACTION) || norm == QLatin1String(MOUSE_LEFT_DOWN_ACTION))
        return MOUSE_BUTTON_LEFT;
    if (norm == QLatin1String(MOUSE_RIGHT_CLICK_ACTION) || norm == QLatin1String(MOUSE_RIGHT_DOWN_ACTION))
        return MOUSE_BUTTON_RIGHT;
    if (norm == QLatin1String(MOUSE_MIDDLE_CLICK_ACTION) || norm == QLatin1String(MOUSE_MIDDLE_DOWN_ACTION))
        return MOUSE_BUTTON_MIDDLE;
    return 0;
}

// A button outranks motion, and one label is returned however many bits are set: buttons 3 with dx
// 5 gives the left press, buttons 0 with dx 5 gives "Mouse Move".
QString mouseActionLabelFromButtons(int buttons, int dx, int dy, int wheel) {
    if (buttons & MOUSE_BUTTON_LEFT)
        return QString::fromUtf8(MOUSE_LEFT_DOWN_ACTION);
    if (buttons & MOUSE_BUTTON_RIGHT)
        return QString::fromUtf8(MOUSE_RIGHT_DOWN_ACTION);
    if (buttons & MOUSE_BUTTON_MIDDLE)
        return QString::fromUtf8(MOUSE_MIDDLE_DOWN_ACTION);
    if (dx == 0 && dy == 0 && wheel == 0)
        return QString::fromUtf8(MOUSE_RELEASE_ACTION);
    return QString::fromUtf8(MOUSE_MOVE_ACTION);
}

// A non-object, an absent key and a non-string value all read as an empty string, so callers need
// one isEmpty test.
static QString stringMember(const nlohmann::ordered_json& obj, const char* key) {
    if (!obj.is_object())
        return QString();
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

QString mouseLabelOfMacroStep(const nlohmann::ordered_json& step) {
    const QString action = stringMember(step, "mouseAction");
    if (!action.isEmpty())
        return action;
    return stringMember(step, "type");
}

bool isMouseOrSnapMacroDict(const nlohmann::ordered_json& step) {
    // Normalising first lets a step stored as "Mouse Release" match the current release label.
    const QString label = normalizeMouseActionLabel(mouseLabelOfMacroStep(step));
    if (isMouseSnapLabel(label))
        return true;
    return label == QLatin1String(MOUSE_MOVE_ACTION) || MOUSE_CLICK_ACTIONS.contains(label) ||
           MOUSE_PRESS_ACTIONS.contains(label) || label == QLatin1String(MOUSE_RELEASE_ACTION);
}

} // namespace varek
