#pragma once
// The frameless configuration window: page buttons in place of a tab bar,
// dragged by its header, rounded outline, its own toast, and the one-second
// status tick.  Built once by the main window and kept for the whole run;
// closing only hides it.

#include "settingsui/settingscontext.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class SettingsWindow;
}
class QPushButton;

namespace varek {

class RegistrationPage;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int STATUS_TICK_MS = 1000;

    explicit SettingsWindow(SettingsContext ctx);
    ~SettingsWindow() override;

    Ui::SettingsWindow* form() const { return ui.get(); }
    Toast& toast() const { return *m_toast; }
    RegistrationPage& registration() const { return *m_registration; }
    QTimer& timer() { return m_timer; }
    QWidget* parent = nullptr; // the main window

    // Refreshes the About page, the registration page's face and the main
    // window's connection indicator from the preferences.
    void loadSettingToUi();

    void handleTab();
    void handleBtnExit();
    // Shows the page of a page button (the same as clicking it).
    void showPage(QPushButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFirmwareWarning(const QString& text);

    std::unique_ptr<Ui::SettingsWindow> ui;
    SettingsContext m_ctx;
    Toast* m_toast = nullptr;
    RegistrationPage* m_registration = nullptr;
    QTimer m_timer;
};

} // namespace varek
