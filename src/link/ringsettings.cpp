/*
 * Keeps the displayed ring settings in step with what the ring reports, and sends changed values
 * back to it. Router signals arrive in the report methods, which bring the value into range, store
 * it, emit changed() and then, for a real change, start a write through m_commands. The LED report
 * stops after changed(). The setters store what the page chose without emitting or writing, so a
 * page that follows changed() does not trigger itself.
 */
#include "link/ringsettings.h"

#include "link/devicecommands.h"
#include "link/notificationrouter.h"
#include "link/ownedtask.h"
#include "link/ringlink.h"
#include "protocol/opcodes.h"

#include <algorithm>

namespace varek {

RingSettings::RingSettings(RingLink& link, NotificationRouter* router, DeviceCommands& commands, QObject* parent)
    : QObject(parent), m_commands(commands) {
    connect(&link, &RingLink::firmwareUnverified, this, [this] {
        m_autoSleepAvailable = false;
        emit changed();
    });
    // Without a router the firmwareUnverified connection above still stands, so auto-sleep can be
    // withdrawn even when no values are reported.
    if (!router)
        return;
    connect(router, &NotificationRouter::trackpadReported, this, &RingSettings::reportTrackpad);
    connect(router, &NotificationRouter::autoSleepReported, this, &RingSettings::reportAutoSleep);
    connect(router, &NotificationRouter::leftHandedReported, this, &RingSettings::reportLeftHanded);
    connect(router, &NotificationRouter::extendedRangeReported, this, &RingSettings::reportExtendedRange);
    connect(router, &NotificationRouter::multiTapReported, this, &RingSettings::reportMultiTap);
    connect(router, &NotificationRouter::ledReported, this, &RingSettings::reportLed);
}

// The comparison uses the clamped value: with 150 stored, a report of 200 becomes 150 and causes
// neither a signal nor a write.
void RingSettings::reportTrackpad(int value) {
    const int shown = std::clamp(value, TRACKPAD_MIN, TRACKPAD_MAX);
    if (shown == m_trackpad)
        return;
    m_trackpad = shown;
    emit changed();
    onFinished(m_commands.handleSetInfo(OPCODE_SET_SENSITIVITY, shown), this);
}

void RingSettings::reportAutoSleep(int value) {
    // Tested before the clamp, which would otherwise turn 255 into a timeout of 240.
    if (value == NEVER_SLEEP) {
        m_sleepSliderShown = false;
        if (m_autoSleepOn) {
            // Turning the check box off sends "never" back.
            m_autoSleepOn = false;
            emit changed();
            onFinished(m_commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, NEVER_SLEEP), this);
            return;
        }
        emit changed();
        return;
    }
    // A first report of 30 clamps to the starting value 60, so it shows the slider but writes
    // nothing.
    const int shown = std::clamp(value, SLEEP_MIN, SLEEP_MAX);
    const bool moved = shown != m_sleepTimeout;
    m_sleepTimeout = shown;
    m_sleepSliderShown = true;
    if (moved)
        m_sleepTimeoutSent = shown;
    emit changed();
    if (moved)
        onFinished(m_commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, shown), this);
}

// `value` refers to the caller's member, so the assignment updates that setting directly.
void RingSettings::reportSwitch(bool& value, bool on, int opcode) {
    if (on == value)
        return;
    value = on;
    emit changed();
    onFinished(m_commands.handleSetInfo(opcode, on ? 1 : 0), this);
}

void RingSettings::reportLeftHanded(bool on) {
    reportSwitch(m_leftHanded, on, OPCODE_SET_LEFTHAND);
}

void RingSettings::reportExtendedRange(bool on) {
    reportSwitch(m_extendedRange, on, OPCODE_SET_TX_POWER_MODE);
}

void RingSettings::reportMultiTap(bool on) {
    reportSwitch(m_multiTap, on, OPCODE_SET_MULTITAP_MODE);
}

void RingSettings::reportLed(int mode, int brightness) {
    setLed(mode, brightness);
    emit changed();
}

void RingSettings::setAutoSleepOn(bool on, bool sliderShown) {
    m_autoSleepOn = on;
    m_sleepSliderShown = sliderShown;
}

void RingSettings::setSleepTimeoutSent(int value) {
    m_sleepTimeout = value;
    m_sleepTimeoutSent = value;
}

void RingSettings::setLed(int mode, int brightness) {
    // Any mode other than 0 or 1 is kept as 2, for example 7.
    m_ledMode = mode == 0 || mode == 1 ? mode : 2;
    m_ledBrightness = std::clamp(brightness, 0, BRIGHTNESS_MAX);
}

} // namespace varek
