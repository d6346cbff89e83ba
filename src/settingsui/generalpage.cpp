#include "settingsui/generalpage.h"

#include "link/devicecommands.h"
#include "link/reconnector.h"
#include "protocol/opcodes.h"
#include "settingsui/inputdialog.h"
#include "store/linkpreferences.h"
#include "ui/toast.h"
#include "ui_settingswindow.h"

#include <QSignalBlocker>

namespace varek {

namespace {
constexpr int kNeverSleep = 255;
constexpr int kSleepDefault = 60;
} // namespace

GeneralPage::GeneralPage(Ui::SettingsWindow& form, SettingsContext ctx, Toast& toast, QWidget* window)
    : QObject(window), ui(form), m_ctx(ctx), m_toast(toast), m_window(window) {}

void GeneralPage::connectRename() {
    connect(ui.btnSetName, &QPushButton::clicked, this, [this] { (void)handleSetName(); });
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
    connect(ui.chkAutoReconnect, &QCheckBox::toggled, this, &GeneralPage::handleAutoReconnect);
    connect(ui.spinBatteryNotice, &QSpinBox::valueChanged, this, &GeneralPage::handleBatteryNotice);
}

void GeneralPage::handleAutoReconnect(bool checked) {
    prefs::setAutoReconnect(checked);
    if (m_ctx.reconnector)
        m_ctx.reconnector->setEnabled(checked);
}

void GeneralPage::handleBatteryNotice(int percent) {
    // Off, or 5 to 50: a value typed in between goes up to 5.
    const int threshold = prefs::clampBatteryNoticeThreshold(percent);
    if (threshold != percent) {
        ui.spinBatteryNotice->setValue(threshold);
        return;
    }
    prefs::setBatteryNoticeThreshold(threshold);
    emit batteryNoticeThresholdChanged(threshold);
}

void GeneralPage::handleSliderTracepad(int value) {
    ui.labelTracepadInfo->setText(QStringLiteral("Cursor Speed (%1)").arg(value));
    (void)m_ctx.commands.handleSetInfo(OPCODE_SET_SENSITIVITY, value);
}

void GeneralPage::handleSleepTimer(int value) {
    (void)m_ctx.commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, value);
    ui.labelAfter->setText(QStringLiteral("Sleep after idle for %1s").arg(value));
}

void GeneralPage::setSleepSliderShown(bool shown) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.sliderAutoSleepTimer, ui.labelAfter, ui.labelTimerMin, ui.labelTimerMax})
        w->setVisible(shown);
}

void GeneralPage::handleNeverSleep(bool checked) {
    if (!checked) {
        (void)m_ctx.commands.handleSetInfo(OPCODE_SET_AUTO_SLEEP_TIMEOUT, kNeverSleep);
        setSleepSliderShown(false);
        ui.labelBatteryMsg->show();
        return;
    }
    ui.labelBatteryMsg->hide();
    setSleepSliderShown(true);
    // The ring receives 60 exactly once: through the slider's handler when
    // the value changes, directly when it already stood at 60.
    if (ui.sliderAutoSleepTimer->value() == kSleepDefault)
        handleSleepTimer(kSleepDefault);
    else
        ui.sliderAutoSleepTimer->setValue(kSleepDefault);
}

void GeneralPage::handleLeftHanded(bool checked) {
    (void)m_ctx.commands.handleSetInfo(OPCODE_SET_LEFTHAND, checked ? 1 : 0);
}

void GeneralPage::handleExtendedRange(bool checked) {
    (void)m_ctx.commands.handleSetInfo(OPCODE_SET_TX_POWER_MODE, checked ? 1 : 0);
}

void GeneralPage::handleMultiGesture(bool checked) {
    (void)m_ctx.commands.handleSetInfo(OPCODE_SET_MULTITAP_MODE, checked ? 1 : 0);
}

int GeneralPage::ledMode() const {
    if (ui.radFullBrightness->isChecked())
        return 0;
    if (ui.radSystemOnly->isChecked())
        return 1;
    return 2;
}

void GeneralPage::handleSliderLED(int value) {
    (void)m_ctx.commands.handleSetPower(OPCODE_SET_LED_POWER_MODE, ledMode(), value);
}

void GeneralPage::handlePowerMode(bool checked) {
    // A change of choice toggles two buttons; only the one that became
    // checked acts.  "All Off" is never sent from here.
    if (!checked)
        return;
    const int mode = ledMode();
    if (mode == 2)
        return;
    (void)m_ctx.commands.handleSetPower(OPCODE_SET_LED_POWER_MODE, mode, ui.sliderLEDBrightness->value());
}

QCoro::Task<void> GeneralPage::handleSetName() {
    QString name;
    {
        InputDialog dialog(m_window, &m_toast);
        dialog.setModal(true);
        QMetaObject::invokeMethod(
            this,
            [this, d = QPointer<InputDialog>(&dialog)] {
                if (d)
                    emit nameDialogOpened(d);
            },
            Qt::QueuedConnection);
        if (dialog.exec() != QDialog::Accepted)
            co_return;
        name = dialog.textValue;
    }
    const Result<void> renamed = co_await m_ctx.commands.handleRenameDevice(name);
    if (renamed) {
        (void)m_ctx.commands.handleGetInfo();
        m_toast.show_message(QStringLiteral("Device name updated successfully"));
    } else {
        m_toast.show_message(QStringLiteral("Device name failed to update."));
    }
}

void GeneralPage::showTrackpad(int value) {
    ui.sliderTracepad->setValue(value);
}

void GeneralPage::showAutoSleep(int value) {
    if (value == kNeverSleep) {
        setSleepSliderShown(false);
        ui.chkNever->setChecked(false);
        return;
    }
    ui.sliderAutoSleepTimer->setValue(value);
    setSleepSliderShown(true);
}

void GeneralPage::showLeftHanded(bool checked) {
    ui.chkLeftHanded->setChecked(checked);
}

void GeneralPage::showExtendedRange(bool checked) {
    ui.chkExtendedRange->setChecked(checked);
}

void GeneralPage::showMultiTap(bool checked) {
    ui.chkMultiGesture->setChecked(checked);
}

void GeneralPage::showLed(int mode, int brightness) {
    const QSignalBlocker b1(ui.radFullBrightness);
    const QSignalBlocker b2(ui.radSystemOnly);
    const QSignalBlocker b3(ui.radAllOff);
    const QSignalBlocker b4(ui.sliderLEDBrightness);
    QRadioButton* checked = mode == 0 ? ui.radFullBrightness : mode == 1 ? ui.radSystemOnly : ui.radAllOff;
    checked->setChecked(true); // the buttons are exclusive: the other two clear
    ui.sliderLEDBrightness->setValue(brightness);
}

} // namespace varek
