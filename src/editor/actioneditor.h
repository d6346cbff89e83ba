#pragma once
// The action editor of the selected gesture: loads its gesture setting
// record into the controls, keeps the visible controls in step with the
// chosen action kind, saves the controls back into the selected profile
// and writes the settings document, and restores the stored record on
// Cancel.  The macro controls are the MacroEditor's.  Its controls (the
// form actioneditor.ui, with the macro editor's inside) are built on first
// use: when a gesture is first chosen.

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace Ui {
class ActionEditorPane;
class MainWindow;
} // namespace Ui
class QComboBox;
class QKeySequenceEdit;
class QWidget;

namespace varek {

class MacroEditor;
class MouseButtonReleaser;
class SettingsDocument;
class Toast;

inline constexpr int GESTURE_ALIAS_MAX = 32;

class ActionEditor : public QObject {
    Q_OBJECT
public:
    // The controls go into the main form's `dynamicLayout` when built.
    ActionEditor(Ui::MainWindow& ui, SettingsDocument& document, QString& jsonKey, Toast& toast, MacroEditor& macros,
                 MouseButtonReleaser* mouse, QWidget* window, QObject* parent = nullptr);
    ~ActionEditor() override;

    // Chooses the file of Open App; the platform's file dialog unless
    // replaced (tests).  An empty answer means cancelled.
    std::function<QString()> fileChooser;

    const QString& selectedSetting() const { return m_selectedSetting; }

    // The controls, built now if they are not yet.
    Ui::ActionEditorPane& controls();
    bool isBuilt() const { return m_pane != nullptr; }
    // Protected profiles: every control disabled and Save hidden.  Kept
    // for controls built later.
    void setEditable(bool editable);

    static void ensureComboHasItems(QComboBox* combo, const QStringList& labels);

    // Loads the record of `settingKey` from the profile of jsonKey.
    void loadGesture(const QString& settingKey);
    void handleSave();
    void handleClear();

    // The record the controls describe now (no validation, no alias).
    // False with the validation message when the shortcut is refused.
    bool recordFromControls(nlohmann::ordered_json& record, QString& message) const;

signals:
    void saved(const QString& profile, const QString& settingKey);

private:
    void build();
    void initToggleUi();
    void toggleSettingRadio();
    void syncMouseXyControlsVisibility();
    void prepareMouseActionChoosers(); // the extra mouse actions in the chooser
    void handleOpenFile();
    void updateGestureAliasCounter();
    void applyGestureAliasToUi(const nlohmann::ordered_json* record);
    void resetControls(int pendingDelay);
    void loadStoredRecord();
    void applyAliasBlockVisibility();

    Ui::MainWindow& ui;
    std::unique_ptr<Ui::ActionEditorPane> m_pane;
    bool m_editable = false;
    SettingsDocument& m_document;
    QString& m_jsonKey;
    Toast& m_toast;
    MacroEditor& m_macros;
    MouseButtonReleaser* m_mouse = nullptr;
    QWidget* m_window = nullptr;
    QString m_selectedSetting;
};

// The alias a record gets from the alias field: trimmed, at most 32
// characters; empty means none.
QString gestureAliasFromText(const QString& text);

// Keeps a key recorder to one key chord (with its clear button).
void limitToOneChord(QKeySequenceEdit* edit);

} // namespace varek
