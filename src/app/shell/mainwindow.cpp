#include "app/shell/mainwindow.h"

#include "app/shell/background.h"
#include "editor/actioneditor.h"
#include "editor/gesturemenu.h"
#include "editor/macroeditor.h"
#include "editor/profileselector.h"
#include "link/ownedtask.h"
#include "onringui/viewswitch.h"
#include "protocol/platform.h"
#include "settingsui/settingswindow.h"
#include "store/preferences.h"
#include "ui/connectiondot.h"
#include "ui/toast.h"
#include "ui/windowchrome.h"
#include "ui_mainwindow.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

#include <QApplication>
#include <QCloseEvent>
#include <QMovie>
#include <QPixmap>

namespace varek {

namespace {
const QString ON_RING_NO_RING = QStringLiteral("color: #888; background-color: #444;");
const QString ON_RING_CONNECTED = QStringLiteral("background-color: black; color: white;");
} // namespace

MainWindow::MainWindow(AppCore& core) : QMainWindow(nullptr), m_core(core), ui(std::make_unique<Ui::MainWindow>()) {
    setWindowFlag(Qt::FramelessWindowHint);
    // The style sheet first: the widgets of the form are then styled once,
    // when the window is first shown, rather than each restyled when a
    // sheet arrives over them.  The status rows' connection dot is sized
    // from the status label's styled font (LinkStatus::start below).
    applyStyleSheet(this, QStringLiteral(":/Resources/mainwindow.qss"));
    ui->setupUi(this);
    // Text from the ring or the user (the ring's name, gesture aliases,
    // application names) is shown as it is, never read as markup.
    for (QLabel* label : {ui->labelRingName, ui->labelActionType, ui->labelActionStatic, ui->labelCurrentMode,
                          ui->labelLastGestureReceived, ui->labelBatteryPro})
        label->setTextFormat(Qt::PlainText);

    m_toast = new Toast(this);
    ui->staticLayout->hide();
    ui->labelEdit->hide();

    m_core.mouse().releaseAllMouseButtons();
    m_macros = std::make_unique<MacroEditor>(*m_toast);

    connect(ui->btnToolConnect, &QPushButton::clicked, this, [this] {
        m_core.reconnector.allow();
        onFinished(m_core.link.handleToolConnect(), this);
    });

    // The editor's controls are built when a gesture is first chosen.
    m_editor = std::make_unique<ActionEditor>(*ui, m_core.appSettings, m_core.jsonKey, *m_toast, *m_macros,
                                              &m_core.mouse(), this);

    // Named as PNG, the image is read without asking every image plugin
    // whether it knows the format.
    m_movieDevice = new QMovie(QStringLiteral(":/Resources/device.png"), QByteArrayLiteral("png"), this);
    m_menu = std::make_unique<GestureMenu>(*ui, this, m_movieDevice);
    m_menu->build();
    m_menu->hideAll();

    m_selector = std::make_unique<ProfileSelector>(*ui, m_core.appSettings, m_core.jsonKey, m_menu->widgetMenu,
                                                   m_menu->widgetTab);
    connect(m_selector.get(), &ProfileSelector::editableChanged, m_editor.get(), &ActionEditor::setEditable);
    m_selector->handleRightPanelStatus(false);
    m_core.selectedProfile = [this] { return m_selector->selectedProfileKey(); };

    m_views = std::make_unique<ViewSwitch>(
        ViewWidgets{ui->btnOnRing, ui->btnLocal, ui->cmbProfile, ui->btnFlash, ui->btnEdit}, m_core.link,
        m_core.transfer, *m_selector, m_core.appSettings, m_core.jsonKey, *m_toast, &m_core.mouse(), this);
    for (QPushButton* b : {ui->btnOnRing, ui->btnLocal}) {
        b->setFixedSize(78, 30);
        b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
    }

    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->widgetHeaderContent);
    drag->watch(ui->widgetHeaderBar);
    connect(ui->btnMinimize, &QPushButton::clicked, this, &MainWindow::handleBtnMinimize);
    connect(ui->btnExit, &QPushButton::clicked, this, &MainWindow::handleBtnExit);
    connect(ui->btnSettings, &QPushButton::clicked, this, &MainWindow::showSettingsWindow);
    wireEditor();

    ui->labelLogo->setScaledContents(true);
    ui->labelLogo->installEventFilter(this);
    m_movieDevice->setScaledSize(QSize(310, 310));
    // The ring picture is the label's style-sheet border image, drawn once
    // more by the label itself; both take the one image Qt's pixmap cache
    // decodes.  Its animation is created, not started: it takes the
    // picture's place once a page animation has played on the logo
    // (eventFilter) or the gesture menu changes animation.
    ui->labelLogo->setPixmap(QPixmap(QStringLiteral(":/Resources/device.png")));

    // No gesture button is chosen until the menu is first used; selecting
    // then starts from Swipe Up.
    m_menu->selectedSetting = QStringLiteral("actionSwipeUp");
    m_core.jsonKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    m_core.appSettings.load();
    m_views->updateFlashButtonState();

    resize(WIDTH, HEIGHT);
    ui->wdgBoard->hide();

    m_views->applyRingAppearance();

    m_selector->initComboBoxes();

    wireLink();
    m_core.status.setIndicator(this);
    m_core.status.start();
    wireAppOverride();

    updateToolConnectVisibility();
    center();

    ui->btnLocal->click();
    ui->btnOnRing->setStyleSheet(ON_RING_NO_RING);
    setStatusLabelsVisible(false);

    // The link's keepalive timer already sends the keepalive on each tick;
    // the window only restarts it, so the first tick is a full interval away.
    QTimer& bat = m_core.link.batTimer();
    bat.setInterval(m_core.link.timings().keepaliveIntervalMs);
    bat.start();

    m_background = std::make_unique<BackgroundMode>(*this);
    showActiveApp(m_core.appOverride.activeApp());
    // With a registered ring and automatic connection on, connect once the
    // event loop runs.
    QTimer::singleShot(0, this, [this] { m_core.reconnector.connectAtStartup(); });
}

MainWindow::~MainWindow() {
    m_core.status.setIndicator(nullptr); // this window
    m_core.selectedProfile = nullptr;    // asks the selector, which goes with the window
}

void MainWindow::wireLink() {
    RingLink& link = m_core.link;
    connect(&link, &RingLink::toast, m_toast, &Toast::showMessage);
#ifdef VAREK_PORTAL_INPUT
    if (auto* portal = dynamic_cast<PortalHostInput*>(&m_core.host.input()))
        connect(portal, &PortalHostInput::inputNotAllowed, m_toast,
                [this](const QString& reason) { m_toast->showMessage(inputNotAllowedMessage(reason)); });
#endif
    connect(&link, &RingLink::statusLabelsVisible, this, &MainWindow::setStatusLabelsVisible);
    connect(&link, &RingLink::connectionChanged, this,
            [this](bool connected) { ui->btnOnRing->setStyleSheet(connected ? ON_RING_CONNECTED : ON_RING_NO_RING); });
    connect(&link, &RingLink::removed, this, &MainWindow::showLocalView);
    // The settings window shows the firmware warning over itself once it exists.
    connect(&link, &RingLink::firmwareWarning, this, [this](const QString& text) {
        if (!m_settingsWindow)
            SettingsWindow::showFirmwareWarning(this, text);
    });
    // The Connect button's run: the wait cursor (none on macOS), then the
    // ring view once connected.
    connect(&link, &RingLink::toolConnectStarted, this, [] {
        if (!isDarwin())
            setWaitCursor(true);
    });
    connect(&link, &RingLink::toolConnectFinished, this, [this](bool connected) {
        if (connected)
            showRingView();
        if (!isDarwin())
            setWaitCursor(false);
    });
    connect(&link, &RingLink::flashButtonUpdateRequested, m_views.get(), &ViewSwitch::updateFlashButtonState);
    connect(&m_core.commands, &DeviceCommands::flashButtonUpdateRequested, m_views.get(),
            &ViewSwitch::updateFlashButtonState);

    NotificationRouter& router = m_core.router;
    connect(&router, &NotificationRouter::batteryText, ui->labelBatteryPro, &QLabel::setText);
    connect(&router, &NotificationRouter::currentModeText, ui->labelCurrentMode, &QLabel::setText);
    connect(&router, &NotificationRouter::lastGestureText, ui->labelLastGestureReceived, &QLabel::setText);
    connect(&m_core.mouse(), &MouseController::lastGestureText, ui->labelLastGestureReceived, &QLabel::setText);
}

void MainWindow::wireAppOverride() {
    // The application selector beside the profile selector, after it in
    // the keyboard order too.
    ui->horizontalLayout_2->removeWidget(ui->cmbApp);
    ui->horizontalLayout_2->insertWidget(ui->horizontalLayout_2->indexOf(ui->cmbProfile) + 1, ui->cmbApp);
    setTabOrder(ui->cmbProfile, ui->cmbApp);

    // "| App: firefox" in the status row while an application's records apply.
    m_labelAppText = new QLabel(QStringLiteral("| App:"), ui->widgetStatus);
    m_labelAppText->setObjectName(QStringLiteral("labelAppText"));
    m_labelCurrentApp = new QLabel(ui->widgetStatus);
    m_labelCurrentApp->setObjectName(QStringLiteral("labelCurrentApp"));
    m_labelCurrentApp->setAccessibleName(QStringLiteral("Application in effect"));
    m_labelCurrentApp->setTextFormat(Qt::PlainText);
    m_labelAppText->setAccessibleName(QStringLiteral("Application label"));
    auto* row = ui->horizontalLayout_14;
    const int after = row->indexOf(ui->labelLastGestureReceived) + 1;
    row->insertWidget(after, m_labelAppText);
    row->insertWidget(after + 1, m_labelCurrentApp);

    AppOverride& apps = m_core.appOverride;
    connect(&apps, &AppOverride::activeAppChanged, this, &MainWindow::showActiveApp);
    connect(m_editor.get(), &ActionEditor::saved, &apps, &AppOverride::refresh);
    connect(m_views.get(), &ViewSwitch::viewChanged, &apps, &AppOverride::refresh);
    showActiveApp(apps.activeApp());
}

void MainWindow::showActiveApp(const QString& app) {
    m_labelCurrentApp->setText(app);
    m_labelAppText->setVisible(!app.isEmpty());
    m_labelCurrentApp->setVisible(!app.isEmpty());
    if (m_background)
        m_background->setToolTipLine(QStringLiteral("app"), app.isEmpty() ? QString() : QStringLiteral("App: ") + app);
}

void MainWindow::wireEditor() {
    connect(m_menu.get(), &GestureMenu::gestureRecordLoadRequested, m_editor.get(), &ActionEditor::loadGesture);
    connect(m_selector.get(), &ProfileSelector::gestureReloadRequested, m_menu.get(),
            &GestureMenu::handleSettingTriggered);
    connect(m_views.get(), &ViewSwitch::gestureReselectRequested, m_menu.get(), &GestureMenu::handleSettingTriggered);
    connect(&m_core.transfer, &ProfileTransfer::ringSnapshotUpdated, m_selector.get(),
            &ProfileSelector::handleRingSnapshotUpdated);
}

void MainWindow::center() {
    centerOnPrimaryScreen(this);
}

void MainWindow::handleBtnMinimize() {
    showMinimized();
}

void MainWindow::handleBtnExit() {
    if (m_background && m_background->hideInsteadOfClosing())
        return;
    if (isWindows()) {
        close();
        return;
    }
    hide();
    handleExitApplication();
}

void MainWindow::handleExitApplication() {
    m_core.mouse().releaseAllMouseButtons();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_background && m_background->hideInsteadOfClosing()) {
        event->ignore();
        return;
    }
    m_core.mouse().releaseAllMouseButtons();
    QMainWindow::closeEvent(event);
}

SettingsWindow& MainWindow::settings() {
    if (m_settingsWindow)
        return *m_settingsWindow;
    m_settingsWindow = std::make_unique<SettingsWindow>(SettingsContext{m_core.link, m_core.commands, *this,
                                                                        m_core.status, m_core.ringSettings, this,
                                                                        &m_core.appSettings, &m_core.reconnector});
    SettingsWindow* window = m_settingsWindow.get();
    connect(window, &SettingsWindow::profilesChanged, m_selector.get(), &ProfileSelector::initComboBoxes);
    connect(window, &SettingsWindow::profilesChanged, &m_core.appOverride, &AppOverride::reloadApplications);
    connect(window, &SettingsWindow::editorCancelRequested, m_editor.get(), &ActionEditor::handleClear);
    connect(m_views.get(), &ViewSwitch::profileListChanged, window, &SettingsWindow::loadProfileList);
    connect(window, &SettingsWindow::batteryNoticeThresholdChanged, this,
            [this](int percent) { m_core.batteryNotice.setThreshold(percent); });
    return *window;
}

void MainWindow::showSettingsWindow() {
    settings().exec();
    updateToolConnectVisibility();
}

void MainWindow::setRingStatus(RingStatus status) {
    ui->labelRingStatus->ensurePolished();
    showConnectionDot(ui->labelIcon, status, ui->labelRingStatus->font());
    ui->labelRingStatus->setText(ringStatusText(status));
}

void MainWindow::setStatusLabelsVisible(bool visible) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->labelBattery, ui->labelBatteryPro, ui->labelModeText, ui->labelCurrentMode,
                                         ui->labelLastText, ui->labelLastGestureReceived})
        w->setVisible(visible);
}

void MainWindow::setCurrentModeText(const QString& text) {
    ui->labelCurrentMode->setText(text);
}

void MainWindow::setLastGestureText(const QString& text) {
    ui->labelLastGestureReceived->setText(text);
}

void MainWindow::setRingName(const QString& text) {
    ui->labelRingName->setText(text);
}

void MainWindow::showLocalView() {
    ui->btnLocal->click();
    m_views->applyOnRingLook(); // also when the local view was already shown
}

void MainWindow::showRingView() {
    ui->btnOnRing->click();
}

void MainWindow::updateToolConnectVisibility() {
    // Shown while a registered ring is not connected.
    ui->btnToolConnect->setVisible(!prefs::deviceName().isEmpty() && !m_core.link.isConnected());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    QMovie* movie = m_menu ? m_menu->animation() : nullptr;
    if (watched == ui->labelLogo && movie) {
        if (event->type() == QEvent::Enter) {
            m_movieDevice->stop();
            ui->labelLogo->setMovie(movie);
            movie->start();
        } else if (event->type() == QEvent::Leave) {
            movie->stop();
            ui->labelLogo->setMovie(m_movieDevice);
            m_movieDevice->start();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace varek
