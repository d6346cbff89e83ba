#pragma once
// The "General" page: the ring's own settings, each written to the ring the
// moment its control changes (no Save); the values the ring reports are
// kept by RingSettings (from the start of the run) and shown here.  The
// program's own options below them: automatic connection, the low-battery
// notice and the start-up options.

#include "protocol/result.h"
#include "settingsui/settingscontext.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace Ui {
class GeneralPage;
}

namespace varek {

class StartupOptions;

class GeneralPage : public QWidget {
    Q_OBJECT
public:
    GeneralPage(SettingsContext ctx, Toast& toast, QWidget* parent = nullptr);
    ~GeneralPage() override;

    Ui::GeneralPage& form() const { return ui; }
    StartupOptions& startupOptions() const { return *m_startup; }

    void handleSliderTracepad(int value);
    void handleSleepTimer(int value);
    void handleNeverSleep(bool checked);
    void handleLeftHanded(bool checked);
    void handleExtendedRange(bool checked);
    void handleMultiGesture(bool checked);
    void handleSliderLED(int value);
    void handlePowerMode(bool checked);
    // The toast of a setting the connected ring did not take.
    static QString settingFailedMessage();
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
    void batteryNoticeThresholdChanged(int percent);

private:
    // Connects the page's controls to their handlers.
    void connectHandlers();
    void setSleepSliderShown(bool shown);
    // Sends one of the ring's settings; a refusal shows in the toast.
    void sendSetting(QCoro::Task<Result<void>> write);

    std::unique_ptr<Ui::GeneralPage> m_form;
    Ui::GeneralPage& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    StartupOptions* m_startup = nullptr;
};

} // namespace varek
