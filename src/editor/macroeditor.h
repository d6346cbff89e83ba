#pragma once
// The macro editor inside the action editor: the step kind chooser and its
// parameter controls, the delay chooser built in place of the delay spin
// box, adding steps (with their row labels), removing them with the row's
// trash button, and the step list whose row order is the stored order.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace Ui {
class MainWindow;
}
class QComboBox;
class QListWidgetItem;
class QWidget;

namespace varek {

class Toast;

inline constexpr int FIRMWARE_DELAY_STEP_MS = 50;
inline constexpr int FIRMWARE_DELAY_DEFAULT_MS = 100;

class MacroEditor : public QObject {
    Q_OBJECT
public:
    // Builds the delay chooser and connects the macro controls.
    MacroEditor(Ui::MainWindow& ui, Toast& toast, QObject* parent = nullptr);

    // Chooses the file of an "Open App" step; the platform's file dialog
    // unless replaced (tests).  An empty answer means cancelled.
    std::function<QString()> fileChooser;

    void _configure_macro_delay_ui();
    void cmbMacroCurrentIndexChanged();
    void _sync_macro_mouse_xy_visibility();
    void handleOpenFileMacro();
    void handleBtnSetMacro();
    // Removes the row whose trash button sent the signal.
    void handleRemove();
    // Removes the first row whose row widget is `rowWidget`.
    void removeRowOf(QWidget* rowWidget);

    // The delay chooser (null when it could not be built).
    QComboBox* delayChooser() const { return m_delay; }
    // The pending delay, as the Delay step would take it.
    int pendingDelay() const;

    // Kind chooser to its first item, X/Y 0, path "", the given pending
    // delay, key recorder cleared, step list emptied.  The modifier, media
    // and delay choosers keep their choices.
    void resetControls(int pendingDelay);

    // One row per step of a stored macro, in order; Delay values are
    // clamped to 0..1000 in `macros` itself.
    void loadMacros(nlohmann::ordered_json& macros);
    // The step records of the rows, in row order.
    nlohmann::ordered_json steps() const;
    // Appends one row holding `step` and showing `label`.
    QListWidgetItem* addStepRow(const nlohmann::ordered_json& step, const QString& label);

    // The row label of a step just added, and of a stored step.
    static QString labelForNewStep(const nlohmann::ordered_json& step);
    static QString labelForStoredStep(const nlohmann::ordered_json& step);
    // The record a row holds.
    static nlohmann::ordered_json stepOf(const QListWidgetItem* item);

    static QString delayLimitMessage();

private:
    Ui::MainWindow& ui;
    Toast& m_toast;
    QComboBox* m_delay = nullptr;
};

// The part of a path after its last directory separator.
QString file_name_of(const QString& path);

} // namespace varek
