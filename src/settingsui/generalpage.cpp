/*
 * Carries changes both ways between the page's controls and the ring. A handler stores the new
 * value in RingSettings and then, with All Off as an exception in handlePowerMode, passes a
 * command to sendSetting, which reports a failure in the toast. In the other direction
 * RingSettings::changed runs showRingSettings, which copies the stored values into the controls
 * with their signals blocked, so a reported value is not sent back. LinkStatus::ticked switches
 * the ring's controls on and off. Automatic connection and the battery notice go to the
 * preferences instead and need no ring.
 */
#include "settingsui/generalpage.h"

#include "link/devicecommands.h"
#include "link/linkstatus.h"
#include "link/ownedtask.h"
#include "link/reconnector.h"
#include "link/ringsettings.h"
#include "protocol/opcodes.h"
#include "settingsui/startupoptions.h"
#include "store/linkpreferences.h"
#include "ui/toast.h"
#include "ui_generalpage.h"

#include <QSignalBlocker>

namespace varek {

// ui refers to the object m_form owns, so m_form has to stay declared before ui in the class;
// members are initialised in that order.
GeneralPage::GeneralPage(SettingsContext ctx, Toast& toast, QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Ui::GeneralPage>()), ui(*m_form), m_ctx(ctx), m_toast(toast) {
    ui.setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
    // Rows the ring does not offer yet; "All Off" is only ever set by the ring.
    ui.widgetExtendedRange->hide();
    ui.radAllOff->hide();
    showRingSettings();
    // The present state is applied by hand once; later states arrive through ticked.
    setControlsEnabled(m_ctx.status.connected());
    connect(&m_ctx.ringSettings, &RingSettings::changed, this, &GeneralPage::showRingSettings);
    connect(&m_ctx.status, &LinkStatus::ticked, this, &GeneralPage::setControlsEnabled);
    connectHandlers();
    m_startup = new StartupOptions(ui.chkKeepInBackground, ui.chkStartAtLogin, this, toast, this);
}

// Defined here because unique_ptr needs the complete Ui::GeneralPage to delete it, and the header
// only declares that type.
GeneralPage::~GeneralPage() = default;

// The host-side controls are left out of the list on purpose: their values live in the
// preferences, so they can be changed without a ring.
void GeneralPage::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui.sliderTracepad, ui.sliderLEDBrightness, ui.sliderAutoSleepTimer, ui.chkLeftHanded, ui.chkExtendedRange,
             ui.chkMultiGesture, ui.radFullBrightness, ui.radSystemOnly, ui.radAllOff, ui.chkNever})
        w->setEnabled(enabled);
}

void GeneralPage::connectHandlers() {
    connect(ui.sliderTracepad, &QSlider::valueChanged, this, &GeneralPage::handleSliderTracepad);
    connect(ui.sliderAutoSleepTimer, &QSlider::valueChanged, this, &GeneralPage::handleSleepTimer);
    connect(ui.chkNever, &QCheckBox::toggled, this, &GeneralPage::handleNeverSleep);
    connect(ui.chkLeftHanded, &QCheckBox::toggled, this, &GeneralPage::handleLeftHanded);
    connect(ui.chkExtendedRange, &QCheckBox::toggled, this, &GeneralPage::handleExtendedRange);
    connect(ui.chkMultiGesture, &QCheckBox::toggled, this, &GeneralPage::handleMultiGesture);
    connect(ui.sliderLEDBrightness, &QSlider::valueChanged, this, &GeneralPage::handleSliderLED);
    for (QRadioButton* r : {ui.radFullBrightness, ui.radSystemOnly, ui.radAllOff})
        connect(r, &QRadioButton::toggled, this, &GeneralPage::handlePowerMode);

    // Host-side choices: shown from the preferences, kept there.
    ui.chkAutoReconnect->setChecked(prefs::autoReconnect());
    ui.spinBatteryNotice->setValue(prefs::batteryNoticeThreshold());
    // Connected only after the stored values are shown; otherwise showing them could write the
    // preferences again and emit batteryNoticeThresholdChanged.
    connect(ui.chkAutoReconnect, &QCheckBox::toggled, this, &GeneralPage::handleAutoReconnect);
    connect(ui.spinBatteryNotice, &QSpinBox::valueChanged, this, &GeneralPage::handleBatteryNotice);
}

void GeneralPage::handleAutoReconnect(bool checked) {
    // The choice is stored even when there is no reconnector to switch.
    prefs::setAutoReconnect(checked);
    if (m_ctx.reconnector)
        m_ctx.reconnector->setEnabled(checked);
}

void GeneralPage::handleBatteryNotice(int percent) {
    // Off, or 5 to 50: a value typed in between goes up to 5.
    const int threshold = prefs::clampBatteryNoticeThreshold(percent);
    if (threshold != percent) {
        // Typing 3 gives a threshold of 5. setValue(5) emits valueChanged, so this handler runs
        // again with 5, and that inner call stores and announces it. The return keeps the outer
        // call from doing so a second time.
        ui.spinBatteryNotice->setValue(threshold);
        return;
    }
    prefs::setBatteryNoticeThreshold(threshold);
    emit batteryNoticeThresholdChanged(threshold);
}

void GeneralPage::sendSetting(QCoro::Task<Result<void>> write) {
    // A write the connected ring did not take is reported; without a ring
    // the controls say nothing (the status row shows it).
    onFinished(std::move(write), this, [this](const Result<void>& written) {
        // The link is checked when the write finishes, not when it starts, so a ring that dropped
        // in between causes no toast.
        if (!written && m_ctx.link.isConnected())
            m_toast.showMessage(settingFailedMessage());
    });
}

QString GeneralPage::settingFailedMessage() {
    return QStringLiteral("Failed to update the ring's setting");
}

void GeneralPage::handleSliderTracepad(int value) {
    m_ctx.ringSettings.setTrackpad(value);
    ui.labelTracepadInfo->setText(QStringLiteral("Cursor Speed (%1)").arg(value));
    sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_SENSITIVITY, value));
}

// Also called directly by handleNeverSleep. The value is kept as the one last sent, from which
// showRingSettings writes the label; the slider's position comes from sleepTimeout() there.
void GeneralPage::handleSleepTimer(int value) {
    m_ctx.ringSettings.setSleepTimeoutSent(value);
    sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, value));
    ui.labelAfter->setText(QStringLiteral("Sleep after idle for %1s").arg(value));
}

void GeneralPage::setSleepSliderShown(bool shown) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.sliderAutoSleepTimer, ui.labelAfter, ui.labelTimerMin, ui.labelTimerMax})
        w->setVisible(shown);
}

// Checked means that auto-sleep is on, whatever the control's name suggests. Unchecking sends
// NEVER_SLEEP and hides the slider; checking starts again from SLEEP_MIN, not from the slider's
// earlier value.
void GeneralPage::handleNeverSleep(bool checked) {
    m_ctx.ringSettings.setAutoSleepOn(checked, checked);
    if (!checked) {
        sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, RingSettings::NEVER_SLEEP));
        setSleepSliderShown(false);
        ui.labelBatteryMsg->show();
        return;
    }
    ui.labelBatteryMsg->hide();
    setSleepSliderShown(true);
    // The ring receives 60 exactly once: through the slider's handler when
    // the value changes, directly when it already stood at 60.
    if (ui.sliderAutoSleepTimer->value() == RingSettings::SLEEP_MIN)
        handleSleepTimer(RingSettings::SLEEP_MIN);
    else
        ui.sliderAutoSleepTimer->setValue(RingSettings::SLEEP_MIN);
}

void GeneralPage::handleLeftHanded(bool checked) {
    m_ctx.ringSettings.setLeftHanded(checked);
    sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_LEFTHAND, checked ? 1 : 0));
}

void GeneralPage::handleExtendedRange(bool checked) {
    m_ctx.ringSettings.setExtendedRange(checked);
    sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_TX_POWER_MODE, checked ? 1 : 0));
}

void GeneralPage::handleMultiGesture(bool checked) {
    m_ctx.ringSettings.setMultiTap(checked);
    sendSetting(m_ctx.commands.handleSetInfo(OPCODE_SET_MULTITAP_MODE, checked ? 1 : 0));
}

// The result is also 2 when none of the three buttons is checked.
int GeneralPage::ledMode() const {
    if (ui.radFullBrightness->isChecked())
        return 0;
    if (ui.radSystemOnly->isChecked())
        return 1;
    return 2;
}

// One command carries both mode and brightness, so moving the slider to 40 under system-only sends
// mode 1 with 40.
void GeneralPage::handleSliderLED(int value) {
    m_ctx.ringSettings.setLed(ledMode(), value);
    sendSetting(m_ctx.commands.handleSetPower(OPCODE_SET_LED_POWER_MODE, ledMode(), value));
}

void GeneralPage::handlePowerMode(bool checked) {
    // A change of choice toggles two buttons; only the one that became
    // checked acts.  "All Off" is never sent from here.
    if (!checked)
        return;
    const int mode = ledMode();
    // Stored for all three modes, although mode 2 returns just below without a command.
    m_ctx.ringSettings.setLed(mode, ui.sliderLEDBrightness->value());
    if (mode == 2)
        return;
    sendSetting(m_ctx.commands.handleSetPower(OPCODE_SET_LED_POWER_MODE, mode, ui.sliderLEDBrightness->value()));
}

// The blockers last until the function returns. No handler runs meanwhile, so the labels and
// visibility that handlers would update are set here as well. A control added here needs its own
// blocker, or showing a reported value would send it to the ring again.
void GeneralPage::showRingSettings() {
    const RingSettings& r = m_ctx.ringSettings;
    const QSignalBlocker b1(ui.sliderTracepad);
    const QSignalBlocker b2(ui.chkNever);
    const QSignalBlocker b3(ui.sliderAutoSleepTimer);
    const QSignalBlocker b4(ui.chkLeftHanded);
    const QSignalBlocker b5(ui.chkExtendedRange);
    const QSignalBlocker b6(ui.chkMultiGesture);
    const QSignalBlocker b7(ui.radFullBrightness);
    const QSignalBlocker b8(ui.radSystemOnly);
    const QSignalBlocker b9(ui.radAllOff);
    const QSignalBlocker b10(ui.sliderLEDBrightness);
    ui.sliderTracepad->setValue(r.trackpad());
    ui.labelTracepadInfo->setText(QStringLiteral("Cursor Speed (%1)").arg(r.trackpad()));
    ui.widgetAutoSleep->setVisible(r.autoSleepAvailable());
    ui.chkNever->setChecked(r.autoSleepOn());
    ui.labelBatteryMsg->setVisible(!r.autoSleepOn());
    ui.sliderAutoSleepTimer->setValue(r.sleepTimeout());
    // At 0 the label keeps its present text instead of reading "0s".
    if (r.sleepTimeoutSent() != 0)
        ui.labelAfter->setText(QStringLiteral("Sleep after idle for %1s").arg(r.sleepTimeoutSent()));
    setSleepSliderShown(r.sleepSliderShown());
    ui.chkLeftHanded->setChecked(r.leftHanded());
    ui.chkExtendedRange->setChecked(r.extendedRange());
    ui.chkMultiGesture->setChecked(r.multiTap());
    // Any mode other than 0 and 1 selects All Off, which matches the fallback in ledMode().
    QRadioButton* led = r.ledMode() == 0 ? ui.radFullBrightness : r.ledMode() == 1 ? ui.radSystemOnly : ui.radAllOff;
    led->setChecked(true); // the buttons are exclusive: the other two clear
    ui.sliderLEDBrightness->setValue(r.ledBrightness());
}

} // namespace varek
