#pragma once
// The frameless configuration window: page buttons in place of a tab bar,
// dragged by its header, rounded outline, its own toast, and the one-second
// status tick.  Built once by the main window and kept for the whole run;
// closing only hides it.

#include "settingsui/prompts.h"
#include "settingsui/settingscontext.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class SettingsWindow;
}
class QPushButton;

namespace varek {

class AdvancedPage;
class GeneralPage;
class ImportExport;
class ProfileListPage;
class RegistrationPage;
class SettingsDocument;
class StartupOptions;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int STATUS_TICK_MS = 1000;

    explicit SettingsWindow(SettingsContext ctx);
    ~SettingsWindow() override;

    Ui::SettingsWindow* form() const { return ui.get(); }
    Toast& toast() const { return *m_toast; }
    RegistrationPage& registration() const { return *m_registration; }
    GeneralPage& general() const { return *m_general; }
    StartupOptions& startupOptions() const { return *m_startup; }
    AdvancedPage& advanced() const { return *m_advanced; }
    ProfileListPage& profiles() const { return *m_profiles; }
    ImportExport& importExport() const { return *m_importExport; }
    // The dialogs the pages ask through (tests replace them).
    Prompts& prompts() { return m_prompts; }
    SettingsDocument& document() const { return *m_doc; }
    QTimer& timer() { return m_timer; }
    // The main window (not the Qt parent: the settings window has none).
    QWidget* mainWindow() const { return m_ctx.mainWindow; }

    // Refreshes the About page, the registration page's face and the main
    // window's connection indicator from the preferences.
    void loadSettingToUi();

    void handleTab();
    void handleBtnExit();
    // Shows the page of a page button (the same as clicking it).
    void showPage(QPushButton* button);

    // Rebuilds the profile table (after a copy from the ring or a rename
    // in the main window).
    void loadProfileList();
    // Saves the main window's document; true on success.
    bool saveSettingsJson();
    // Asks the main window to refill its selectors.
    void saveProfileList() { emit profilesChanged(); }

signals:
    // The profile list or the application list changed: the main window
    // refills its profile and application selectors (initComboBoxes).
    void profilesChanged();
    // An import replaced the records of a profile: the main window reverts
    // its action editor to the stored record of the shown gesture (the
    // editor's Cancel).  Sent after profilesChanged() and the reload.
    void editorCancelRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFirmwareWarning(const QString& text);

    std::unique_ptr<Ui::SettingsWindow> ui;
    SettingsContext m_ctx;
    Toast* m_toast = nullptr;
    std::unique_ptr<SettingsDocument> m_ownDoc; // when the main window gave none
    SettingsDocument* m_doc = nullptr;
    Prompts m_prompts = Prompts::standard();
    RegistrationPage* m_registration = nullptr;
    GeneralPage* m_general = nullptr;
    StartupOptions* m_startup = nullptr;
    ProfileListPage* m_profiles = nullptr;
    ImportExport* m_importExport = nullptr;
    AdvancedPage* m_advanced = nullptr;
    QTimer m_timer;
};

} // namespace varek
