#pragma once
// The frameless configuration window: page buttons in place of a tab bar,
// dragged by its header, rounded outline and its own toast.  It shows the
// link status and the ring's settings the core keeps from the start of the
// run (SettingsContext).  The main window builds it when it is first
// opened and keeps it for the whole run; closing only hides it.  Each page
// is built when it is first shown or asked for; the window opens on the
// General page.

#include "settingsui/prompts.h"
#include "settingsui/settingscontext.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SettingsWindow;
}
class QPushButton;
class QTimer;

namespace varek {

class AboutPage;
class AdvancedPage;
class AppsPage;
class GeneralPage;
class ImportExport;
class ProfileListPage;
class RegistrationPage;
class SettingsDocument;
class StartupOptions;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(SettingsContext ctx);
    ~SettingsWindow() override;

    // The window's own form: the header, the page buttons, the page
    // container (tabWidget) and the close button.
    Ui::SettingsWindow* form() const { return ui.get(); }
    Toast& toast() const { return *m_toast; }
    // The pages, each built on first use.
    AboutPage& about();
    RegistrationPage& registration();
    GeneralPage& general();
    StartupOptions& startupOptions();
    AdvancedPage& advanced();
    ProfileListPage& profiles();
    AppsPage& apps();
    ImportExport& importExport();
    // The page of a page button (built on first use).
    QWidget& page(QPushButton* button);
    // The dialogs the pages ask through (tests replace them).
    Prompts& prompts() { return m_prompts; }
    SettingsDocument& document() const { return *m_doc; }
    // The status tick (the core's).
    QTimer& timer() const;
    // The main window (not the Qt parent: the settings window has none).
    QWidget* mainWindow() const { return m_ctx.mainWindow; }

    // Refreshes the About page, the registration page's face and the main
    // window's connection indicator from the preferences.
    void loadSettingToUi();
    // The same without the indicator.
    void showDeviceDetails();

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

    // The firmware warning the link asks for, as a message box over `parent`.
    static void showFirmwareWarning(QWidget* parent, const QString& text);

signals:
    // The profile list or the application list changed: the main window
    // refills its profile and application selectors (initComboBoxes).
    void profilesChanged();
    // An import replaced the records of a profile: the main window reverts
    // its action editor to the stored record of the shown gesture (the
    // editor's Cancel).  Sent after profilesChanged() and the reload.
    void editorCancelRequested();
    // The General page's low-battery notice level changed (0 off, 5 to 50).
    void batteryNoticeThresholdChanged(int percent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts a page built just now into the page container, under its title.
    void addPage(QWidget* page, const QString& title);
    void clearRegistration();

    std::unique_ptr<Ui::SettingsWindow> ui;
    SettingsContext m_ctx;
    Toast* m_toast = nullptr;
    std::unique_ptr<SettingsDocument> m_ownDoc; // when the main window gave none
    SettingsDocument* m_doc = nullptr;
    Prompts m_prompts = Prompts::standard();
    AboutPage* m_about = nullptr;
    RegistrationPage* m_registration = nullptr;
    GeneralPage* m_general = nullptr;
    ProfileListPage* m_profiles = nullptr;
    ImportExport* m_importExport = nullptr;
    AppsPage* m_apps = nullptr;
    AdvancedPage* m_advanced = nullptr;
};

} // namespace varek
