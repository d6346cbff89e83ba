/*
 * Holds the settings pages and creates them on demand. A page accessor builds its page on the
 * first call, connects its signals, adds it to the tab widget and afterwards returns the same
 * object. A click on a page button reaches handleTab, which refreshes what exists, fetches the
 * page, recolours the buttons and switches to it. The page pointers thus also tell whether a page
 * exists, and the refresh methods test them so as not to build one. Tabs stand in the order they
 * were first opened, so pages are selected by widget and not by index.
 */
#include "settingsui/settingswindow.h"

#include "link/linkstatus.h"
#include "link/ownedtask.h"
#include "link/ringlink.h"
#include "settingsui/aboutpage.h"
#include "settingsui/advancedpage.h"
#include "settingsui/appspage.h"
#include "settingsui/generalpage.h"
#include "settingsui/importexport.h"
#include "settingsui/profilelistpage.h"
#include "settingsui/registrationpage.h"
#include "store/preferences.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui/windowchrome.h"
#include "ui_profilelistpage.h"
#include "ui_registrationpage.h"
#include "ui_settingswindow.h"

#include <QMessageBox>
#include <QTabBar>

namespace varek {

namespace {
const QString SELECTED = QStringLiteral("color: white;");
const QString UNSELECTED = QStringLiteral("color: #cac1cd;");
} // namespace

SettingsWindow::SettingsWindow(SettingsContext ctx)
    : QDialog(nullptr), ui(std::make_unique<Ui::SettingsWindow>()), m_ctx(ctx) {
    // The fallback document is also put into m_ctx, so that pages given the context and pages
    // given *m_doc work on the same one.
    if (!m_ctx.settings) {
        m_ownDoc = std::make_unique<SettingsDocument>();
        m_ctx.settings = m_ownDoc.get();
    }
    m_doc = m_ctx.settings;

    // Style sheet, form, frame, toast and size.  The sheet comes first, so
    // that the form's widgets are styled once, when first shown.
    applyStyleSheet(this, QStringLiteral(":/Resources/settingswindow.qss"));
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    // Has to exist before the first page is built, since pages take it by reference; general() at
    // the end of this constructor already does.
    m_toast = new Toast(this, QStringLiteral("#191919"));
    setFixedSize(980, 680);
    applyRoundedMask(this, 10);

    // Close and page buttons, no tab bar, header drag.
    connect(ui->btnExit, &QPushButton::clicked, this, &SettingsWindow::handleBtnExit);
    // All page buttons share one slot, which finds out through sender() which of them was clicked.
    for (QPushButton* b : {ui->tabAbout, ui->tabGeneral, ui->tabMode, ui->tabProfile, ui->tabApps, ui->tabRemove})
        connect(b, &QPushButton::clicked, this, &SettingsWindow::handleTab);
    ui->tabWidget->tabBar()->hide();
    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->labelTitle);
    drag->watch(ui->widgetHeaderBar);

    // What the link asks of this window; the reloads (the core has already
    // updated the main window's indicator).
    connect(&ctx.link, &RingLink::registrationCleared, this, &SettingsWindow::clearRegistration);
    connect(&ctx.link, &RingLink::firmwareWarning, this,
            [this](const QString& text) { showFirmwareWarning(this, text); });
    connect(&ctx.status, &LinkStatus::reloadRequested, this, &SettingsWindow::showDeviceDetails);

    // The window opens on the General page.
    ui->tabWidget->setCurrentWidget(&general());
}

SettingsWindow::~SettingsWindow() = default;

QTimer& SettingsWindow::timer() const {
    return m_ctx.status.timer();
}

void SettingsWindow::addPage(QWidget* page, const QString& title) {
    ui->tabWidget->addTab(page, title);
}

AboutPage& SettingsWindow::about() {
    if (!m_about) {
        m_about = new AboutPage(this);
        addPage(m_about, QStringLiteral("About"));
    }
    return *m_about;
}

RegistrationPage& SettingsWindow::registration() {
    if (!m_registration) {
        m_registration = new RegistrationPage(m_ctx, *m_toast, this);
        connect(m_registration, &RegistrationPage::ringDetailsChanged, this,
                [this](const QString& name, const QString& serial, const QString& firmware) {
                    // m_about is looked up when the signal arrives, so the two pages can be built
                    // in either order. Calling about() here instead would build that page just to
                    // update it.
                    if (m_about)
                        m_about->showRing(name, serial, firmware);
                });
        addPage(m_registration, QStringLiteral("Remove Device"));
    }
    return *m_registration;
}

GeneralPage& SettingsWindow::general() {
    if (!m_general) {
        m_general = new GeneralPage(m_ctx, *m_toast, this);
        connect(m_general, &GeneralPage::batteryNoticeThresholdChanged, this,
                &SettingsWindow::batteryNoticeThresholdChanged);
        addPage(m_general, QStringLiteral("General"));
    }
    return *m_general;
}

StartupOptions& SettingsWindow::startupOptions() {
    return general().startupOptions();
}

AdvancedPage& SettingsWindow::advanced() {
    if (!m_advanced) {
        m_advanced = new AdvancedPage(m_ctx, *m_toast, this);
        m_advanced->connectModeButtons();
        // No snapshot until the page loads one.
        m_advanced->clearSnapshot();
        m_advanced->initAdvancedCustomization();
        addPage(m_advanced, QStringLiteral("Mode"));
    }
    return *m_advanced;
}

ProfileListPage& SettingsWindow::profiles() {
    if (!m_profiles) {
        m_profiles = new ProfileListPage(m_ctx, *m_doc, m_prompts, *m_toast, this);
        m_profiles->setUpProfiles();
        connect(m_profiles, &ProfileListPage::selectorsChanged, this, &SettingsWindow::profilesChanged);
        // Made together with the profile page because it works on that page and its buttons.
        // m_importExport is therefore set whenever m_profiles is.
        m_importExport = new ImportExport(*m_profiles, *m_doc, m_prompts, *m_toast, this);
        m_importExport->connectButtons(m_profiles->form().btnImport, m_profiles->form().btnExport);
        connect(m_importExport, &ImportExport::selectorsChanged, this, &SettingsWindow::profilesChanged);
        connect(m_importExport, &ImportExport::editorCancelRequested, this, &SettingsWindow::editorCancelRequested);
        addPage(m_profiles, QStringLiteral("Profile Management"));
    }
    return *m_profiles;
}

ImportExport& SettingsWindow::importExport() {
    // Called for its side effect: it builds m_importExport if that hasn't happened yet.
    profiles();
    return *m_importExport;
}

AppsPage& SettingsWindow::apps() {
    if (!m_apps) {
        m_apps = new AppsPage(*m_doc, m_prompts, *m_toast, this);
        connect(m_apps, &AppsPage::selectorsChanged, this, &SettingsWindow::profilesChanged);
        addPage(m_apps, QStringLiteral("Apps"));
    }
    return *m_apps;
}

QWidget& SettingsWindow::page(QPushButton* button) {
    if (button == ui->tabAbout)
        return about();
    if (button == ui->tabMode)
        return advanced();
    if (button == ui->tabProfile)
        return profiles();
    if (button == ui->tabApps)
        return apps();
    if (button == ui->tabRemove)
        return registration();
    // Reached for tabGeneral, and also for a null or unknown button.
    return general();
}

void SettingsWindow::showFirmwareWarning(QWidget* parent, const QString& text) {
    // Neither modal nor run with exec(), so the caller goes on at once; the box deletes itself
    // when it is closed.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Varek Studio"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("messageFirmware"));
    // Left to itself, Qt guesses the format, and a revision that contains tags could be rendered
    // as rich text.
    box->setTextFormat(Qt::PlainText); // names the revision the ring reported
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
}

// Only one branch is needed: clearing the registration page emits ringDetailsChanged, which the
// connection made in registration() passes on to the About page. Without that page nobody would
// emit it, so About is cleared directly.
void SettingsWindow::clearRegistration() {
    if (m_registration)
        m_registration->clearRegistrationWidgets(); // the About page follows
    else if (m_about)
        m_about->showRing(QString(), QString(), QString());
}

void SettingsWindow::loadSettingToUi() {
    m_ctx.status.showIndicator();
    showDeviceDetails();
}

// Touches only pages that have been built; a page that doesn't exist yet is skipped, not created.
void SettingsWindow::showDeviceDetails() {
    if (m_about)
        m_about->showRegisteredRing();
    if (m_registration) {
        const bool registered = m_ctx.status.registered();
        // Only the unregistered text is set here. The details of a registered ring come from
        // RegistrationPage::showStatus, which runs on the status tick.
        if (!registered)
            m_registration->form().labelRegisteredDevice->setText(RegistrationPage::noDeviceText());
        m_registration->showRegistered(registered);
    }
}

// Goes through a real click because handleTab depends on sender() and returns without doing
// anything when called directly. A disabled button ignores click(), so its page isn't shown.
void SettingsWindow::showPage(QPushButton* button) {
    if (button)
        button->click();
}

void SettingsWindow::handleTab() {
    auto* clicked = qobject_cast<QPushButton*>(sender());
    if (!clicked)
        return;
    // Comes before page(), so a page built by this very click isn't covered. The registration
    // page, for one, fills itself in its constructor.
    loadSettingToUi();
    QWidget& shown = page(clicked);
    for (QPushButton* button : {ui->tabAbout, ui->tabGeneral, ui->tabMode, ui->tabProfile, ui->tabApps, ui->tabRemove})
        button->setStyleSheet(button == clicked ? SELECTED : UNSELECTED);
    ui->tabWidget->setCurrentWidget(&shown);
    // m_advanced can't be null here, because page() has just gone through advanced() for this
    // button. The refresh runs on every click on Mode, even if the page is already in front.
    if (clicked == ui->tabMode)
        onFinished(m_advanced->refreshAdvancedTab(), m_advanced);
}

void SettingsWindow::loadProfileList() {
    if (m_profiles)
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
    // A window mask doesn't grow with its window, so it is made again for the new size. Keep the
    // radius equal to the constructor's.
    applyRoundedMask(this, 10);
}

} // namespace varek
