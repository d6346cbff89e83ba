#pragma once
// The "General" page: the ring's own settings, each written to the ring the
// moment its control changes (no Save); the values the ring reports come
// back through the router into the same controls.  Also "Rename Device" on
// the Device Management page, through the name dialog.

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
    // The toast of a setting the connected ring did not take.
    static QString settingFailedMessage();
    // Host-side: automatic connection, and the low-battery notice level
    // (0 off, 5 to 50).
    void handleAutoReconnect(bool checked);
    void handleBatteryNotice(int percent);

    // What the ring reported (the router's signals).  Sliders and check
    // boxes are set with their signals live, so a changed value is written
    // back; the LED controls are set with their signals blocked.
    void showTrackpad(int value);
    void showAutoSleep(int value);
    void showLeftHanded(bool checked);
    void showExtendedRange(bool checked);
    void showMultiTap(bool checked);
    void showLed(int mode, int brightness);

    // LED mode of the checked radio button: 0 all on, 1 system-only, 2 all off.
    int ledMode() const;

signals:
    // The name dialog is open (tests answer it).
    void nameDialogOpened(varek::InputDialog* dialog);
    void batteryNoticeThresholdChanged(int percent);

private:
    void setSleepSliderShown(bool shown);
    // Sends one of the ring's settings; a refusal shows in the toast.
    void sendSetting(QCoro::Task<bool> write);

    Ui::SettingsWindow& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
