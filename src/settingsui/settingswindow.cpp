#include "settingsui/settingswindow.h"

#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "protocol/opcodes.h"
#include "settingsui/advancedpage.h"
#include "settingsui/generalpage.h"
#include "settingsui/importexport.h"
#include "settingsui/profilelistpage.h"
#include "settingsui/registrationpage.h"
#include "settingsui/ringindicator.h"
#include "settingsui/startupoptions.h"
#include "store/preferences.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui/windowchrome.h"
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
    if (!m_ctx.settings) {
        m_ownDoc = std::make_unique<SettingsDocument>();
        m_ctx.settings = m_ownDoc.get();
    }
    m_doc = m_ctx.settings;

    // 1. Form, version, frame, toast.
    ui->setupUi(this);
    ui->labelAppVersion->setText(QString::fromLatin1(APP_VERSION));
    // The ring's name, serial and firmware revision are shown as they are,
    // never read as markup.
    for (QLabel* label : {ui->labelDevice, ui->labelSerial, ui->labelFirmware})
        label->setTextFormat(Qt::PlainText);
    setWindowFlag(Qt::FramelessWindowHint);
    m_toast = new Toast(this, QStringLiteral("#191919"));

    // 2. Hidden rows and page button.
    ui->widgetExtendedRange->hide();
    ui->tabApps->hide();

    // 3. Size and style sheet.
    setFixedSize(980, 680);
    apply_rounded_mask(this, 10);
    apply_style_sheet(this, QStringLiteral(":/Resources/settingswindow.qss"));

    // 4. Close and page buttons, no tab bar, header drag.
    connect(ui->btnExit, &QPushButton::clicked, this, &SettingsWindow::handleBtnExit);
    for (QPushButton* b : {ui->tabAbout, ui->tabGeneral, ui->tabMode, ui->tabProfile, ui->tabApps, ui->tabRemove})
        connect(b, &QPushButton::clicked, this, &SettingsWindow::handleTab);
    ui->tabWidget->tabBar()->hide();
    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->labelTitle);
    drag->watch(ui->widgetHeaderBar);

    // 5. Device Management (registration, which also disables "Add Device",
    //    and "Rename Device"), then the profile table.
    m_registration = new RegistrationPage(*ui, m_ctx, *m_toast, this);
    m_general = new GeneralPage(*ui, m_ctx, *m_toast, this);
    m_general->connectRename();
    m_profiles = new ProfileListPage(*ui, m_ctx, *m_doc, m_prompts, *m_toast, this);
    m_profiles->setUpProfiles();
    connect(m_profiles, &ProfileListPage::selectorsChanged, this, &SettingsWindow::profilesChanged);
    connect(m_registration, &RegistrationPage::ringSnapshotRowVisible, m_profiles,
            &ProfileListPage::setRingSnapshotRowVisible);

    // 6. Applications, Import and Export.
    m_profiles->setUpApps();
    m_importExport = new ImportExport(*m_profiles, *m_doc, m_prompts, *m_toast, this);
    m_importExport->connectButtons(ui->btnImport, ui->btnExport);
    connect(m_importExport, &ImportExport::selectorsChanged, this, &SettingsWindow::profilesChanged);
    connect(m_importExport, &ImportExport::editorCancelRequested, this, &SettingsWindow::editorCancelRequested);

    // What the link asks of this window.
    connect(&ctx.link, &RingLink::registrationCleared, m_registration, &RegistrationPage::clearRegistrationWidgets);
    connect(&ctx.link, &RingLink::firmwareWarning, this, &SettingsWindow::showFirmwareWarning);
    connect(&ctx.link, &RingLink::firmwareUnverified, ui->widgetAutoSleep, &QWidget::hide);
    connect(&ctx.link, &RingLink::settingsReloadRequested, this, &SettingsWindow::loadSettingToUi);

    // 7. About page and indicators.
    loadSettingToUi();

    // 8. General page handlers; "All Off" is only ever set by the ring.
    m_general->connectHandlers();
    ui->radAllOff->hide();
    m_startup = new StartupOptions(ui->chkKeepInBackground, ui->chkStartAtLogin, ui->tabWidgetGeneral, *m_toast, this);
    if (NotificationRouter* router = m_ctx.router) {
        connect(router, &NotificationRouter::trackpadReported, m_general, &GeneralPage::showTrackpad);
        connect(router, &NotificationRouter::autoSleepReported, m_general, &GeneralPage::showAutoSleep);
        connect(router, &NotificationRouter::leftHandedReported, m_general, &GeneralPage::showLeftHanded);
        connect(router, &NotificationRouter::extendedRangeReported, m_general, &GeneralPage::showExtendedRange);
        connect(router, &NotificationRouter::multiTapReported, m_general, &GeneralPage::showMultiTap);
        connect(router, &NotificationRouter::ledReported, m_general, &GeneralPage::showLed);
    }

    // 9. The status tick, run once now.
    m_timer.setInterval(STATUS_TICK_MS);
    connect(&m_timer, &QTimer::timeout, m_registration, &RegistrationPage::handleBluetoothStatus);
    m_timer.start();
    m_registration->handleBluetoothStatus();

    // 10. Auto-sleep group, cursor-speed label, battery warning; the
    //     advanced page's step label and mode buttons.
    ui->widgetAutoSleep->show();
    ui->labelTracepadInfo->setText(QStringLiteral("Cursor Speed (%1)").arg(ui->sliderTracepad->value()));
    ui->labelBatteryMsg->hide();
    m_advanced = new AdvancedPage(*ui, m_ctx, *m_toast, this);
    m_advanced->connectModeButtons();

    // 11. The advanced page, with no snapshot yet.
    m_advanced->clearSnapshot();
    m_advanced->_init_advanced_customization();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::showFirmwareWarning(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Varek Studio"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("messageFirmware"));
    box->setTextFormat(Qt::PlainText); // names the revision the ring reported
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
        main.setRingStatus(RingStatus::Connected);
        main.setStatusLabelsVisible(true);
        main.setCurrentModeText(QStringLiteral("None"));
    } else {
        main.setRingStatus(m_registration->reconnecting() ? RingStatus::Reconnecting : RingStatus::Disconnected);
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
        main.setRingStatus(RingStatus::None);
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
        {ui->tabAbout, ui->tabWidgetAbout}, {ui->tabGeneral, ui->tabWidgetGeneral},
        {ui->tabMode, ui->tabWidgetMode},   {ui->tabProfile, ui->tabWidgetProfileManagement},
        {ui->tabApps, ui->tabWidgetApps},   {ui->tabRemove, ui->tabWidgetRemoveDevice},
    };
    for (const auto& [button, page] : pages) {
        button->setStyleSheet(button == clicked ? kSelected : kUnselected);
        if (button == clicked)
            ui->tabWidget->setCurrentWidget(page);
    }
    if (clicked == ui->tabMode)
        (void)m_advanced->refresh_advanced_tab();
}

void SettingsWindow::loadProfileList() {
    m_profiles->loadProfileList();
}

bool SettingsWindow::saveSettingsJson() {
    return m_doc->save().ok();
}

void SettingsWindow::handleBtnExit() {
    close();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    apply_rounded_mask(this, 10);
}

} // namespace varek
