#pragma once
// Running in the background: the tray icon fed from the ring link, the
// router and the profile selector; hiding the windows instead of ending
// when the main window is closed (with the preference on and a tray); and
// bringing them back as they were.

#include <QObject>
#include <QPointer>

#include <optional>

namespace varek {

class MainWindow;
class TrayIcon;

class BackgroundMode : public QObject {
    Q_OBJECT
public:
    // Creates the tray icon when the desktop has a tray.  Owned by `window`
    // (built after its settings window and views).
    explicit BackgroundMode(MainWindow& window);
    ~BackgroundMode() override;

    TrayIcon* tray() const { return m_tray; }
    // The preference is on and a tray shows the program.
    bool enabled() const;

    // A request to close the main window (×, Alt+F4): true when the windows
    // were hidden instead, false when the program should end as usual.
    bool hideInsteadOfClosing();

    // Started with --background: nothing is shown.
    void startHidden();
    // Hides both windows, remembering which were open.
    void hideWindows();
    // Shows them again as they were, the main window raised and activated.
    void showWindows();

    bool windowsHidden() const { return m_hidden; }

    // A further tooltip line under `key` ("App: Firefox"); an empty text
    // removes it.  Nothing without a tray.
    void setToolTipLine(const QString& key, const QString& text);

private:
    void onActivated();
    void refreshRing();
    void refreshProfiles();
    void scheduleProfileRefresh();
    void chooseProfile(const QString& name);
    void showNoticeOnce();

    MainWindow& m_window;
    TrayIcon* m_tray = nullptr;
    bool m_hidden = false;
    bool m_settingsWasOpen = false;
    bool m_profileRefreshQueued = false;
    std::optional<int> m_battery;
};

} // namespace varek
