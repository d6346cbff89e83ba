#pragma once
// The ring's own settings as the General page shows them, kept for the
// whole run whether or not the page exists: the values the ring last
// reported (through the router) and the user last chose, within the
// controls' ranges.  A report that changes a value the ring accepts
// writes it back, clamped, as the page's controls always have; the LED
// report is only shown.  The page, when built, shows these values and
// follows changed().

#include <QObject>

namespace varek {

class DeviceCommands;
class NotificationRouter;
class RingLink;

class RingSettings : public QObject {
    Q_OBJECT
public:
    // The controls' ranges and starting values.
    static constexpr int TRACKPAD_MIN = 25;
    static constexpr int TRACKPAD_MAX = 150;
    static constexpr int TRACKPAD_DEFAULT = 75;
    static constexpr int SLEEP_MIN = 60;
    static constexpr int SLEEP_MAX = 240;
    static constexpr int NEVER_SLEEP = 255; // the timeout that turns auto-sleep off
    static constexpr int BRIGHTNESS_MAX = 99;

    // `router` may be null (then nothing is reported).
    RingSettings(RingLink& link, NotificationRouter* router, DeviceCommands& commands, QObject* parent = nullptr);

    int trackpad() const { return m_trackpad; }
    // Auto-sleep on (its check box), its timeout, whether the timeout
    // slider is shown, and the timeout last sent from the slider (0: none
    // yet, the label keeps its first text).
    bool autoSleepOn() const { return m_autoSleepOn; }
    int sleepTimeout() const { return m_sleepTimeout; }
    bool sleepSliderShown() const { return m_sleepSliderShown; }
    int sleepTimeoutSent() const { return m_sleepTimeoutSent; }
    // False once the ring's firmware could not be verified: the auto-sleep
    // settings stay hidden for the rest of the run.
    bool autoSleepAvailable() const { return m_autoSleepAvailable; }
    bool leftHanded() const { return m_leftHanded; }
    bool extendedRange() const { return m_extendedRange; }
    bool multiTap() const { return m_multiTap; }
    // 0 all on, 1 system-only, 2 all off.
    int ledMode() const { return m_ledMode; }
    int ledBrightness() const { return m_ledBrightness; }

    // What the ring reported.
    void reportTrackpad(int value);
    void reportAutoSleep(int value);
    void reportLeftHanded(bool on);
    void reportExtendedRange(bool on);
    void reportMultiTap(bool on);
    void reportLed(int mode, int brightness);

    // What the page's controls were set to (the page writes to the ring
    // itself); nothing is written and changed() is not sent.
    void setTrackpad(int value) { m_trackpad = value; }
    void setAutoSleepOn(bool on, bool sliderShown);
    void setSleepTimeoutSent(int value);
    void setLeftHanded(bool on) { m_leftHanded = on; }
    void setExtendedRange(bool on) { m_extendedRange = on; }
    void setMultiTap(bool on) { m_multiTap = on; }
    void setLed(int mode, int brightness);

signals:
    // A report changed what the page shows.
    void changed();

private:
    // A check box's report: a change is kept and written back.
    void reportSwitch(bool& value, bool on, int opcode);

    DeviceCommands& m_commands;
    int m_trackpad = TRACKPAD_DEFAULT;
    bool m_autoSleepOn = true;
    int m_sleepTimeout = SLEEP_MIN;
    bool m_sleepSliderShown = true;
    int m_sleepTimeoutSent = 0;
    bool m_autoSleepAvailable = true;
    bool m_leftHanded = false;
    bool m_extendedRange = false;
    bool m_multiTap = false;
    int m_ledMode = 0;
    int m_ledBrightness = 0;
};

} // namespace varek
