#include "app/shell/mainwindow.h"

#include "app/shell/background.h"
#include "editor/actioneditor.h"
#include "editor/gesturemenu.h"
#include "editor/macroeditor.h"
#include "editor/profileselector.h"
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

namespace varek {

namespace {
const QString kOnRingNoRing = QStringLiteral("color: #888; background-color: #444;");
const QString kOnRingConnected = QStringLiteral("background-color: black; color: white;");
} // namespace

MainWindow::MainWindow(AppCoreOptions options) : QMainWindow(nullptr), ui(std::make_unique<Ui::MainWindow>()) {
    setWindowFlag(Qt::FramelessWindowHint);
    ui->setupUi(this);
    // Text from the ring or the user (the ring's name, gesture aliases,
    // application names) is shown as it is, never read as markup.
    for (QLabel* label : {ui->labelRingName, ui->labelActionType, ui->labelActionStatic, ui->labelCurrentMode,
                          ui->labelLastGestureReceived, ui->labelBatteryPro})
        label->setTextFormat(Qt::PlainText);

    m_core = std::make_unique<AppCore>(std::move(options));
    toast = new Toast(this);
    ui->staticLayout->hide();
    ui->labelEdit->hide();

    m_core->mouse().release_all_mouse_buttons();
    macros = new MacroEditor(*ui, *toast, this);

    connect(ui->btnToolConnect, &QPushButton::clicked, this, [this] {
        m_core->reconnector.allow();
        (void)m_core->link.handleToolConnect();
    });

    ui->btnSave->hide();
    editor = new ActionEditor(*ui, m_core->appSettings, m_core->jsonKey, *toast, *macros, &m_core->mouse(), this, this);
    editor->initToggleUi();
    selector = new ProfileSelector(*ui, m_core->appSettings, m_core->jsonKey, this);
    selector->handleRightPanelStatus(false);
    m_core->selectedProfile = [this] { return selector->selectedProfileKey(); };

    views = new ViewSwitch({ui->btnOnRing, ui->btnLocal, ui->cmbProfile, ui->btnFlash, ui->btnEdit}, m_core->link,
                           m_core->appSettings, m_core->jsonKey, *toast, &m_core->mouse(), this);
    views->setSelector(selector);
    views->setTransfer(&m_core->transfer);
    views->setDialogParent(this);
    for (QPushButton* b : {ui->btnOnRing, ui->btnLocal}) {
        b->setFixedSize(78, 30);
        b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
    }

    menu = new GestureMenu(*ui, this, movie, nullptr, this);
    menu->build();
    menu->hideAll();
    selector->setMenuWidgets(menu->widgetMenu, menu->widgetTab);

    apply_style_sheet(this, QStringLiteral(":/Resources/mainwindow.qss"));

    editor->prepareMouseActionChoosers();

    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->widgetHeaderContent);
    drag->watch(ui->widgetHeaderBar);
    connect(ui->btnMinimize, &QPushButton::clicked, this, &MainWindow::handleBtnMinimize);
    connect(ui->btnExit, &QPushButton::clicked, this, &MainWindow::handleBtnExit);
    connect(ui->btnSettings, &QPushButton::clicked, this, &MainWindow::showSettingsWindow);
    wireEditor();
    editor->initToggleUi();

    ui->labelLogo->setScaledContents(true);
    ui->labelLogo->installEventFilter(this);
    movieDevice = new QMovie(QStringLiteral(":/Resources/device.png"), QByteArray(), this);
    movieDevice->setScaledSize(QSize(310, 310));
    ui->labelLogo->setMovie(movieDevice);
    movieDevice->start();
    menu->setDeviceMovie(movieDevice);

    menu->selectedSetting = QStringLiteral("actionSwipeUp");
    menu->selectedAction = menu->button(menu->selectedSetting);
    m_core->jsonKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    m_core->appSettings.load();
    views->updateFlashButtonState();

    resize(WIDTH, HEIGHT);
    ui->wdgBoard->hide();

    views->applyRingAppearance();

    selector->initComboBoxes();
    editor->prepareMouseActionChoosers();

    wireLink();
    m_core->status.setIndicator(this);
    m_core->status.start();
    wireAppOverride();

    updateToolConnectVisibility();
    center();

    ui->btnLocal->click();
    ui->btnOnRing->setStyleSheet(kOnRingNoRing);
    setStatusLabelsVisible(false);

    // The link's keepalive timer already sends the keepalive on each tick;
    // the window only restarts it, so the first tick is a full interval away.
    QTimer& bat = m_core->link.batTimer();
    bat.setInterval(m_core->link.timings().keepaliveIntervalMs);
    bat.start();

    background = new BackgroundMode(*this);
    showActiveApp(m_core->appOverride.activeApp());
    // With a registered ring and automatic connection on, connect once the
    // event loop runs.
    QTimer::singleShot(0, this, [this] { m_core->reconnector.connectAtStartup(); });
}

MainWindow::~MainWindow() {
    // The area classes act on the core: they go first, so that no signal
    // of a widget being torn down reaches them once the core is gone.
    delete background;
    m_core->status.setIndicator(nullptr); // this window
    m_core->selectedProfile = nullptr;    // asks the selector
    delete views;
    delete selector;
    delete editor;
    delete macros;
    delete menu;
    delete settingsWindow;
}

void MainWindow::wireLink() {
    RingLink& link = m_core->link;
    connect(&link, &RingLink::toast, toast, &Toast::show_message);
#ifdef VAREK_PORTAL_INPUT
    if (auto* portal = dynamic_cast<PortalHostInput*>(&m_core->host.input()))
        connect(portal, &PortalHostInput::inputNotAllowed, toast,
                [this](const QString& reason) { toast->show_message(input_not_allowed_message(reason)); });
#endif
    connect(&link, &RingLink::statusLabelsVisible, this, &MainWindow::setStatusLabelsVisible);
    connect(&link, &RingLink::connectionChanged, this,
            [this](bool connected) { ui->btnOnRing->setStyleSheet(connected ? kOnRingConnected : kOnRingNoRing); });
    connect(&link, &RingLink::removed, this, &MainWindow::showLocalView);
    // The settings window shows the firmware warning over itself once it exists.
    connect(&link, &RingLink::firmwareWarning, this, [this](const QString& text) {
        if (!settingsWindow)
            SettingsWindow::showFirmwareWarning(this, text);
    });
    // The Connect button's run: the wait cursor (none on macOS), then the
    // ring view once connected.
    connect(&link, &RingLink::toolConnectStarted, this, [] {
        if (!is_darwin())
            set_wait_cursor(true);
    });
    connect(&link, &RingLink::toolConnectFinished, this, [this](bool connected) {
        if (connected)
            showRingView();
        if (!is_darwin())
            set_wait_cursor(false);
    });
    connect(&link, &RingLink::flashButtonUpdateRequested, views, &ViewSwitch::updateFlashButtonState);
    connect(&m_core->commands, &DeviceCommands::flashButtonUpdateRequested, views, &ViewSwitch::updateFlashButtonState);

    NotificationRouter& router = m_core->router;
    connect(&router, &NotificationRouter::batteryText, ui->labelBatteryPro, &QLabel::setText);
    connect(&router, &NotificationRouter::currentModeText, ui->labelCurrentMode, &QLabel::setText);
    connect(&router, &NotificationRouter::lastGestureText, ui->labelLastGestureReceived, &QLabel::setText);
    connect(&m_core->mouse(), &MouseController::lastGestureText, ui->labelLastGestureReceived, &QLabel::setText);
}

void MainWindow::wireAppOverride() {
    // The application selector beside the profile selector, after it in
    // the keyboard order too.
    ui->horizontalLayout_2->removeWidget(ui->cmbApp);
    ui->horizontalLayout_2->insertWidget(ui->horizontalLayout_2->indexOf(ui->cmbProfile) + 1, ui->cmbApp);
    setTabOrder(ui->cmbProfile, ui->cmbApp);

    // "| App: firefox" in the status row while an application's records apply.
    labelAppText = new QLabel(QStringLiteral("| App:"), ui->widgetStatus);
    labelAppText->setObjectName(QStringLiteral("labelAppText"));
    labelCurrentApp = new QLabel(ui->widgetStatus);
    labelCurrentApp->setObjectName(QStringLiteral("labelCurrentApp"));
    labelCurrentApp->setAccessibleName(QStringLiteral("Application in effect"));
    labelCurrentApp->setTextFormat(Qt::PlainText);
    labelAppText->setAccessibleName(QStringLiteral("Application label"));
    auto* row = ui->horizontalLayout_14;
    const int after = row->indexOf(ui->labelLastGestureReceived) + 1;
    row->insertWidget(after, labelAppText);
    row->insertWidget(after + 1, labelCurrentApp);

    AppOverride& apps = m_core->appOverride;
    connect(&apps, &AppOverride::activeAppChanged, this, &MainWindow::showActiveApp);
    connect(editor, &ActionEditor::saved, &apps, &AppOverride::refresh);
    connect(views, &ViewSwitch::viewChanged, &apps, &AppOverride::refresh);
    showActiveApp(apps.activeApp());
}

void MainWindow::showActiveApp(const QString& app) {
    labelCurrentApp->setText(app);
    labelAppText->setVisible(!app.isEmpty());
    labelCurrentApp->setVisible(!app.isEmpty());
    if (background)
        background->setToolTipLine(QStringLiteral("app"), app.isEmpty() ? QString() : QStringLiteral("App: ") + app);
}

void MainWindow::wireEditor() {
    connect(menu, &GestureMenu::gestureRecordLoadRequested, editor, &ActionEditor::loadGesture);
    connect(selector, &ProfileSelector::gestureReloadRequested, menu, &GestureMenu::handleSettingTriggered);
    connect(views, &ViewSwitch::gestureReselectRequested, menu, &GestureMenu::handleSettingTriggered);
    connect(&m_core->transfer, &ProfileTransfer::ringSnapshotUpdated, selector,
            &ProfileSelector::handleRingSnapshotUpdated);

    connect(ui->btnSave, &QPushButton::clicked, editor, &ActionEditor::handleSave);
    connect(ui->btnClear, &QPushButton::clicked, editor, &ActionEditor::handleClear);
    connect(ui->toolButton, &QToolButton::clicked, editor, &ActionEditor::handleOpenFile);
    for (QRadioButton* r : {ui->radioDisable, ui->radioKeyboard, ui->radioMediaControls, ui->radioMouse,
                            ui->radioOpenApp, ui->radioMacro})
        connect(r, &QRadioButton::toggled, editor, &ActionEditor::toggleSettingRadio);
    connect(ui->cmbMouseAction, &QComboBox::currentTextChanged, editor,
            &ActionEditor::_sync_mouse_xy_controls_visibility);
    connect(ui->edtGestureAlias, &QLineEdit::textChanged, editor, &ActionEditor::_update_gesture_alias_counter);
}

void MainWindow::center() {
    center_on_primary_screen(this);
}

void MainWindow::handleBtnMinimize() {
    showMinimized();
}

void MainWindow::handleBtnExit() {
    if (background && background->hideInsteadOfClosing())
        return;
    if (is_windows()) {
        close();
        return;
    }
    hide();
    handleExitApplication();
}

void MainWindow::handleExitApplication() {
    m_core->mouse().release_all_mouse_buttons();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (background && background->hideInsteadOfClosing()) {
        event->ignore();
        return;
    }
    m_core->mouse().release_all_mouse_buttons();
    QMainWindow::closeEvent(event);
}

SettingsWindow& MainWindow::settings() {
    if (settingsWindow)
        return *settingsWindow;
    settingsWindow =
        new SettingsWindow(SettingsContext{m_core->link, m_core->commands, *this, m_core->status, m_core->ringSettings,
                                           this, &m_core->appSettings, &m_core->reconnector});
    connect(settingsWindow, &SettingsWindow::profilesChanged, selector, &ProfileSelector::initComboBoxes);
    connect(settingsWindow, &SettingsWindow::profilesChanged, &m_core->appOverride, &AppOverride::reloadApplications);
    connect(settingsWindow, &SettingsWindow::editorCancelRequested, editor, &ActionEditor::handleClear);
    connect(views, &ViewSwitch::profileListChanged, settingsWindow, &SettingsWindow::loadProfileList);
    connect(settingsWindow, &SettingsWindow::batteryNoticeThresholdChanged, this,
            [this](int percent) { m_core->batteryNotice.setThreshold(percent); });
    return *settingsWindow;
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
    views->applyOnRingLook(); // also when the local view was already shown
}

void MainWindow::showRingView() {
    ui->btnOnRing->click();
}

void MainWindow::updateToolConnectVisibility() {
    // Shown while a registered ring is not connected.
    ui->btnToolConnect->setVisible(!prefs::deviceName().isEmpty() && !m_core->link.isConnected());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->labelLogo && movie) {
        if (event->type() == QEvent::Enter) {
            movieDevice->stop();
            ui->labelLogo->setMovie(movie);
            movie->start();
        } else if (event->type() == QEvent::Leave) {
            movie->stop();
            ui->labelLogo->setMovie(movieDevice);
            movieDevice->start();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace varek
