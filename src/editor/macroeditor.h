#pragma once
// The macro editor inside the action editor: the step kind chooser and its
// parameter controls, the delay chooser built in place of the delay spin
// box, adding steps (with their row labels), removing them with the row's
// trash button, and the step list whose row order is the stored order.
// Its controls (the form macroeditor.ui) are built by build(), which the
// action editor calls when it builds its own.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace Ui {
class MacroEditorPane;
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
    explicit MacroEditor(Toast& toast, QObject* parent = nullptr);
    ~MacroEditor() override;

    // Builds the controls as a child of `parent` (the pane "widgetMacro",
    // returned for the caller to place), the delay chooser, and connects
    // them.  Once: later calls return the same pane.
    QWidget* build(QWidget* parent);
    bool isBuilt() const { return m_pane != nullptr; }
    // The controls; only once built.
    Ui::MacroEditorPane& controls() const { return *ui; }
    QWidget* pane() const { return m_pane; }
    // Enables or disables every control (a protected profile disables).
    void setEditable(bool editable);

    // Chooses the file of an "Open App" step; the platform's file dialog
    // unless replaced (tests).  An empty answer means cancelled.
    std::function<QString()> fileChooser;

    void configureMacroDelayUi();
    void cmbMacroCurrentIndexChanged();
    void syncMacroMouseXyVisibility();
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
    std::unique_ptr<Ui::MacroEditorPane> ui;
    QWidget* m_pane = nullptr;
    Toast& m_toast;
    QComboBox* m_delay = nullptr;
};

// The part of a path after its last directory separator.
QString fileNameOf(const QString& path);

} // namespace varek
