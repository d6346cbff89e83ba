#pragma once
// The main window: owns the shared state for the whole run (the core
// objects, the toast, the settings window, the timers) and wires the small
// classes that carry each area's behaviour.  It holds little behaviour of
// its own: the frameless chrome, exit, and the status row.

#include "app/shell/appcore.h"
#include "link/ringindicator.h"

#include <QMainWindow>
#include <QPointer>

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

    explicit MainWindow(AppCoreOptions options = {});
    ~MainWindow() override;

    Ui::MainWindow* form() const { return ui.get(); }
    AppCore& core() { return *m_core; }
    Toast* toast = nullptr;
    SettingsWindow* settingsWindow = nullptr; // built when first opened (settings())
    ViewSwitch* views = nullptr;
    GestureMenu* menu = nullptr;          // mode pages and gesture selection
    ActionEditor* editor = nullptr;       // the selected gesture's action
    MacroEditor* macros = nullptr;        // the macro steps inside it
    ProfileSelector* selector = nullptr;  // profile and application selectors, jsonKey
    BackgroundMode* background = nullptr; // the tray icon, hiding instead of closing
    QMovie* movieDevice = nullptr;
    QPointer<QMovie> movie;            // the open mode page's or gesture's animation
    QLabel* labelAppText = nullptr;    // "| App:" of the status row
    QLabel* labelCurrentApp = nullptr; // the application whose records apply

    QString& jsonKey() { return m_core->jsonKey; }

    void center();
    void handleBtnMinimize();
    void handleBtnExit();
    void handleExitApplication();
    // The settings window, built on first use.
    SettingsWindow& settings();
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

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<AppCore> m_core;
};

} // namespace varek
