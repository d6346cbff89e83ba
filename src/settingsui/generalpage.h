#pragma once
// The "General" page: the ring's own settings, each written to the ring the
// moment its control changes (no Save); the values the ring reports are
// kept by RingSettings (from the start of the run) and shown here.  Also
// "Rename Device" on the Device Management page, through the name dialog.

#include "settingsui/settingscontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace Ui {
class SettingsWindow;
}
class QWidget;

namespace varek {

class InputDialog;

class GeneralPage : public QObject {
    Q_OBJECT
public:
    GeneralPage(Ui::SettingsWindow& ui, SettingsContext ctx, Toast& toast, QWidget* window);

    // Connects "Rename Device".
    void connectRename();
    // Connects the page's controls to their handlers.
    void connectHandlers();

    void handleSliderTracepad(int value);
    void handleSleepTimer(int value);
    void handleNeverSleep(bool checked);
    void handleLeftHanded(bool checked);
    void handleExtendedRange(bool checked);
    void handleMultiGesture(bool checked);
    void handleSliderLED(int value);
    void handlePowerMode(bool checked);
    QCoro::Task<void> handleSetName();
    // Host-side: automatic connection, and the low-battery notice level
    // (0 off, 5 to 50).
    void handleAutoReconnect(bool checked);
    void handleBatteryNotice(int percent);

    // Shows the ring's settings as RingSettings keeps them (it has written
    // back what a report changed); the controls' signals are blocked.
    void showRingSettings();
    // The ring's controls are enabled while a ring is connected.
    void setControlsEnabled(bool enabled);

    // LED mode of the checked radio button: 0 all on, 1 system-only, 2 all off.
    int ledMode() const;

signals:
    // The name dialog is open (tests answer it).
    void nameDialogOpened(varek::InputDialog* dialog);
    void batteryNoticeThresholdChanged(int percent);

private:
    void setSleepSliderShown(bool shown);

    Ui::SettingsWindow& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
