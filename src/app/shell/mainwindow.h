#pragma once
// The main window: shows the core built by main (which outlives it), owns
// the toast, the settings window and the small classes that carry each
// area's behaviour, and wires them.  It holds little behaviour of its own:
// the frameless chrome, exit, and the status row.

#include "app/shell/appcore.h"
#include "link/ringindicator.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}
class QLabel;
class QMovie;

namespace varek {

class ActionEditor;
class BackgroundMode;
class GestureMenu;
class MacroEditor;
class ProfileSelector;
class SettingsWindow;
class Toast;
class ViewSwitch;

class MainWindow : public QMainWindow, public RingIndicator {
    Q_OBJECT
public:
    static constexpr int WIDTH = 1150;
    static constexpr int HEIGHT = 780;

    // `core` must outlive the window.
    explicit MainWindow(AppCore& core);
    ~MainWindow() override;

    Ui::MainWindow* form() const { return ui.get(); }
    AppCore& core() { return m_core; }
    Toast& toast() const { return *m_toast; }
    // The settings window, built when first opened.
    SettingsWindow& settings();
    bool hasSettingsWindow() const { return m_settingsWindow != nullptr; }
    ViewSwitch& views() const { return *m_views; }               // On-Ring / Local
    GestureMenu& menu() const { return *m_menu; }                // mode pages and gesture selection
    ActionEditor& editor() const { return *m_editor; }           // the selected gesture's action
    MacroEditor& macros() const { return *m_macros; }            // the macro steps inside it
    ProfileSelector& selector() const { return *m_selector; }    // profile and application selectors
    BackgroundMode& background() const { return *m_background; } // the tray icon, hiding instead of closing
    // The ring image the logo shows unless a mode page's or gesture's
    // animation is hovered.
    QMovie* deviceAnimation() const { return m_movieDevice; }

    QString& jsonKey() { return m_core.jsonKey; }

    void center();
    void handleBtnMinimize();
    void handleBtnExit();
    void handleExitApplication();
    void showSettingsWindow();
    // The status row's application, hidden for "".
    void showActiveApp(const QString& app);

    // RingIndicator
    void setRingStatus(RingStatus status) override;
    void setStatusLabelsVisible(bool visible) override;
    void setCurrentModeText(const QString& text) override;
    void setLastGestureText(const QString& text) override;
    void setRingName(const QString& text) override;
    void showLocalView() override;
    void showRingView() override;
    void updateToolConnectVisibility() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireLink();
    void wireEditor();
    void wireAppOverride();

    AppCore& m_core;
    std::unique_ptr<Ui::MainWindow> ui;
    Toast* m_toast = nullptr;            // a child widget
    QMovie* m_movieDevice = nullptr;     // a child
    QLabel* m_labelAppText = nullptr;    // "| App:" of the status row
    QLabel* m_labelCurrentApp = nullptr; // the application whose records apply
    // Destroyed in reverse order, before the widgets they act on: the tray
    // first, the settings window last.
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<GestureMenu> m_menu;
    std::unique_ptr<MacroEditor> m_macros;
    std::unique_ptr<ActionEditor> m_editor;
    std::unique_ptr<ProfileSelector> m_selector;
    std::unique_ptr<ViewSwitch> m_views;
    std::unique_ptr<BackgroundMode> m_background;
};

} // namespace varek
