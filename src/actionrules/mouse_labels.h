#pragma once
// The vocabulary of mouse actions: the labels stored in gesture setting
// records and macro steps, their legacy spellings, their button bits
// (1 left, 2 right, 4 middle) and the six cursor snap targets.  Pure data and
// pure functions, shared by the host runtime, the editor and the ring
// profile codec.

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace varek {

// --- labels -----------------------------------------------------------------
inline constexpr const char MOUSE_MOVE_ACTION[] = "Mouse Move";
inline constexpr const char MOUSE_LEFT_CLICK_ACTION[] = "Mouse Left Click";
inline constexpr const char MOUSE_RIGHT_CLICK_ACTION[] = "Mouse Right Click";
inline constexpr const char MOUSE_MIDDLE_CLICK_ACTION[] = "Mouse Middle Click";
inline constexpr const char MOUSE_LEFT_DOWN_ACTION[] = "Left Button Down (Hold)";
inline constexpr const char MOUSE_RIGHT_DOWN_ACTION[] = "Right Button Down (Hold)";
inline constexpr const char MOUSE_MIDDLE_DOWN_ACTION[] = "Middle Button Down (Hold)";
inline constexpr const char MOUSE_RELEASE_ACTION[] = "Release All Mouse Buttons";

inline constexpr const char MOUSE_SNAP_LEFT_EDGE[] = "Snap Cursor - Left Edge";
inline constexpr const char MOUSE_SNAP_RIGHT_EDGE[] = "Snap Cursor - Right Edge";
inline constexpr const char MOUSE_SNAP_TOP_LEFT[] = "Snap Cursor - Top-Left Corner";
inline constexpr const char MOUSE_SNAP_TOP_RIGHT[] = "Snap Cursor - Top-Right Corner";
inline constexpr const char MOUSE_SNAP_BOTTOM_LEFT[] = "Snap Cursor - Bottom-Left Corner";
inline constexpr const char MOUSE_SNAP_BOTTOM_RIGHT[] = "Snap Cursor - Bottom-Right Corner";

// Left, right, middle.
inline const QStringList MOUSE_CLICK_ACTIONS = {
    QString::fromUtf8(MOUSE_LEFT_CLICK_ACTION),
    QString::fromUtf8(MOUSE_RIGHT_CLICK_ACTION),
    QString::fromUtf8(MOUSE_MIDDLE_CLICK_ACTION),
};
// The three latched presses, left, right, middle.
inline const QStringList MOUSE_PRESS_ACTIONS = {
    QString::fromUtf8(MOUSE_LEFT_DOWN_ACTION),
    QString::fromUtf8(MOUSE_RIGHT_DOWN_ACTION),
    QString::fromUtf8(MOUSE_MIDDLE_DOWN_ACTION),
};
// The only label whose x and y mean anything.
inline const QStringList MOUSE_ACTIONS_WITH_XY = {QString::fromUtf8(MOUSE_MOVE_ACTION)};
// Appended by the editor to its mouse choosers, in this order.
inline const QStringList MOUSE_ACTION_CHOICES_EXTRA = {
    QString::fromUtf8(MOUSE_LEFT_DOWN_ACTION),
    QString::fromUtf8(MOUSE_RIGHT_DOWN_ACTION),
    QString::fromUtf8(MOUSE_MIDDLE_DOWN_ACTION),
    QString::fromUtf8(MOUSE_RELEASE_ACTION),
};
// The snap labels in target order: index = target 0..5.
inline const QStringList MOUSE_SNAP_LABELS = {
    QString::fromUtf8(MOUSE_SNAP_LEFT_EDGE),   QString::fromUtf8(MOUSE_SNAP_RIGHT_EDGE),
    QString::fromUtf8(MOUSE_SNAP_TOP_LEFT),    QString::fromUtf8(MOUSE_SNAP_TOP_RIGHT),
    QString::fromUtf8(MOUSE_SNAP_BOTTOM_LEFT), QString::fromUtf8(MOUSE_SNAP_BOTTOM_RIGHT),
};

// Older labels still accepted, with their current form.
inline const std::vector<std::pair<QString, QString>> LEGACY_MOUSE_ACTION_LABEL_MAP = {
    {QStringLiteral("Mouse Left Press"), QString::fromUtf8(MOUSE_LEFT_DOWN_ACTION)},
    {QStringLiteral("Mouse Right Press"), QString::fromUtf8(MOUSE_RIGHT_DOWN_ACTION)},
    {QStringLiteral("Mouse Middle Press"), QString::fromUtf8(MOUSE_MIDDLE_DOWN_ACTION)},
    {QStringLiteral("Mouse Release"), QString::fromUtf8(MOUSE_RELEASE_ACTION)},
};

// --- button bits ------------------------------------------------------------
inline constexpr uint8_t MOUSE_BUTTON_LEFT = 1;
inline constexpr uint8_t MOUSE_BUTTON_RIGHT = 2;
inline constexpr uint8_t MOUSE_BUTTON_MIDDLE = 4;

// --- snap ---------------------------------------------------------------------
inline constexpr int MOUSE_SNAP_TARGET_COUNT = 6;
inline constexpr int SNAP_SLAM_STEP = 2047; // relative units per axis per move
inline constexpr int SNAP_SLAM_COUNT = 3;   // moves per snap
inline constexpr double SNAP_STEP_DELAY_SEC = 0.002;

// Snap label (exact, case-sensitive) -> target 0..5, and the reverse.
inline const QHash<QString, int> MOUSE_SNAP_LABEL_TO_TARGET = {
    {QString::fromUtf8(MOUSE_SNAP_LEFT_EDGE), 0},   {QString::fromUtf8(MOUSE_SNAP_RIGHT_EDGE), 1},
    {QString::fromUtf8(MOUSE_SNAP_TOP_LEFT), 2},    {QString::fromUtf8(MOUSE_SNAP_TOP_RIGHT), 3},
    {QString::fromUtf8(MOUSE_SNAP_BOTTOM_LEFT), 4}, {QString::fromUtf8(MOUSE_SNAP_BOTTOM_RIGHT), 5},
};
inline const QHash<int, QString> MOUSE_SNAP_TARGET_TO_LABEL = {
    {0, QString::fromUtf8(MOUSE_SNAP_LEFT_EDGE)},   {1, QString::fromUtf8(MOUSE_SNAP_RIGHT_EDGE)},
    {2, QString::fromUtf8(MOUSE_SNAP_TOP_LEFT)},    {3, QString::fromUtf8(MOUSE_SNAP_TOP_RIGHT)},
    {4, QString::fromUtf8(MOUSE_SNAP_BOTTOM_LEFT)}, {5, QString::fromUtf8(MOUSE_SNAP_BOTTOM_RIGHT)},
};
// Lookups of the two tables; nothing when absent.
[[nodiscard]] std::optional<int> mouseSnapTargetForLabel(const QString& label);
[[nodiscard]] std::optional<QString> mouseSnapLabelForTarget(long long target);
[[nodiscard]] bool isMouseSnapLabel(const QString& label);

struct SnapDelta {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const SnapDelta&, const SnapDelta&) = default;
};
// One move of a snap; nothing for a target outside 0..5.
[[nodiscard]] std::optional<SnapDelta> snapSlamDeltaForTarget(long long target);

// --- label helpers ------------------------------------------------------------
// Trimmed, then a legacy label replaced by its current form.
[[nodiscard]] QString normalizeMouseActionLabel(const QString& label);

// Button bits of a (normalised) label: the left click/hold pair 1, the right
// pair 2, the middle pair 4, anything else 0.
[[nodiscard]] int buttonsFromMouseActionLabel(const QString& label);

// The label of one ring mouse step: a set button bit gives its latched press
// (left before right before middle); no button and no motion gives the
// release; anything else is a move.
[[nodiscard]] QString mouseActionLabelFromButtons(int buttons, int dx = 0, int dy = 0, int wheel = 0);

// The label a macro step stands for: "mouseAction" when present and
// non-empty, else "type", else "" (not normalised).
[[nodiscard]] QString mouseLabelOfMacroStep(const nlohmann::ordered_json& step);

// True when the step's label, normalised, is a snap label, "Mouse Move", a
// click, a latched press or the release.
[[nodiscard]] bool isMouseOrSnapMacroDict(const nlohmann::ordered_json& step);

} // namespace varek
