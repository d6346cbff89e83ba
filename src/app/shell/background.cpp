/*
 * Keeps the tray icon in step with the ring and the profile selector, and hides or restores the
 * windows on request. Link, battery and status signals lead to refreshRing(), selector changes to
 * a queued refreshProfiles(), and both push the whole current state to the tray rather than a
 * difference. Tray actions travel the other way, into the link, the registration page, the
 * selector or the main window. Hiding also stops Qt from quitting with the last window, and
 * showing turns that back on.
 */
#include "app/shell/background.h"

#include "app/shell/mainwindow.h"
#include "app/tray/trayicon.h"
#include "link/ownedtask.h"
#include "onringui/viewswitch.h"
#include "settingsui/registrationpage.h"
#include "settingsui/settingswindow.h"
#include "store/preferences.h"
#include "store/settings_document.h"
#include "store/startup.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QTimer>

namespace varek {

BackgroundMode::BackgroundMode(MainWindow& window) : m_window(window) {
    // Without a tray m_tray stays null and nothing is connected. enabled() is then false, so
    // closing the window is not turned into hiding, and the refresh methods return early.
    if (!TrayIcon::available())
        return;
    m_tray = new TrayIcon(this);
    AppCore& core = window.core();
    connect(m_tray, &TrayIcon::showRequested, this, &BackgroundMode::showWindows);
    connect(m_tray, &TrayIcon::activated, this, &BackgroundMode::onActivated);
    connect(m_tray, &TrayIcon::profileChosen, this, &BackgroundMode::chooseProfile);
    connect(m_tray, &TrayIcon::connectRequested, this,
            [this] { onFinished(m_window.core().link.handleToolConnect(), this); });
    connect(m_tray, &TrayIcon::disconnectRequested, this, [this] {
        RegistrationPage& page = m_window.settings().registration();
        onFinished(page.handleDisconnect(), &page);
    });
    connect(m_tray, &TrayIcon::quitRequested, &m_window, &MainWindow::handleExitApplication);

    // The ring line: connection, battery, and the registration, which the
    // status tick follows.
    connect(&core.link, &RingLink::connectionChanged, this, [this](bool connected) {
        // A level from the old connection must not reappear on the next one, so it is forgotten
        // here and stays unknown until the ring reports again.
        if (!connected)
            m_battery.reset();
        refreshRing();
    });
    connect(&core.router, &NotificationRouter::batteryLevelReported, this, [this](int percent) {
        m_battery = percent;
        refreshRing();
    });
    connect(&core.status, &LinkStatus::ticked, this, &BackgroundMode::refreshRing);

    // The profiles follow the selector: every refill and every change of
    // selection goes through its combo box.
    QComboBox* combo = m_window.form()->cmbProfile;
    connect(combo, &QComboBox::currentIndexChanged, this, &BackgroundMode::scheduleProfileRefresh);
    connect(combo->model(), &QAbstractItemModel::rowsInserted, this, &BackgroundMode::scheduleProfileRefresh);
    connect(combo->model(), &QAbstractItemModel::rowsRemoved, this, &BackgroundMode::scheduleProfileRefresh);
    connect(combo->model(), &QAbstractItemModel::dataChanged, this, &BackgroundMode::scheduleProfileRefresh);
    // The signals above only announce changes, so the state that already exists is pushed once by
    // hand.
    refreshRing();
    refreshProfiles();
}

BackgroundMode::~BackgroundMode() = default;

bool BackgroundMode::enabled() const {
    // Asked afresh on each call, so a changed preference counts from the next close or tray click.
    return m_tray && startup::keepRunningInBackground();
}

bool BackgroundMode::hideInsteadOfClosing() {
    if (!enabled())
        return false;
    hideWindows();
    showNoticeOnce();
    return true;
}

void BackgroundMode::startHidden() {
    // m_settingsWasOpen stays false here, so the first showWindows() brings up the main window
    // alone.
    m_hidden = true;
    QApplication::setQuitOnLastWindowClosed(false);
}

void BackgroundMode::hideWindows() {
    // Hidden, the program must not end when some other window (a dialog)
    // closes last.
    QApplication::setQuitOnLastWindowClosed(false);
    m_hidden = true;
    // hasSettingsWindow() is tested first so that settings() is reached only when such a window
    // exists. Visibility has to be read before hide(), which would clear it.
    if (m_window.hasSettingsWindow() && m_window.settings().isVisible()) {
        m_settingsWasOpen = true;
        m_window.settings().hide(); // ends its modal run; showWindows() opens it again
    }
    m_window.hide();
}

void BackgroundMode::showWindows() {
    m_hidden = false;
    QApplication::setQuitOnLastWindowClosed(true);
    // show() alone would leave a minimized window minimized.
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    m_window.raise();
    m_window.activateWindow();
    if (m_settingsWasOpen) {
        m_settingsWasOpen = false;
        // Opening waits for the event loop, so showWindows() returns before the settings window
        // begins its modal run.
        QTimer::singleShot(0, &m_window, &MainWindow::showSettingsWindow);
    }
}

void BackgroundMode::onActivated() {
    // Qt counts a minimized window as visible, hence the second test: a click on the tray then
    // restores it instead of hiding it. With the background preference off, a click only ever
    // shows.
    const bool shown = m_window.isVisible() && !m_window.isMinimized();
    if (shown && enabled())
        hideWindows();
    else
        showWindows();
}

void BackgroundMode::showNoticeOnce() {
    if (!m_tray || startup::backgroundNoticeShown())
        return;
    startup::setBackgroundNoticeShown();
    m_tray->showMessage(QStringLiteral("Varek Studio keeps running"),
                        QStringLiteral("Your ring's gestures still work. Varek Studio is in the tray: "
                                       "choose Show there to open it, or Quit to end it."));
}

void BackgroundMode::refreshRing() {
    if (!m_tray)
        return;
    const bool registered = prefs::isRingRegistered();
    const bool connected = m_window.core().link.isConnected();
    const QString user = prefs::username();
    // The user name wins, the device name stands in when there is none, and an unregistered ring
    // gets no name.
    const QString name = registered ? (user.isEmpty() ? prefs::deviceName() : user) : QString();
    m_tray->setRing(name, connected, connected ? m_battery : std::nullopt);
    m_tray->setConnectAction(connected, registered);
}

void BackgroundMode::setToolTipLine(const QString& key, const QString& text) {
    if (m_tray)
        m_tray->setToolTipLine(key, text);
}

// Merges a burst of model signals into one update: a refill that emits six of them queues a single
// refreshProfiles(), which runs once the refill has returned to the event loop and the list is
// whole.
void BackgroundMode::scheduleProfileRefresh() {
    if (m_profileRefreshQueued)
        return;
    m_profileRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change that arrives during it can queue another.
        m_profileRefreshQueued = false;
        refreshProfiles();
    });
}

void BackgroundMode::refreshProfiles() {
    if (!m_tray)
        return;
    // The local view's list, whichever view the window shows.
    QStringList names{QString::fromLatin1(DEFAULT_PROFILE_KEY)};
    names += m_window.core().appSettings.getProfilesFromSettings();
    const bool local = m_window.views().isLocalView();
    m_tray->setProfiles(names, local ? m_window.form()->cmbProfile->currentText() : QString());
}

void BackgroundMode::chooseProfile(const QString& name) {
    // As a user would: the local view first, then the profile selector.
    if (m_window.views().isRingView())
        m_window.showLocalView();
    QComboBox* combo = m_window.form()->cmbProfile;
    const int index = combo->findText(name);
    // findText() gives -1 for a name the selector lacks, and setting that index would clear the
    // selection.
    if (index >= 0)
        combo->setCurrentIndex(index);
    // Choosing the profile that is already current emits no currentIndexChanged, so the tray is
    // refreshed directly.
    refreshProfiles();
}

} // namespace varek
