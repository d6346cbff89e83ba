#include "settingsui/settingswindow.h"

#include "app/ringlink.h"
#include "app/ui/toast.h"
#include "app/ui/windowchrome.h"
#include "protocol/opcodes.h"
#include "settingsui/registrationpage.h"
#include "settingsui/ringindicator.h"
#include "store/preferences.h"
#include "ui_settingswindow.h"

#include <QMessageBox>
#include <QTabBar>

namespace varek {

namespace {
const QString kSelected = QStringLiteral("color: white;");
const QString kUnselected = QStringLiteral("color: #cac1cd;");
} // namespace

SettingsWindow::SettingsWindow(SettingsContext ctx)
    : QDialog(nullptr), parent(ctx.mainWindow), ui(std::make_unique<Ui::SettingsWindow>()), m_ctx(ctx) {
    ui->setupUi(this);
    ui->labelAppVersion->setText(QString::fromLatin1(APP_VERSION));
    setWindowFlag(Qt::FramelessWindowHint);
    m_toast = new Toast(this, QStringLiteral("#191919"));

    ui->widgetExtendedRange->hide();
    ui->tabApps->hide();
    ui->widgetAutoReconnect->hide();

    setFixedSize(980, 680);
    apply_rounded_mask(this, 10);
    apply_style_sheet(this, QStringLiteral(":/Resources/settingswindow.qss"));

    connect(ui->btnExit, &QPushButton::clicked, this, &SettingsWindow::handleBtnExit);
    for (QPushButton* b : {ui->tabAbout, ui->tabGeneral, ui->tabMode, ui->tabProfile, ui->tabApps, ui->tabRemove})
        connect(b, &QPushButton::clicked, this, &SettingsWindow::handleTab);
    ui->tabWidget->tabBar()->hide();
    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->labelTitle);
    drag->watch(ui->widgetHeaderBar);

    m_registration = new RegistrationPage(*ui, ctx, *m_toast, this);
    connect(m_registration, &RegistrationPage::ringSnapshotRowVisible, this, [this](bool visible) {
        if (ui->tblProfile->rowCount() > 0)
            ui->tblProfile->setRowHidden(0, !visible);
    });

    // What the link asks of this window.
    connect(&ctx.link, &RingLink::registrationCleared, m_registration, &RegistrationPage::clearRegistrationWidgets);
    connect(&ctx.link, &RingLink::firmwareWarning, this, &SettingsWindow::showFirmwareWarning);
    connect(&ctx.link, &RingLink::firmwareUnverified, ui->widgetAutoSleep, &QWidget::hide);
    connect(&ctx.link, &RingLink::settingsReloadRequested, this, &SettingsWindow::loadSettingToUi);

    loadSettingToUi();

    ui->radAllOff->hide();

    m_timer.setInterval(STATUS_TICK_MS);
    connect(&m_timer, &QTimer::timeout, m_registration, &RegistrationPage::handleBluetoothStatus);
    m_timer.start();
    m_registration->handleBluetoothStatus();

    ui->widgetAutoSleep->show();
    ui->labelTracepadInfo->setText(QStringLiteral("Cursor Speed (%1)").arg(ui->sliderTracepad->value()));
    ui->labelBatteryMsg->hide();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::showFirmwareWarning(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Varek Studio"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("messageFirmware"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
}

void SettingsWindow::loadSettingToUi() {
    const QString userName = prefs::username();
    const QString name = prefs::deviceName();
    const bool connected = m_ctx.link.isConnected();
    RingIndicator& main = m_ctx.indicator;
    if (connected) {
        main.setRingStatus(QStringLiteral("\U0001F7E2"), QStringLiteral("Connected"));
        main.setStatusLabelsVisible(true);
        main.setCurrentModeText(QStringLiteral("None"));
    } else {
        main.setRingStatus(QStringLiteral("\U0001F534"), QStringLiteral("Disconnected"));
        main.setStatusLabelsVisible(false);
        main.setCurrentModeText(QStringLiteral("None"));
        main.setLastGestureText(QStringLiteral("None"));
        main.showLocalView();
    }
    if (!userName.isEmpty()) {
        ui->labelDevice->setText(name + QStringLiteral(" (") + userName + QStringLiteral(")"));
        main.setRingName(connected ? QStringLiteral("(") + userName + QStringLiteral(")") : QString());
    } else {
        ui->labelDevice->setText(name);
        main.setRingName(QString());
    }
    ui->labelSerial->setText(prefs::deviceSerial());
    ui->labelFirmware->setText(prefs::deviceFirmware());
    if (name.isEmpty()) {
        ui->labelRegisteredDevice->setText(RegistrationPage::noDeviceText());
        m_registration->showRegistered(false);
        main.setRingStatus(QString(), QString());
    } else {
        m_registration->showRegistered(true);
    }
}

void SettingsWindow::showPage(QPushButton* button) {
    if (button)
        button->click();
}

void SettingsWindow::handleTab() {
    auto* clicked = qobject_cast<QPushButton*>(sender());
    if (!clicked)
        return;
    loadSettingToUi();
    const std::pair<QPushButton*, QWidget*> pages[] = {
        {ui->tabAbout, ui->tabWidgetAbout},   {ui->tabGeneral, ui->tabWidgetGeneral},
        {ui->tabMode, ui->tabWidgetMode},     {ui->tabProfile, ui->tabWidgetProfileManagement},
        {ui->tabApps, ui->tabWidgetApps},     {ui->tabRemove, ui->tabWidgetRemoveDevice},
    };
    for (const auto& [button, page] : pages) {
        button->setStyleSheet(button == clicked ? kSelected : kUnselected);
        if (button == clicked)
            ui->tabWidget->setCurrentWidget(page);
    }
}

void SettingsWindow::handleBtnExit() {
    close();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    apply_rounded_mask(this, 10);
}

} // namespace varek
