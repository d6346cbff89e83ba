// The forms: every named widget with its class, the texts, ranges, item
// lists and sizes the windows rely on, keyboard and screen-reader access,
// layouts that fit the fixed window sizes with the shipped style sheets, and
// the macro step list's reordering.

#include "ui_aboutpage.h"
#include "ui_actioneditor.h"
#include "ui_advancedpage.h"
#include "ui_appspage.h"
#include "ui_flashdialog.h"
#include "ui_generalpage.h"
#include "ui_inputdialog.h"
#include "ui_macroeditor.h"
#include "ui_mainwindow.h"
#include "ui_profilelistpage.h"
#include "ui_registrationpage.h"
#include "ui_settingswindow.h"

#include "actionrules/media_names.h"
#include "actionrules/mouse_labels.h"
#include "forms/customlistwidget.h"
#include "forms/editorpanes.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QKeySequenceEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Checks the generated forms against tables of what the windows rely on, and then measures them on
// screen. Most tests are pairs: a function ending in _data fills rows, and its partner looks the
// widget up by form and object name through form() and named(). Those tests share one set of
// unstyled, unshown forms built in initTestCase(), so a test that changes a widget puts it back.
// The layout tests build a fresh MainForm, SettingsForm or dialog with the shipped style sheet,
// show it and compare real sizes with size hints. The last group covers CustomListWidget: its
// settings, moved rows and drag picture.
const QStringList MODIFIERS = {"None", "Ctrl", "Alt", "Shift", "Win", "Tab"};

// The ten mouse labels the form lists itself, in chooser order.
QStringList formMouseLabels() {
    // The order counts, since items() compares whole lists: right, left, middle and move come
    // first, then the snap labels. The macro chooser expects the same block between its "Media
    // Controls" and "Open App" entries.
    return QStringList{
               QString::fromUtf8(varek::MOUSE_RIGHT_CLICK_ACTION), QString::fromUtf8(varek::MOUSE_LEFT_CLICK_ACTION),
               QString::fromUtf8(varek::MOUSE_MIDDLE_CLICK_ACTION), QString::fromUtf8(varek::MOUSE_MOVE_ACTION)} +
           varek::MOUSE_SNAP_LABELS;
}

// An unreadable file gives an empty string, which setStyleSheet() takes as no style at all. The
// main window and flash dialog layout tests therefore check that a sheet is set before they
// measure anything.
QString styleSheet(const char* name) {
    QFile file(QStringLiteral(VAREK_RESOURCES_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// findChild() searches descendants only, so the root is compared first; that lets a row name the
// window itself, as "MainWindow" and "InputDialog" do. The result is null when nothing carries the
// name.
QObject* named(QWidget* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    return root->findChild<QObject*>(name);
}

// A buddy link is stored in the label and points to the control, so the only way back is to go
// through the labels below `root`. Returns the first label that names the control, or null if
// there is none.
QLabel* buddyLabel(QWidget* root, const QWidget* control) {
    const auto labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->buddy() == control)
            return label;
    }
    return nullptr;
}

// Widgets the form itself names (not the internals Qt creates, "qt_...").
bool isFormWidget(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// Labels and buttons below `root` that are shown smaller than their text
// needs (those with a fixed maximum width are sized on purpose).
QStringList squeezedTexts(QWidget* root) {
    QStringList squeezed;
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Hidden widgets are left out because a layout gives them no space, so their size says
        // nothing about a squeeze. A maximum width below QWIDGETSIZE_MAX marks the widgets that
        // are narrow on purpose.
        if (!isFormWidget(w) || !w->isVisible() || w->maximumWidth() < QWIDGETSIZE_MAX)
            continue;
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))
            continue;
        // Too little in either direction is enough to be listed. Labels and buttons derive
        // minimumSizeHint() from their text, font and style, so a larger font in the style sheet
        // raises the bar by itself.
        if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())
            squeezed << w->objectName();
    }
    return squeezed;
}

// The window's focus chain from its first widget, as Tab walks it.
QList<QWidget*> focusChain(QWidget* root) {
    // The chain is a ring that contains each widget of the window, also those that Tab skips, so
    // positions in it show an order rather than actual stops. Starting with `root` puts it at
    // index 0. The limit of 10000 ends the walk if the ring does not lead back to `root`.
    QList<QWidget*> chain;
    QWidget* w = root;
    do {
        chain.append(w);
        w = w->nextInFocusChain();
    } while (w && w != root && chain.size() < 10000);
    return chain;
}

// The main window with the editor panes nested in it: the macro pane sits inside the action pane,
// which sits inside the window's dynamicLayout. The Ui structs hold plain pointers; the widgets
// belong to `window` through their parents and go with it.
struct MainForm {
    QMainWindow window;
    Ui::MainWindow ui;
    Ui::ActionEditorPane action; // the editor's panes, placed as the window places them
    Ui::MacroEditorPane macro;
    QWidget* macroPane = nullptr; // "widgetMacro"
    explicit MainForm(bool styled) {
        window.setWindowFlag(Qt::FramelessWindowHint);
        ui.setupUi(&window);
        // The pane needs a parent from ui, so the window's own form has to be set up first. The
        // macro pane in turn gets the action pane as its parent, which makes one object tree that
        // findChild() on the window can search in full.
        auto* actionPane = new QWidget(ui.dynamicLayout);
        action.setupUi(actionPane);
        macroPane = new QWidget(actionPane);
        macro.setupUi(macroPane);
        // Works from the inside out: the macro pane is placed in the action pane before that is
        // placed in the window. Both calls need the forms already set up, as they are handed the
        // structs with the widget pointers.
        varek::placeMacroEditorPane(action, macroPane);
        varek::placeActionEditorPane(ui, actionPane);
        if (styled)
            window.setStyleSheet(styleSheet("mainwindow.qss"));
    }
    // The editor as the window shows it: the info face hidden, every kind
    // panel hidden except `panel`, and in the macro panel only `macroPanel`.
    void showEditor(QWidget* panel, QWidget* macroPanel) {
        // The first argument picks the kind panel, the second the panel inside the macro pane. A
        // pointer that is none of the listed panels, null included, hides the whole group. The
        // second choice only shows on screen if the first is the macro pane, because a child stays
        // invisible while its parent is hidden.
        ui.staticLayout->hide();
        // A braced list in a range-for must have a single element type, so the combo box pointer
        // is cast to QWidget* to match the others.
        for (QWidget* p : {action.widgetKeySequence, static_cast<QWidget*>(action.cmbMediaControls),
                           action.widgetMouseAction, action.widgetFilePath, macroPane})
            p->setVisible(p == panel);
        for (QWidget* p : {macro.widgetKeySequenceMacro, static_cast<QWidget*>(macro.cmbMediaControlsM),
                           macro.widgetMouseActionMacro, macro.widgetFilePathMacro, macro.widgetDelayMacro})
            p->setVisible(p == macroPanel);
    }
};

// The settings window's forms put together as the window does: its own
// (header, page buttons, page container) and one per page in the container,
// the General page shown.
struct SettingsUi : Ui::SettingsWindow,
                    Ui::AboutPage,
                    Ui::GeneralPage,
                    Ui::AdvancedPage,
                    Ui::ProfileListPage,
                    Ui::RegistrationPage,
                    Ui::AppsPage {
    // The page containers are created without a parent, before setupUi() runs. addTab() hands them
    // to the tab widget later, so setupUi() has to be called for each SettingsUi, or nobody owns
    // the pages. Creating widgets here also means that the application object must already exist.
    QWidget* tabWidgetAbout = new QWidget;
    QWidget* tabWidgetGeneral = new QWidget;
    QWidget* tabWidgetMode = new QWidget;
    QWidget* tabWidgetProfileManagement = new QWidget;
    QWidget* tabWidgetRemoveDevice = new QWidget;
    QWidget* tabWidgetApps = new QWidget;

    // Hides the setupUi() of each base form, which is why those are called with their struct's
    // name. Joining the forms in one struct lets the tests reach any control as a direct member,
    // and it needs member names that are unique across the forms.
    void setupUi(QDialog* window) {
        // Has to come first, as it creates the tabWidget that the pages are added to below.
        Ui::SettingsWindow::setupUi(window);
        Ui::AboutPage::setupUi(tabWidgetAbout);
        Ui::GeneralPage::setupUi(tabWidgetGeneral);
        Ui::AdvancedPage::setupUi(tabWidgetMode);
        Ui::ProfileListPage::setupUi(tabWidgetProfileManagement);
        Ui::RegistrationPage::setupUi(tabWidgetRemoveDevice);
        Ui::AppsPage::setupUi(tabWidgetApps);
        // The order fixes the page indexes: About is 0, General 1, Apps 5. settingsPages() checks
        // the order and titles, and settingsPagesFitTheWindow() selects its pages by these
        // numbers.
        tabWidget->addTab(tabWidgetAbout, "About");
        tabWidget->addTab(tabWidgetGeneral, "General");
        tabWidget->addTab(tabWidgetMode, "Mode");
        tabWidget->addTab(tabWidgetProfileManagement, "Profile Management");
        tabWidget->addTab(tabWidgetRemoveDevice, "Remove Device");
        tabWidget->addTab(tabWidgetApps, "Apps");
        // A tab widget makes the first page added the current one, which would be About, so
        // General is selected explicitly once it has been added.
        tabWidget->setCurrentWidget(tabWidgetGeneral);
    }
};

// A complete settings window in the size and style it is shown with, for the layout tests. The
// shared m_settings, in contrast, stays exactly as the forms leave it.
struct SettingsForm {
    QDialog window;
    SettingsUi ui;
    SettingsForm() {
        window.setWindowFlag(Qt::FramelessWindowHint);
        ui.setupUi(&window);
        // Replaces the size stored in the form, 753 x 577 as windows() checks, with 980 x 680. The
        // size is fixed, so a page that needs more room cannot enlarge the window and shows up as
        // too small instead.
        window.setFixedSize(980, 680);
        window.setStyleSheet(styleSheet("settingswindow.qss"));
        // The page buttons take the place of the tab bar, so its height goes to the pages. The
        // "Apps" button and the extended range block are hidden as well, which removes their share
        // of the layout.
        ui.tabWidget->tabBar()->hide();
        ui.tabApps->hide();
        ui.widgetExtendedRange->hide();
    }
};

// A step row as the macro editor builds it: label, stretch, trash button.
QWidget* addStepRow(CustomListWidget& list, const QString& text, int data) {
    // Passing the list to the constructor appends the item at once, so its row number is the count
    // before the call. The user data is the mark by which the tests recognise a step after it has
    // been moved.
    auto* item = new QListWidgetItem(&list);
    item->setData(Qt::UserRole, data);
    auto* row = new QWidget;
    row->setObjectName(text);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 0, 5, 0);
    auto* label = new QLabel(text, row);
    label->setStyleSheet("color: white;");
    layout->addWidget(label);
    layout->addStretch();
    auto* trash = new QPushButton(row);
    trash->setFixedSize(24, 24);
    trash->setAccessibleName("Remove step");
    layout->addWidget(trash);
    // An item does not take its height from the widget set on it, so the row's own size hint is
    // copied over. This has to follow the filling of the layout; before that the hint would be
    // that of an empty row.
    item->setSizeHint(row->sizeHint());
    // The list takes ownership of the row widget here. The pointer returned to the caller stays
    // valid for as long as the item and the list exist.
    list.setItemWidget(item, row);
    return row;
}

} // namespace

// Holds the shared forms and one slot per check. Qt Test runs a slot once for each row of the
// function with the same name plus _data, and the row tags such as "main/btnSave" tell which
// widget failed. Tests that resize or show a window build their own, so the shared forms keep the
// state that the tables describe.
class FormsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainForm> m_main;
    // These are widgets as plain members, which works because QTEST_MAIN creates the QApplication
    // before the test object. Their contents are added in initTestCase(); until then the Ui
    // structs hold no usable pointers.
    QDialog m_settings, m_flash, m_input;
    SettingsUi m_settingsUi;
    Ui::FlashDialog m_flashUi;
    Ui::InputDialog m_inputUi;

    // Translates the form name used in the tables into its window. Any name other than the first
    // three leads to the input dialog, so a new form needs a branch of its own before the last
    // return.
    QWidget* form(const QString& name) {
        if (name == "main")
            return &m_main->window;
        if (name == "settings")
            return &m_settings;
        if (name == "flash")
            return &m_flash;
        return &m_input;
    }

    template <typename T> T* widget(const char* formName, const char* name) {
        auto* w = qobject_cast<T*>(named(form(formName), name));
        if (!w)
            qWarning("%s: no %s named %s", formName, T::staticMetaObject.className(), name);
        return w;
    }

private slots:
    void initTestCase() {
        // Built without a style sheet, so that the tables are compared with what the form itself
        // sets; padding or minimum sizes from a sheet could otherwise change the values.
        m_main = std::make_unique<MainForm>(false);
        m_settingsUi.setupUi(&m_settings);
        m_flashUi.setupUi(&m_flash);
        m_inputUi.setupUi(&m_input);
    }

    // --- every named widget, with its class ------------------------------------
    void objects_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Takes a whole list of names for one class and makes one row of each, so every name is
        // looked up and reported separately.
        const auto add = [](const char* f, const char* cls, const QStringList& names) {
            for (const QString& n : names)
                QTest::addRow("%s/%s", f, qPrintable(n)) << f << n << cls;
        };
        add("main", "QMainWindow", {"MainWindow"});
        add("main", "QPushButton",
            {"btnMinimize", "btnExit", "btnOnRing", "btnLocal", "btnEdit", "btnFlash", "btnSettings", "btnSystem",
             "btnCursor", "btnNavigation", "btnTouch", "btnAir", "btnSetMacro", "btnClear", "btnSave",
             "btnToolConnect"});
        add("main", "QLabel",
            {"labelVarek",
             "labelRingName",
             "labelEdit",
             "labelTitle",
             "labelSubtitle",
             "labelLogo",
             "labelAssignStatic",
             "labelActionStatic",
             "labelActionDescription",
             "labelAssignAction",
             "labelActionType",
             "labelGestureAliasTitle",
             "labelGestureAliasCounter",
             "labelGestureAliasHint",
             "labelX",
             "labelY",
             "labelXMacro",
             "labelYMacro",
             "labelDelayMacro",
             "labelIcon",
             "labelRingStatus",
             "labelBattery",
             "labelBatteryPro",
             "labelModeText",
             "labelCurrentMode",
             "labelLastText",
             "labelLastGestureReceived"});
        add("main", "QWidget",
            {"widgetHeaderBar", "widgetHeaderContent", "widgetRingToggle", "wdgSettings", "wdgBoard", "staticLayout",
             "dynamicLayout", "widgetGestureAliasBlock", "widgetKeySequence", "widgetMouseAction", "widgetFilePath",
             "widgetMacro", "widgetMouseActionMacro", "widgetFilePathMacro", "widgetDelayMacro",
             "widgetKeySequenceMacro"});
        add("main", "QFrame", {"frameGestureAliasInput", "line", "bottomLine"});
        add("main", "QComboBox",
            {"cmbApp", "cmbProfile", "cmbKeySequence1", "cmbKeySequence2", "cmbMediaControls", "cmbMouseAction",
             "cmbMacro", "cmbMediaControlsM", "cmbKeySequenceM1", "cmbKeySequenceM2"});
        add("main", "QRadioButton",
            {"radioDisable", "radioKeyboard", "radioMediaControls", "radioMouse", "radioOpenApp", "radioMacro"});
        add("main", "QSpinBox", {"spnX", "spnY", "spnXMacro", "spnYMacro", "spnDelayMacro"});
        add("main", "QLineEdit", {"edtGestureAlias", "edtFilePath", "edtFilePathMacro"});
        add("main", "QToolButton", {"toolButton", "toolButtonMacro"});
        add("main", "QKeySequenceEdit", {"keySequence", "keySequenceMacro"});
        // The name comes from the widget's meta-object, so this row holds only if the form really
        // creates the project's list class; a plain QListWidget would report its own name and
        // fail.
        add("main", "CustomListWidget", {"listMacro"});

        // The containers of the pages are in this group too, so the rows cover the window's own
        // form together with all the page forms that SettingsUi joins.
        add("settings", "QDialog", {"SettingsWindow"});
        add("settings", "QTabWidget", {"tabWidget"});
        add("settings", "QPushButton",
            {"btnExit",
             "tabAbout",
             "tabGeneral",
             "tabMode",
             "tabProfile",
             "tabApps",
             "tabRemove",
             "btnReconnect",
             "btnDisconnect",
             "btnRemoveDevice",
             "btnSetName",
             "btnFindDevice",
             "btnAddDevice",
             "btnImport",
             "btnExport",
             "btnDuplicateProfile",
             "btnRenameProfile",
             "btnDeleteProfile",
             "btnAddApp",
             "btnDeleteApp",
             "btnMCursor",
             "btnMNavigation",
             "btnMTouch",
             "btnMAir",
             "btnEdgeScrollSideLeft",
             "btnEdgeScrollSideRight",
             "btnEdgeScrollStyleStepped",
             "btnEdgeScrollStyleContinuous",
             "btnModeDefault",
             "btnModeSave",
             "btnModeCancel"});
        add("settings", "QWidget",
            {"widgetHeaderBar", "tabWidgetAbout", "tabWidgetGeneral", "tabWidgetMode", "tabWidgetProfileManagement",
             "tabWidgetRemoveDevice", "tabWidgetApps", "widgetAutoSleep", "widgetExtendedRange", "widgetAutoReconnect",
             "widgetConnected", "widgetDisconnected", "scrollAreaModeContents"});
        add("settings", "QLabel",
            {"labelTitle", "labelAppVersion", "labelFirmware", "labelSerial", "labelDevice", "labelTracepadInfo",
             "labelLEDBrightness", "labelNever", "labelAfter", "labelTimerMin", "labelTimerMax", "labelBatteryMsg",
             "labelExtendedRange", "labelRegisteredDevice", "labelEdgeScrollStep"});
        add("settings", "QSlider",
            {"sliderTracepad", "sliderLEDBrightness", "sliderAutoSleepTimer", "sliderScrollStep"});
        add("settings", "QCheckBox",
            {"chkNever",
             "chkLeftHanded",
             "chkExtendedRange",
             "chkMultiGesture",
             "chkAutoReconnect",
             "chkEdgeScroll",
             "chkEdgeScrollInvert",
             "chkModStripTrackpad",
             "chkBottomLeft",
             "chkBottomRight",
             "chkDualTapTT",
             "chkDualTapMT",
             "chkAirTaps",
             "chkHS1",
             "chkVS1",
             "chkTG1",
             "chkPG1",
             "chkHS2",
             "chkVS2",
             "chkTG2",
             "chkHS3",
             "chkVS3",
             "chkTG3"});
        add("settings", "QRadioButton", {"radFullBrightness", "radSystemOnly", "radAllOff"});
        add("settings", "QTableWidget", {"tblDevice", "tblProfile", "tblApp"});
        add("settings", "QComboBox", {"cmbModTrackSpeed", "cmbLongHoldModstripMode"});
        add("settings", "QScrollArea", {"scrollAreaMode"});

        add("flash", "QDialog", {"FlashDialog"});
        add("flash", "QWidget", {"widget"});
        add("flash", "QLabel", {"labelTitle", "labelContent", "labelDynamic"});
        add("flash", "QPushButton", {"btnReject", "btnFlash", "btnLoad", "btnAccept"});

        add("input", "QDialog", {"InputDialog"});
        add("input", "QWidget", {"widgetTitle"});
        add("input", "QLabel", {"labelTitle", "labelEnter"});
        add("input", "QLineEdit", {"edtName"});
        add("input", "QPushButton", {"btnAccept", "btnReject"});
    }
    void objects() {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(QString, className);
        QWidget* root = form(formName);
        QObject* obj = named(root, name);
        QVERIFY2(obj, qPrintable(name + " is missing"));
        // Compares the exact class and not just the kind: a subclass of QPushButton with its own
        // meta-object would report another name. Replacing a widget's class in a form therefore
        // means changing its row above.
        QCOMPARE(QString::fromLatin1(obj->metaObject()->className()), className);
        // Names must be unique below the window, since findChild() would otherwise settle on one
        // of several matches. The root is left out because findChildren() does not return the
        // object it starts from.
        if (obj != root)
            QCOMPARE(root->findChildren<QObject*>(name).size(), 1);
    }

    // --- texts ------------------------------------------------------------------
    void texts_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");
        // Most rows check "text", so that is the default property. Windows are checked by
        // "windowTitle" and the edit button by its "toolTip"; the property is part of the row's
        // tag, which keeps two rows for one widget apart.
        const auto add = [](const char* f, const char* n, const QString& text, const char* prop = "text") {
            QTest::addRow("%s/%s.%s", f, n, prop) << f << n << prop << text;
        };
        add("main", "MainWindow", "Varek Studio", "windowTitle");
        // The two title bar buttons carry an en dash and a multiplication sign as their symbols,
        // and the mode buttons further down end in a single angle quotation mark after two blanks.
        // The comparison is exact, so the blanks count as well.
        add("main", "btnMinimize", QString::fromUtf8("\u2013"));
        add("main", "btnExit", QString::fromUtf8("\u00d7"));
        add("main", "labelEdit", "Edit");
        add("main", "btnOnRing", "On-Ring");
        add("main", "btnLocal", "Local");
        add("main", "btnEdit", "Rename a local profile", "toolTip");
        add("main", "btnFlash", "Copy");
        add("main", "btnSystem", QString::fromUtf8("System  \u203a"));
        add("main", "btnCursor", QString::fromUtf8("Cursor  \u203a"));
        add("main", "btnNavigation", QString::fromUtf8("Navigation  \u203a"));
        add("main", "btnTouch", QString::fromUtf8("Touch  \u203a"));
        add("main", "btnAir", QString::fromUtf8("Air  \u203a"));
        add("main", "labelAssignStatic", "Action");
        add("main", "labelAssignAction", "Assign Action");
        add("main", "labelGestureAliasTitle", "Gesture Alias (optional)");
        // The 32 is the same limit that initialStates() expects as the maximum length of the alias
        // field, so the two have to be changed together.
        add("main", "labelGestureAliasCounter", "0 / 32");
        add("main", "labelGestureAliasHint", "Used only as a local label for this gesture.");
        add("main", "radioDisable", "Disable This Gesture");
        add("main", "radioKeyboard", "Keyboard Shortcut");
        add("main", "radioMediaControls", "Media Controls");
        add("main", "radioMouse", "Mouse Action");
        add("main", "radioOpenApp", "Open App");
        add("main", "radioMacro", "Macro Sequences");
        add("main", "labelX", "X");
        add("main", "labelY", "Y");
        add("main", "toolButton", "...");
        add("main", "labelXMacro", "X");
        add("main", "labelYMacro", "Y");
        add("main", "toolButtonMacro", "...");
        add("main", "labelDelayMacro", "Delay(ms)");
        add("main", "btnSetMacro", "Add Macro");
        add("main", "btnClear", "Cancel");
        add("main", "btnSave", "Save");
        add("main", "labelIcon", ""); // the connection dot is painted at run time
        add("main", "labelRingStatus", "Disconnected");
        add("main", "btnToolConnect", "Connect");
        add("main", "labelBattery", "| Battery:");
        add("main", "labelBatteryPro", "100%");
        add("main", "labelModeText", "| Mode:");
        add("main", "labelCurrentMode", "None");
        add("main", "labelLastText", "| Last:");
        add("main", "labelLastGestureReceived", "None");

        add("settings", "SettingsWindow", "Configuration", "windowTitle");
        add("settings", "labelTitle", "Configuration");
        add("settings", "btnExit", QString::fromUtf8("\u00d7"));
        add("settings", "tabAbout", "About");
        add("settings", "tabGeneral", "General");
        // The line break is part of the button's text. Without it the caption would be one long
        // line and would ask for more width.
        add("settings", "tabMode", "Advanced\nCustomizations");
        add("settings", "tabProfile", "Profile Management");
        add("settings", "tabApps", "App Overrides");
        add("settings", "tabRemove", "Device Management");
        add("settings", "labelAppVersion", "N/A");
        add("settings", "labelFirmware", "N/A");
        add("settings", "labelSerial", "N/A");
        add("settings", "labelDevice", "N/A");
        add("settings", "labelTracepadInfo", "Cursor Speed");
        add("settings", "labelLEDBrightness", "LED Brightness");
        add("settings", "labelNever", "Auto-sleep");
        // The box has no text of its own; its caption is the label "Auto-sleep", which buddies()
        // ties to it.
        add("settings", "chkNever", "");
        add("settings", "labelAfter", "Sleep after idle for :");
        // These two texts repeat the ends of the auto-sleep slider, 60 and 240 in ranges_data().
        // They are plain labels, so a new range needs both places changed.
        add("settings", "labelTimerMin", "60");
        add("settings", "labelTimerMax", "240");
        add("settings", "labelBatteryMsg",
            QString::fromUtf8("\u26a0\ufe0f Stays awake continuously and uses more battery."));
        add("settings", "labelExtendedRange", "Extended Range");
        add("settings", "radFullBrightness", "All On");
        add("settings", "radSystemOnly", "System-Only");
        add("settings", "radAllOff", "All Off");
        add("settings", "btnReconnect", "Reconnect");
        add("settings", "btnDisconnect", "Disconnect");
        add("settings", "btnRemoveDevice", "Forget Device");
        add("settings", "btnSetName", "Rename Device");
        add("settings", "btnFindDevice", "Find Device");
        add("settings", "btnAddDevice", "Add Device");
        add("settings", "btnDuplicateProfile", "Duplicate");
        add("settings", "btnRenameProfile", "Rename");
        add("settings", "btnDeleteProfile", "Delete");
        add("settings", "btnImport", "Import");
        add("settings", "btnExport", "Export");
        add("settings", "btnAddApp", "Add App");
        add("settings", "btnDeleteApp", "Delete App");
        add("settings", "labelModeTitle", "Fine-tune gesture behavior and mode-specific features");
        add("settings", "labelCardModesTitle", "Available Modes");
        add("settings", "labelCardModesInfo", "Disable whole modes here before tuning per-mode features.");
        add("settings", "btnMCursor", "Cursor");
        add("settings", "btnMNavigation", "Navigation");
        add("settings", "btnMTouch", "Touch");
        add("settings", "btnMAir", "Air");
        add("settings", "labelCardCursorTitle", "Cursor Mode");
        add("settings", "labelCardCursorInfo", "Edge-scroll tuning and cursor only gesture options.");
        add("settings", "btnEdgeScrollSideLeft", "Left");
        add("settings", "btnEdgeScrollSideRight", "Right");
        add("settings", "btnEdgeScrollStyleStepped", "Stepped");
        add("settings", "btnEdgeScrollStyleContinuous", "Continuous");
        add("settings", "labelScrollSmoother", "Smoother");
        add("settings", "labelScrollFaster", "Faster");
        add("settings", "labelCardGesturesTitle", "Navigation, Touch, and ModTouch");
        add("settings", "labelCardGesturesInfo",
            "These sections use the same pattern: enable only the gestures you want to recognize.");
        add("settings", "labelNavigationMode", "Navigation Mode");
        add("settings", "labelTouchMode", "Touch Mode");
        add("settings", "labelModTouchMode", "ModTouch Mode");
        // The digit at the end tells the three gesture groups apart, while the caption is the same
        // in each. Pinch exists in the first group only and has its own row below.
        for (const char* n : {"chkHS1", "chkHS2", "chkHS3"})
            add("settings", n, "Horizontal Swipe");
        for (const char* n : {"chkVS1", "chkVS2", "chkVS3"})
            add("settings", n, "Vertical Swipe");
        for (const char* n : {"chkTG1", "chkTG2", "chkTG3"})
            add("settings", n, "Tap Gestures");
        add("settings", "chkPG1", "Pinch Gestures");
        add("settings", "btnModeDefault", "Default");
        add("settings", "btnModeSave", "Save");
        add("settings", "btnModeCancel", "Cancel");

        add("flash", "FlashDialog", "Flash", "windowTitle");
        add("flash", "labelTitle", "Flash Profile to Ring?");
        add("flash", "labelDynamic", "");
        add("flash", "btnReject", "Cancel");
        add("flash", "btnFlash", "Flash");
        add("flash", "btnLoad", "Read");
        add("flash", "btnAccept", "OK");

        add("input", "InputDialog", "Rename Device", "windowTitle");
        add("input", "labelTitle", "Rename Device");
        add("input", "labelEnter", "Enter new name for your device");
        add("input", "btnAccept", "OK");
        add("input", "btnReject", "Cancel");
    }
    void texts() {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(QString, property);
        QFETCH(QString, expected);
        QObject* obj = named(form(formName), name);
        QVERIFY2(obj, qPrintable(name + " is missing"));
        // Reading by property name lets one test serve texts, window titles and tool tips alike,
        // without a cast to the widget's class.
        QCOMPARE(obj->property(property.toLatin1().constData()).toString(), expected);
    }

    // --- the label beside each control (its buddy) -----------------------------------
    void buddies_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("labelText");
        // Each row names a control and the text of the label that must point to it. The buddy is
        // what gives a control without text its name for a screen reader, and it also lets a
        // shortcut in the label move the focus to the control.
        const auto add = [](const char* f, const char* control, const char* text) {
            QTest::addRow("%s/%s", f, control) << f << control << text;
        };
        add("main", "edtGestureAlias", "Gesture Alias (optional)");
        add("main", "spnX", "X");
        add("main", "spnY", "Y");
        add("main", "spnXMacro", "X");
        add("main", "spnYMacro", "Y");
        add("main", "spnDelayMacro", "Delay(ms)");
        add("settings", "sliderTracepad", "Cursor Speed");
        add("settings", "sliderLEDBrightness", "LED Brightness");
        add("settings", "chkNever", "Auto-sleep");
        add("settings", "sliderAutoSleepTimer", "Sleep after idle for :");
        add("settings", "chkLeftHanded", "Left-Handed (Air Gesture)");
        add("settings", "chkExtendedRange", "Extended Range");
        add("settings", "chkMultiGesture", "Multi-tap Gestures");
        add("settings", "chkAutoReconnect", "Auto Reconnect on Startup");
        add("settings", "spinBatteryNotice", "Low Battery Notice at");
        add("settings", "chkEdgeScroll", "Edge Scroll");
        add("settings", "chkEdgeScrollInvert", "Invert");
        // The number in the caption is the slider's initial value, which ranges_data() also gives
        // as 32.
        add("settings", "sliderScrollStep", "Edge Scroll Step (32)");
        add("settings", "chkModStripTrackpad", "Modstrip + Trackpad");
        add("settings", "cmbModTrackSpeed", "Trackpad + Mod Speed");
        add("settings", "cmbLongHoldModstripMode", "Long Hold Modstrip");
        add("settings", "chkBottomLeft", "Bottom-Left Button");
        add("settings", "chkBottomRight", "Bottom-Right Button");
        add("settings", "chkDualTapTT", "Dual Tap Track + Track");
        add("settings", "chkDualTapMT", "Dual Tap Track + Mod");
        add("settings", "chkAirTaps", "Air Tap(s)");
        add("input", "edtName", "Enter new name for your device");
    }
    void buddies() {
        QFETCH(QString, formName);
        QFETCH(QString, control);
        QFETCH(QString, labelText);
        QWidget* root = form(formName);
        auto* w = qobject_cast<QWidget*>(named(root, control));
        QVERIFY2(w, qPrintable(control + " is missing"));
        // Searches from the window and not from the control's parent, so the label may sit in
        // another container. The comparison of texts then makes sure that it is the right label
        // and not just some label.
        QLabel* label = buddyLabel(root, w);
        QVERIFY2(label, qPrintable(control + " has no label"));
        QCOMPARE(label->text(), labelText);
    }

    // --- ranges and initial values -----------------------------------------------------
    void ranges_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        // The five number boxes share one range of 99999 in both directions and start at 0, and
        // the delay box has it as well.
        for (const char* n : {"spnX", "spnY", "spnXMacro", "spnYMacro", "spnDelayMacro"})
            QTest::addRow("main/%s", n) << "main" << n << -99999 << 99999 << 0;
        QTest::addRow("sliderTracepad") << "settings"
                                        << "sliderTracepad" << 25 << 150 << 75;
        QTest::addRow("sliderLEDBrightness") << "settings"
                                             << "sliderLEDBrightness" << 0 << 99 << 0;
        // Starts at its lower end. The limits are the same numbers that the labels beside the
        // slider show.
        QTest::addRow("sliderAutoSleepTimer") << "settings"
                                              << "sliderAutoSleepTimer" << 60 << 240 << 60;
        QTest::addRow("sliderScrollStep") << "settings"
                                          << "sliderScrollStep" << 1 << 80 << 32;
    }
    void ranges() {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QObject* obj = named(form(formName), name);
        QVERIFY2(obj, qPrintable(name + " is missing"));
        // QSpinBox and QSlider have no common base class with these values, but both offer
        // properties of the same names. Reading them by name lets one table cover both kinds.
        QCOMPARE(obj->property("minimum").toInt(), minimum);
        QCOMPARE(obj->property("maximum").toInt(), maximum);
        QCOMPARE(obj->property("value").toInt(), value);
        // Checks that apply to one kind only are chosen by the cast, which gives null for the
        // other kind, so no row has to say which kind it is.
        if (auto* spin = qobject_cast<QSpinBox*>(obj))
            QCOMPARE(spin->singleStep(), 1);
        if (auto* slider = qobject_cast<QSlider*>(obj))
            QCOMPARE(slider->orientation(), Qt::Horizontal);
    }

    // --- item lists -------------------------------------------------------------------
    void items_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        const QStringList mouse = formMouseLabels();
        QTest::addRow("cmbApp") << "main"
                                << "cmbApp" << QStringList{"Default"};
        QTest::addRow("cmbProfile") << "main"
                                    << "cmbProfile" << QStringList{"On-Ring Profile", "Default"};
        // The four modifier choosers, two for the keyboard action and two for a macro step, must
        // offer the same entries in the same order.
        for (const char* n : {"cmbKeySequence1", "cmbKeySequence2", "cmbKeySequenceM1", "cmbKeySequenceM2"})
            QTest::addRow("%s", n) << "main" << n << MODIFIERS;
        // Compared with the list in the program and not with copied texts, so a new media name
        // only has to reach the form. The chooser of the macro pane is held to the same list in
        // the next row.
        QTest::addRow("cmbMediaControls") << "main"
                                          << "cmbMediaControls" << varek::MEDIA_ACTION_NAMES;
        QTest::addRow("cmbMediaControlsM") << "main"
                                           << "cmbMediaControlsM" << varek::MEDIA_ACTION_NAMES;
        QTest::addRow("cmbMouseAction") << "main"
                                        << "cmbMouseAction" << mouse;
        // The order is "Key Input", "Media Controls", the block of mouse labels, "Open App" and
        // "Delay". A new mouse label belongs inside that block, in the place it has in
        // cmbMouseAction.
        QTest::addRow("cmbMacro") << "main"
                                  << "cmbMacro"
                                  << (QStringList{"Key Input", "Media Controls"} + mouse +
                                      QStringList{"Open App", "Delay"});
        // The advanced page fills its two choosers from the flag vocabulary.
        QTest::addRow("cmbModTrackSpeed") << "settings"
                                          << "cmbModTrackSpeed" << QStringList{};
        QTest::addRow("cmbLongHoldModstripMode") << "settings"
                                                 << "cmbLongHoldModstripMode" << QStringList{};
    }
    void items() {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        auto* combo = qobject_cast<QComboBox*>(named(form(formName), name));
        QVERIFY2(combo, qPrintable(name + " is missing"));
        QStringList actual;
        // Collects the entries first and compares whole lists, so a missing, additional or
        // misplaced entry is caught with a single comparison.
        for (int i = 0; i < combo->count(); ++i)
            actual << combo->itemText(i);
        QCOMPARE(actual, items);
        // A filled chooser must start on its first entry. An empty combo box has the index -1,
        // which is why the two choosers without entries are left out.
        if (combo->count() > 0)
            QCOMPARE(combo->currentIndex(), 0);
    }

    void applicationChooserShowsTheGlobe() {
        // The entry's text is covered by items(); this adds that the single entry comes with an
        // icon.
        QComboBox* app = m_main->ui.cmbApp;
        QCOMPARE(app->count(), 1);
        QVERIFY(!app->itemIcon(0).isNull());
    }

    // --- sizes ----------------------------------------------------------------------------
    void sizes_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        // QWIDGETSIZE_MAX is Qt's value for "no maximum", so `any` stands for a direction in which
        // the widget may grow.
        const int any = QWIDGETSIZE_MAX;
        // For widgets that are fixed in both directions: equal limits make sizes() ask for an
        // exact minimum too.
        const auto fixed = [](const char* f, const char* n, int w, int h) {
            QTest::addRow("%s/%s", f, n) << f << n << QSize(w, h) << QSize(w, h);
        };
        for (const char* n : {"btnMinimize", "btnExit", "btnEdit", "btnSettings"})
            fixed("main", n, 23, 24);
        fixed("main", "btnOnRing", 78, 30);
        fixed("main", "btnLocal", 78, 30);
        fixed("main", "labelVarek", 95, 21);
        fixed("main", "labelLogo", 310, 310);
        fixed("main", "wdgSettings", 160, 300);
        fixed("settings", "btnExit", 23, 24);
        fixed("settings", "cmbModTrackSpeed", 430, 32);
        fixed("settings", "cmbLongHoldModstripMode", 430, 32);
        // A minimum of 0 asks for nothing, because each widget meets it. This row thus only checks
        // the upper limits of 200 and 34.
        QTest::addRow("widgetRingToggle") << "main"
                                          << "widgetRingToggle" << QSize(0, 0) << QSize(200, 34);
        QTest::addRow("cmbApp") << "main"
                                << "cmbApp" << QSize(120, 0) << QSize(any, any);
        // The two directions are treated separately: the width is fixed at 120, while the height
        // is free from 0 upwards.
        QTest::addRow("cmbProfile") << "main"
                                    << "cmbProfile" << QSize(120, 0) << QSize(120, any);
        QTest::addRow("btnFlash") << "main"
                                  << "btnFlash" << QSize(80, 0) << QSize(80, any);
        QTest::addRow("wdgBoard") << "main"
                                  << "wdgBoard" << QSize(280, 0) << QSize(280, any);
        QTest::addRow("listMacro") << "main"
                                   << "listMacro" << QSize(0, 106) << QSize(any, any);
        for (const char* n : {"tabAbout", "tabGeneral", "tabMode", "tabProfile", "tabApps", "tabRemove"})
            QTest::addRow("settings/%s", n) << "settings" << n << QSize(0, 45) << QSize(any, any);
    }
    void sizes() {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        auto* w = qobject_cast<QWidget*>(named(form(formName), name));
        QVERIFY2(w, qPrintable(name + " is missing"));
        // The minimum is a lower bound, so a form may ask for more than the row says, whereas the
        // maximum has to match exactly. The message carries the sizes found, as a failed condition
        // alone would not show them.
        QVERIFY2(w->minimumWidth() >= minimum.width() && w->minimumHeight() >= minimum.height(),
                 qPrintable(QString("minimum %1x%2").arg(w->minimumWidth()).arg(w->minimumHeight())));
        QCOMPARE(w->maximumSize(), maximum);
        // Equal limits in the row mean a fixed size, so the minimum has to match exactly as well.
        // For cmbProfile the widths are 120 and 120 and must agree, while its heights 0 and `any`
        // differ and stay with the lower bound above.
        if (minimum.width() == maximum.width())
            QCOMPARE(w->minimumWidth(), minimum.width());
        if (minimum.height() == maximum.height())
            QCOMPARE(w->minimumHeight(), minimum.height());
    }

    // --- windows, pages and initial states -----------------------------------------------
    void windows() {
        QMainWindow& main = m_main->window;
        // The size stored in the form, before anything is shown. Height and maximum height are
        // both 780, so the window can change its width, down to 700, but cannot become taller.
        QCOMPARE(main.size(), QSize(1120, 780));
        QCOMPARE(main.minimumWidth(), 700);
        QCOMPARE(main.maximumHeight(), 780);
        QVERIFY(main.centralWidget());

        QCOMPARE(m_settings.size(), QSize(753, 577));
        QCOMPARE(m_flash.size(), QSize(388, 166));
        // Minimum and maximum are the same, which fixes the input dialog at 270 x 180.
        QCOMPARE(m_input.minimumSize(), QSize(270, 180));
        QCOMPARE(m_input.maximumSize(), QSize(270, 180));
        // The contents widget has to be the one that the scroll area manages. Being resizable, it
        // follows the width of the viewport, and as the horizontal bar is switched off, the cards
        // must fit into that width; settingsPagesFitTheWindow() measures this.
        QCOMPARE(m_settingsUi.scrollAreaMode->widget(), m_settingsUi.scrollAreaModeContents);
        QVERIFY(m_settingsUi.scrollAreaMode->widgetResizable());
        QCOMPARE(m_settingsUi.scrollAreaMode->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void settingsPages() {
        QTabWidget* tabs = m_settingsUi.tabWidget;
        // Object names and titles in tab order. The names come from the pages' own forms, since
        // SettingsUi creates the containers without naming them.
        const QList<QPair<QString, QString>> pages = {
            {"tabWidgetAbout", "About"},
            {"tabWidgetGeneral", "General"},
            {"tabWidgetMode", "Mode"},
            {"tabWidgetProfileManagement", "Profile Management"},
            {"tabWidgetRemoveDevice", "Remove Device"},
            {"tabWidgetApps", "Apps"},
        };
        // Compared before the loop, because the loop only visits the pages in the list and would
        // not notice a seventh one.
        QCOMPARE(tabs->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), pages[i].first);
            QCOMPARE(tabs->tabText(i), pages[i].second);
        }
        QCOMPARE(tabs->currentWidget(), m_settingsUi.tabWidgetGeneral);
        QVERIFY(m_settingsUi.tabAbout->styleSheet().contains("white"));
        QVERIFY(m_settingsUi.labelAppVersion->parentWidget() != nullptr);
        // isAncestorOf() accepts any depth, so a control may be moved to another group on the same
        // page without breaking the check. What must hold is that it stays on its page.
        QVERIFY(m_settingsUi.tabWidgetAbout->isAncestorOf(m_settingsUi.labelAppVersion));
        QVERIFY(m_settingsUi.tabWidgetGeneral->isAncestorOf(m_settingsUi.sliderTracepad));
        QVERIFY(m_settingsUi.tabWidgetMode->isAncestorOf(m_settingsUi.chkTG3));
        QVERIFY(m_settingsUi.scrollAreaModeContents->isAncestorOf(m_settingsUi.btnModeSave));
        QVERIFY(m_settingsUi.tabWidgetProfileManagement->isAncestorOf(m_settingsUi.btnExport));
        QVERIFY(m_settingsUi.tabWidgetRemoveDevice->isAncestorOf(m_settingsUi.tblDevice));
        QVERIFY(m_settingsUi.tabWidgetApps->isAncestorOf(m_settingsUi.tblApp));
        // These blocks are containers that can be shown or hidden as a whole, which reaches only
        // the controls inside them. A control that left its block would stay on screen when the
        // block is hidden.
        QVERIFY(m_settingsUi.widgetConnected->isAncestorOf(m_settingsUi.btnSetName));
        QVERIFY(m_settingsUi.widgetDisconnected->isAncestorOf(m_settingsUi.btnAddDevice));
        QVERIFY(m_settingsUi.widgetAutoSleep->isAncestorOf(m_settingsUi.sliderAutoSleepTimer));
        QVERIFY(m_settingsUi.widgetAutoSleep->isAncestorOf(m_settingsUi.labelBatteryMsg));
        QVERIFY(m_settingsUi.widgetExtendedRange->isAncestorOf(m_settingsUi.chkExtendedRange));
        QVERIFY(m_settingsUi.widgetAutoReconnect->isAncestorOf(m_settingsUi.chkAutoReconnect));
        QVERIFY(m_settingsUi.widgetBatteryNotice->isAncestorOf(m_settingsUi.spinBatteryNotice));
        QVERIFY(m_settingsUi.labelRegisteredDevice->wordWrap());
    }

    void tables_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("readOnly");
        // The last value says whether the row also checks that cells cannot be edited. It is false
        // for the profile table, whose edit triggers are left open here.
        QTest::addRow("tblDevice") << "tblDevice" << QStringList{"Device Name", "Device Address"} << true;
        QTest::addRow("tblProfile") << "tblProfile" << QStringList{"Profile"} << false;
        QTest::addRow("tblApp") << "tblApp" << QStringList{"App Icon", "App Name", "App Path"} << true;
    }
    void tables() {
        QFETCH(QString, name);
        QFETCH(QStringList, columns);
        QFETCH(bool, readOnly);
        auto* table = m_settings.findChild<QTableWidget*>(name);
        QVERIFY(table);
        QStringList actual;
        // The header texts are set even though the headers are hidden, as the checks below
        // require. They serve here to show that the columns exist and in which order.
        for (int c = 0; c < table->columnCount(); ++c)
            actual << table->horizontalHeaderItem(c)->text();
        QCOMPARE(actual, columns);
        QVERIFY(table->horizontalHeader()->isHidden());
        QVERIFY(table->verticalHeader()->isHidden());
        // A click has to select a whole row, so that the selection stands for one device, profile
        // or app and not for a single cell.
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        if (readOnly)
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void initialStates() {
        // The references are const, but the structs hold plain pointers, so the widgets behind
        // them can still be changed, as the radio buttons are below.
        const Ui::MainWindow& ui = m_main->ui;
        const Ui::ActionEditorPane& action = m_main->action;
        const Ui::MacroEditorPane& macro = m_main->macro;
        QVERIFY(action.radioDisable->isChecked());
        for (QRadioButton* r : {action.radioKeyboard, action.radioMediaControls, action.radioMouse, action.radioOpenApp,
                                action.radioMacro})
            QVERIFY(!r->isChecked());
        // The window has not been shown, so isVisible() would be false for each of its widgets.
        // isHidden() is true only for a widget that was hidden itself, which is what this check is
        // after.
        QVERIFY(ui.btnToolConnect->isHidden());
        QCOMPARE(action.edtGestureAlias->maxLength(), 32);
        QVERIFY(!action.edtGestureAlias->isClearButtonEnabled());
        QVERIFY(action.edtFilePath->isReadOnly());
        QVERIFY(macro.edtFilePathMacro->isReadOnly());
        QCOMPARE(macro.listMacro->spacing(), 4);
        // The field and its counter share one frame, while the hint only has to be somewhere in
        // the surrounding block.
        QVERIFY(action.frameGestureAliasInput->isAncestorOf(action.edtGestureAlias));
        QVERIFY(action.frameGestureAliasInput->isAncestorOf(action.labelGestureAliasCounter));
        QVERIFY(action.widgetGestureAliasBlock->isAncestorOf(action.labelGestureAliasHint));
        QVERIFY(ui.wdgBoard->isAncestorOf(ui.staticLayout));
        QVERIFY(ui.wdgBoard->isAncestorOf(ui.dynamicLayout));
        QVERIFY(m_main->macroPane->isAncestorOf(macro.listMacro));
        QVERIFY(m_main->macroPane->isAncestorOf(macro.cmbMediaControlsM));
        QVERIFY(macro.widgetKeySequenceMacro->isAncestorOf(macro.keySequenceMacro));
        QVERIFY(macro.widgetDelayMacro->isAncestorOf(macro.spnDelayMacro));
        QVERIFY(ui.widgetRingToggle->isAncestorOf(ui.btnOnRing));
        QVERIFY(ui.widgetRingToggle->isAncestorOf(ui.btnLocal));
        QVERIFY(ui.widgetHeaderBar->isAncestorOf(ui.btnExit));
        QVERIFY(ui.widgetHeaderContent->isAncestorOf(ui.btnSettings));
        QVERIFY(ui.wdgSettings->isAncestorOf(ui.btnAir));
        // Keyboard and macro key rows share their width 3 : 3 : 4.
        for (QWidget* row : {action.widgetKeySequence, macro.widgetKeySequenceMacro}) {
            // Stretch factors are stored in the box layout by position and not by widget, so
            // another item put in front would shift all three. With 3 : 3 : 4 and no size limits
            // in the way, a row 400 pixels wide would be split into about 120, 120 and 160.
            auto* box = qobject_cast<QBoxLayout*>(row->layout());
            QVERIFY(box);
            QCOMPARE(box->stretch(0), 3);
            QCOMPARE(box->stretch(1), 3);
            QCOMPARE(box->stretch(2), 4);
        }
        // The six action kinds exclude each other.
        action.radioMouse->setChecked(true);
        QVERIFY(!action.radioDisable->isChecked());
        action.radioDisable->setChecked(true);
        QVERIFY(!action.radioMouse->isChecked());

        const SettingsUi& s = m_settingsUi;
        QVERIFY(s.chkNever->isChecked());
        QVERIFY(s.radFullBrightness->isChecked());
        QVERIFY(!s.radSystemOnly->isChecked() && !s.radAllOff->isChecked());
        // These buttons act as on/off switches, which a push button does only if it is checkable.
        // Only this ability is checked, not which of them are on.
        for (QPushButton* b : {s.btnMCursor, s.btnMNavigation, s.btnMTouch, s.btnMAir, s.btnEdgeScrollSideLeft,
                               s.btnEdgeScrollSideRight, s.btnEdgeScrollStyleStepped, s.btnEdgeScrollStyleContinuous})
            QVERIFY2(b->isCheckable(), qPrintable(b->objectName()));
        // The LED choice is a group of its own: checking it leaves the
        // auto-sleep and other switches alone.
        s.radSystemOnly->setChecked(true);
        QVERIFY(!s.radFullBrightness->isChecked());
        QVERIFY(s.chkNever->isChecked());
        // Puts the shared form back to its starting choice.
        s.radFullBrightness->setChecked(true);
    }

    // --- keyboard and screen-reader access ------------------------------------------------
    void accessibility_data() {
        QTest::addColumn<QString>("formName");
        for (const char* f : {"main", "settings", "flash", "input"})
            QTest::newRow(f) << f;
    }
    void accessibility() {
        QFETCH(QString, formName);
        QWidget* root = form(formName);
        // Faults are collected over the whole form and reported together, so one run shows every
        // widget that needs work and not just the first.
        QStringList faults;
        const auto widgets = root->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            // Leaves out the parts that Qt adds to its own widgets, such as the line edit inside a
            // spin box. They have no captions of their own and belong to the control around them.
            if (!isFormWidget(w))
                continue;
            const QString name = w->objectName();
            const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
            // The controls that take a value. They are separated from the buttons because a button
            // can name itself by its text, while an input shows only its value and needs a name
            // from elsewhere.
            const bool input = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                               qobject_cast<QKeySequenceEdit*>(w);
            // Lists and tables. Labels and plain containers fall into none of the three groups and
            // are skipped below.
            const bool view = qobject_cast<QAbstractItemView*>(w) != nullptr;
            if (!button && !input && !view)
                continue;
            // Qt::TabFocus is one bit of the policy, so strong and wheel focus pass as well, while
            // a policy of clicks only or none at all is a fault. Read-only path fields are held to
            // this too.
            if (!(w->focusPolicy() & Qt::TabFocus))
                faults << name + ": not reachable with Tab";
            // The text has to be missing as well as the accessible name before this counts as a
            // fault, so buttons that show only an icon need the name.
            if (button && static_cast<QAbstractButton*>(w)->text().isEmpty() && w->accessibleName().isEmpty())
                faults << name + ": button without text or accessible name";
            // One of three is enough: an accessible name, a description or a buddy label. The
            // label is looked up from the window, as it may be outside the control's own
            // container.
            if ((input || view) && w->accessibleName().isEmpty() && w->accessibleDescription().isEmpty() &&
                !buddyLabel(root, w))
                faults << name + ": no label, accessible name or description";
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    void tabOrder_data() {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QStringList>("order");
        // Each row lists landmarks and not every stop. Widgets that are not named may lie between
        // two entries, but the named ones must follow each other in this order.
        QTest::newRow("main") << "main"
                              << QStringList{"btnMinimize",
                                             "btnExit",
                                             "btnOnRing",
                                             "btnLocal",
                                             "cmbProfile",
                                             "btnEdit",
                                             "btnFlash",
                                             "btnSettings",
                                             "btnSystem",
                                             "btnCursor",
                                             "btnNavigation",
                                             "btnTouch",
                                             "btnAir",
                                             "edtGestureAlias",
                                             "radioDisable",
                                             "radioKeyboard",
                                             "cmbKeySequence1",
                                             "keySequence",
                                             "radioMediaControls",
                                             "cmbMediaControls",
                                             "radioMouse",
                                             "cmbMouseAction",
                                             "spnX",
                                             "spnY",
                                             "radioOpenApp",
                                             "toolButton",
                                             "radioMacro",
                                             "cmbMacro",
                                             "btnSetMacro",
                                             "listMacro",
                                             "btnClear",
                                             "btnSave",
                                             "btnToolConnect"};
        // Runs across the whole window: first the header and the page buttons, then controls of
        // the individual pages. The chain covers hidden pages as well, so no page has to be
        // switched to.
        QTest::newRow("settings") << "settings"
                                  << QStringList{"btnExit",
                                                 "tabAbout",
                                                 "tabGeneral",
                                                 "tabMode",
                                                 "tabProfile",
                                                 "tabApps",
                                                 "tabRemove",
                                                 "sliderTracepad",
                                                 "sliderLEDBrightness",
                                                 "chkNever",
                                                 "sliderAutoSleepTimer",
                                                 "chkLeftHanded",
                                                 "chkMultiGesture",
                                                 "radFullBrightness",
                                                 "btnMCursor",
                                                 "btnMAir",
                                                 "chkEdgeScroll",
                                                 "sliderScrollStep",
                                                 "cmbModTrackSpeed",
                                                 "chkAirTaps",
                                                 "chkHS1",
                                                 "chkTG3",
                                                 "btnModeDefault",
                                                 "btnModeSave",
                                                 "btnModeCancel",
                                                 "tblProfile",
                                                 "btnDuplicateProfile",
                                                 "btnExport",
                                                 "btnReconnect",
                                                 "btnFindDevice",
                                                 "tblDevice"};
        // btnLoad is not listed, so its position in the chain is left open.
        QTest::newRow("flash") << "flash" << QStringList{"btnReject", "btnFlash", "btnAccept"};
        QTest::newRow("input") << "input" << QStringList{"edtName", "btnAccept", "btnReject"};
    }
    void tabOrder() {
        QFETCH(QString, formName);
        QFETCH(QStringList, order);
        const QList<QWidget*> chain = focusChain(form(formName));
        // Starts at -1, so that the first name may be found at any position, index 0 included.
        int last = -1;
        for (const QString& name : order) {
            int at = -1;
            // Finds the position of the name in the chain; `at` stays at -1 if it is not there,
            // which the next check reports separately from a wrong order.
            for (int i = 0; i < chain.size(); ++i) {
                if (chain[i]->objectName() == name) {
                    at = i;
                    break;
                }
            }
            QVERIFY2(at >= 0, qPrintable(name + " is not in the focus chain"));
            // Positions must strictly increase. If btnFlash were at 12 and btnAccept at 9, the
            // flash row would fail at btnAccept, and the message names the widget that comes too
            // early.
            QVERIFY2(at > last, qPrintable(name + " comes too early in the focus chain"));
            last = at;
        }
    }

    // --- layouts at the windows' real sizes, with the shipped style sheets ------------------
    void mainWindowKeepsItsHeight_data() {
        // One row for the empty editor and one per panel it can show, because each panel has its
        // own height and the tallest decides whether the window still fits.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("macroPanel");
        QTest::newRow("no action") << ""
                                   << "";
        QTest::newRow("keyboard") << "widgetKeySequence"
                                  << "";
        QTest::newRow("media") << "cmbMediaControls"
                               << "";
        QTest::newRow("mouse") << "widgetMouseAction"
                               << "";
        QTest::newRow("open app") << "widgetFilePath"
                                  << "";
        // The macro pane has panels of its own, so it gets one row for each of them, with the
        // outer panel fixed at widgetMacro.
        for (const char* p : {"widgetKeySequenceMacro", "cmbMediaControlsM", "widgetMouseActionMacro",
                              "widgetFilePathMacro", "widgetDelayMacro"})
            QTest::addRow("macro %s", p) << "widgetMacro" << p;
    }
    void mainWindowKeepsItsHeight() {
        QFETCH(QString, panel);
        QFETCH(QString, macroPanel);
        // A separate, styled window: the test hides panels, resizes and shows it, which would
        // upset the shared form. The check that follows makes sure that the sheet was loaded,
        // since sizes without it would say nothing.
        MainForm f(true);
        QVERIFY(!f.window.styleSheet().isEmpty());
        // Comes before the window is shown, so the first layout already works with the right
        // panels. The panels are looked up by name in the window, which works because both panes
        // are part of its object tree.
        f.showEditor(f.window.findChild<QWidget*>(panel), f.window.findChild<QWidget*>(macroPanel));
        f.window.resize(1150, 780);
        f.window.show();
        // Layouts are carried out when a window is shown, so the sizes below are only meaningful
        // after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // A minimum above the fixed maximum height would push the window past 780.
        QVERIFY2(f.window.minimumSizeHint().height() <= 780,
                 qPrintable(QString::number(f.window.minimumSizeHint().height())));
        QVERIFY(f.window.minimumSizeHint().width() <= 1150);
        // A layout that needs more than it is given enlarges its window, so an unchanged size
        // shows that everything found room in 1150 x 780.
        QCOMPARE(f.window.size(), QSize(1150, 780));
        // The step list can only be judged when it is on screen. In the rows without the macro
        // panel it is hidden, and the second half of the condition lets it pass.
        QVERIFY(f.macro.listMacro->height() >= 106 || !f.macro.listMacro->isVisible());
        QVERIFY(f.ui.labelLogo->isVisible());
        // The picture is visible although showEditor() hid the info face, and it must keep its
        // full 310 pixels. Lack of space in the editor may not be made up for at its expense.
        QCOMPARE(f.ui.labelLogo->size(), QSize(310, 310));
        // Nothing in the editor is squeezed below the size its text needs.
        const QStringList squeezed = squeezedTexts(f.ui.wdgBoard);
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(", ")));
    }

    void settingsPagesFitTheWindow_data() {
        QTest::addColumn<int>("page");
        // The numbers are the indexes that SettingsUi gives the pages, 0 for About up to 5 for
        // Apps. A new page needs this limit raised.
        for (int i = 0; i < 6; ++i)
            QTest::addRow("page %d", i) << i;
    }
    void settingsPagesFitTheWindow() {
        QFETCH(int, page);
        SettingsForm f;
        // The page is chosen before the window is shown, so it is the one that gets laid out and
        // can be measured.
        f.ui.tabWidget->setCurrentIndex(page);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), QSize(980, 680));
        QWidget* current = f.ui.tabWidget->currentWidget();
        // Compares what the page needs with what it was given. The window has a fixed size, so it
        // is the page that would be cut short, and checking the window alone would not reveal it.
        QVERIFY(current->minimumSizeHint().height() <= current->height());
        QVERIFY(current->minimumSizeHint().width() <= current->width());
        if (current == f.ui.tabWidgetMode) {
            // The cards fit beside the vertical scroll bar; there is no
            // horizontal one.
            QWidget* contents = f.ui.scrollAreaModeContents;
            // The viewport's width is what remains beside the vertical bar. A resizable scroll
            // area fits its contents to that width, but not below their own minimum, so wider
            // contents mean that something is cut off at the right.
            QVERIFY2(
                contents->width() <= f.ui.scrollAreaMode->viewport()->width(),
                qPrintable(QString("%1 > %2").arg(contents->width()).arg(f.ui.scrollAreaMode->viewport()->width())));
            // The scroll area's own size hint does not grow with what is inside it, so the page
            // check above can pass with cards that are too wide. This asks the contents directly.
            QVERIFY(contents->minimumSizeHint().width() <= f.ui.scrollAreaMode->viewport()->width());
        }
        const QStringList squeezed = squeezedTexts(current);
        QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(", ")));
    }

    void flashDialogShowsItsWholeText() {
        QDialog dialog;
        Ui::FlashDialog ui;
        dialog.setWindowFlag(Qt::FramelessWindowHint);
        ui.setupUi(&dialog);
        dialog.setStyleSheet(styleSheet("flashdialog.qss"));
        QVERIFY(!dialog.styleSheet().isEmpty());
        // Read and OK belong to other moments of the dialog. Left visible, they would take part in
        // the layout and change the room for the texts.
        ui.btnLoad->hide();
        ui.btnAccept->hide();
        // A long text with a long profile name, together with an error line, puts much more into
        // the dialog than the 166 pixels of height stored in the form were laid out for.
        ui.labelContent->setText("You are about to flash Profile \"A rather long profile name\" to your Varek Ring.\n"
                                 "This will replace the current on-ring profile.\n"
                                 "Do not touch the ring or the app during the process.\n\n"
                                 "Note: Open App steps in macros are app-only and are skipped when flashing. Other "
                                 "macro steps (keys, media, mouse, snap, delay) are written to the ring.");
        ui.labelDynamic->setText("Error: Device not connected. Please connect to the ring first.");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The width must stay at the form's 388, so the texts can gain room only by wrapping and
        // growing downwards.
        QCOMPARE(dialog.width(), 388);
        for (QLabel* label : {ui.labelContent, ui.labelDynamic}) {
            QVERIFY(label->wordWrap());
            // For a wrapped label the needed height depends on its width, and heightForWidth()
            // gives it for the width the label really has. A smaller height would cut off the last
            // lines.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QString("%1: %2 < %3")
                                    .arg(label->objectName())
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        }
        // The buttons have to move down with the grown texts and not lie over them.
        QVERIFY(ui.btnReject->geometry().top() >= ui.labelDynamic->geometry().bottom());
    }

    // --- style sheets ---------------------------------------------------------------------------
    void styleSheets_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("required");
        // Colours and pictures that must occur in the sheet as text. They are searched for one by
        // one, so the list does not fix where in the sheet they are used.
        QTest::newRow("main window") << "mainwindow.qss"
                                     << QStringList{"#181618",
                                                    "#303030",
                                                    "#3a3a3a",
                                                    "#cac1cd",
                                                    "#1a1a1a",
                                                    "#d4af37",
                                                    "#aa17e8",
                                                    "#d0a500",
                                                    "#b08800",
                                                    "#4b4b4b",
                                                    "#222222",
                                                    "#444444",
                                                    "#666",
                                                    "#1f1f1f",
                                                    "#505050",
                                                    "#888888",
                                                    "#555",
                                                    "#777",
                                                    "url(:/Resources/varek.png)",
                                                    "url(:/Resources/device.png)",
                                                    "url(:/Resources/down-arrow.png)",
                                                    "url(:/Resources/up-arrow.png)",
                                                    "url(:/Resources/radio-selected.png)",
                                                    "url(:/Resources/settings.png)"};
        QTest::newRow("settings window") << "settingswindow.qss"
                                         << QStringList{"#e3dde6",
                                                        "#3a3a3a",
                                                        "#696969",
                                                        "#aa17e8",
                                                        "rgb(200, 110, 238)",
                                                        "#666666",
                                                        "#333",
                                                        "#555",
                                                        "rgba(128, 0, 128, 128)",
                                                        "#989898",
                                                        "#4b4b4b",
                                                        "#bb7ed4",
                                                        "#868686",
                                                        "#333333",
                                                        "#555555",
                                                        "url(:/Resources/checkbox-normal.png)",
                                                        "url(:/Resources/checkbox-selected-disabled.png)",
                                                        "url(:/Resources/radio-normal.png)",
                                                        "url(:/Resources/down-arrow.png)"};
        QTest::newRow("flash dialog") << "flashdialog.qss"
                                      << QStringList{"#212222", "#8d8d8d", "#666", "#aa17e8", "75px"};
    }
    void styleSheets() {
        QFETCH(QString, sheet);
        QFETCH(QStringList, required);
        const QString text = styleSheet(sheet.toLatin1().constData());
        QVERIFY2(!text.isEmpty(), qPrintable(sheet + " cannot be read"));
        QVERIFY(text.contains("font-family: 'Roboto'"));
        // A cheap check for a rule that was left open or closed twice; the real parse by Qt
        // follows at the end.
        QCOMPARE(text.count('{'), text.count('}'));
        for (const QString& r : required)
            QVERIFY2(text.contains(r, Qt::CaseInsensitive), qPrintable(r));
        // Every image named is one of the shipped resources.
        const QStringList images = {"app.png",
                                    "varek.png",
                                    "device.png",
                                    "global.png",
                                    "edit.png",
                                    "refresh.png",
                                    "settings.png",
                                    "trash.png",
                                    "up-arrow.png",
                                    "down-arrow.png",
                                    "checkbox-normal.png",
                                    "checkbox-selected.png",
                                    "checkbox-normal-disabled.png",
                                    "checkbox-selected-disabled.png",
                                    "radio-normal.png",
                                    "radio-selected.png",
                                    "radio-normal-disabled.png",
                                    "radio-selected-disabled.png"};
        // Captures whatever stands between "url(" and the next closing bracket, so the capture
        // would include quotation marks and fail the prefix check. It is static so that the
        // pattern is built once for the three rows.
        static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        auto it = url.globalMatch(text);
        int count = 0;
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            QVERIFY2(target.startsWith(":/Resources/"), qPrintable(target));
            // ":/Resources/" has 12 characters, so mid(12) leaves the bare file name:
            // ":/Resources/trash.png" becomes "trash.png". The prefix was checked just before, so
            // the cut is at the right place.
            QVERIFY2(images.contains(target.mid(12)), qPrintable(target));
            ++count;
        }
        // The flash dialog's sheet may do without pictures. For the other two a count of 0 would
        // mean that the loop above had checked nothing.
        QVERIFY(count > 0 || sheet == "flashdialog.qss");
        // Qt parses the whole sheet (a sheet it cannot parse is dropped
        // entirely, with a warning).
        QTest::failOnWarning(QRegularExpression("Could not parse"));
        // ensurePolished() applies the style without showing the label, and by then the sheet has
        // been parsed. The rule that turns the warning into a failure has to be in place before
        // this.
        QLabel probe;
        probe.setStyleSheet(text);
        probe.ensurePolished();
    }

    // Qt's own prompts and message boxes opened over a window inherit its
    // style sheet; their text must stay readable on their background.
    void dialogsOverTheWindowsStayReadable_data() {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("main window") << "mainwindow.qss";
        QTest::newRow("settings window") << "settingswindow.qss";
    }
    void dialogsOverTheWindowsStayReadable() {
        QFETCH(QString, sheet);
        std::unique_ptr<QWidget> window;
        // Type selectors in a sheet match the class of a widget, so each sheet is put on the kind
        // of window it is written for. The window itself is never shown; it only passes its sheet
        // on.
        if (sheet == "mainwindow.qss")
            window = std::make_unique<QMainWindow>();
        else
            window = std::make_unique<QDialog>();
        window->setStyleSheet(styleSheet(sheet.toLatin1().constData()));
        // The parent is what makes the prompt inherit the sheet. As a local declared after
        // `window`, the prompt is destroyed first, so the window does not delete it a second time.
        QInputDialog prompt(window.get());
        prompt.setLabelText("Enter new profile name:");
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto* label = prompt.findChild<QLabel*>();
        QVERIFY(label);
        // Reads the colour the label really draws with, after the style sheet has been applied to
        // its palette. This is only settled once the prompt has been shown.
        const QColor text = label->palette().color(label->foregroundRole());
        // Takes the background from the rendered picture and not from a palette, since a sheet may
        // paint it without the palette showing it. The point (2, 2) lies in the margin near the
        // corner, away from the text.
        const QColor background = prompt.grab().toImage().pixelColor(2, 2);
        // Relative luminance as WCAG defines it: each channel is first turned from its sRGB value
        // into linear light, then the three are weighted, green most and blue least. Black gives 0
        // and white gives 1.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double a = luminance(text), b = luminance(background);
        // The lighter colour goes on top, so the ratio is at least 1 whichever of the two is the
        // text. White on black gives 1.05 / 0.05 = 21, equal colours give 1. The limit of 4.5
        // below is the WCAG level AA for normal text.
        const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QString("%1 on %2: %3").arg(text.name(), background.name()).arg(contrast)));
    }

    // --- the macro step list ------------------------------------------------------------------
    void stepListReordersInsideItself() {
        CustomListWidget& list = *m_main->macro.listMacro;
        // Internal moves with the move action keep a drag inside the list and make it change the
        // order instead of copying a step. Single selection means that one step at a time is
        // dragged.
        QCOMPARE(list.dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(list.defaultDropAction(), Qt::MoveAction);
        QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list.dragEnabled());
        QVERIFY(list.acceptDrops());
        QVERIFY(list.showDropIndicator());

        // A list made in code behaves the same as the form's.
        CustomListWidget plain;
        // No form has touched this list, so the values can only come from the class itself.
        QCOMPARE(plain.dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(plain.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(plain.showDropIndicator());
    }

    void stepRowsKeepDataAndWidgetWhenMoved_data() {
        // Qt counts the destination before the row is taken out, so it differs from the final
        // place when a row moves down. From 0 to 3 the row ends at 2, that is destination - 1;
        // from 2 to 1 it ends at 1, the destination itself. `to` holds the final place, `order`
        // the original numbers from top to bottom.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("destination"); // model destination (row before which it lands)
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("to");
        QTest::newRow("third above first") << 2 << 0 << QList<int>{2, 0, 1} << 0;
        QTest::newRow("first to the end") << 0 << 3 << QList<int>{1, 2, 0} << 2;
        QTest::newRow("second below third") << 1 << 3 << QList<int>{0, 2, 1} << 2;
        QTest::newRow("third above second") << 2 << 1 << QList<int>{0, 2, 1} << 1;
    }
    void stepRowsKeepDataAndWidgetWhenMoved() {
        QFETCH(int, from);
        QFETCH(int, destination);
        QFETCH(QList<int>, order);
        QFETCH(int, to);
        CustomListWidget list;
        QList<QWidget*> rows;
        for (int i = 0; i < 3; ++i)
            rows << addStepRow(list, QString("Step %1").arg(i), i);
        // Connected after the rows were added, so it records only what the move below causes.
        QSignalSpy moved(&list, &CustomListWidget::rowMoved);
        // Moves the row through the model and so needs no mouse events or visible window. It
        // returns false if the model refuses the move, which would make the checks below
        // pointless.
        QVERIFY(list.model()->moveRow(QModelIndex(), from, QModelIndex(), destination));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][0].toInt(), from);
        // The signal has to report where the row ended up and not the destination given to the
        // model: "first to the end" passes 3 and expects 2.
        QCOMPARE(moved[0][1].toInt(), to);
        QCOMPARE(list.count(), 3);
        for (int row = 0; row < 3; ++row) {
            // order[row] is the step that should now be in this place, and it also serves as the
            // index into the widgets as they were created. With the order 1, 2, 0 the top row must
            // hold step 1 and rows[1].
            QCOMPARE(list.item(row)->data(Qt::UserRole).toInt(), order[row]);
            // Compares pointers, so the widget must be the very one that was added and not a
            // rebuilt copy.
            QCOMPARE(list.itemWidget(list.item(row)), rows[order[row]]);
        }
    }

    void dragPictureIsTheRowOnTheRowColour() {
        CustomListWidget list;
        list.resize(260, 200);
        addStepRow(list, "Delay: 100 ms", 0);
        QWidget* row = addStepRow(list, "Key", 1);
        // Gives the row a style of its own, so that the check further down can tell whether it has
        // been taken away.
        row->setStyleSheet("color: red;");
        // The row gets its place and width only when the list is laid out, and the size of the
        // picture is compared with it.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QListWidgetItem* item = list.item(1);

        const QPixmap picture = list.dragPixmap(item);
        QVERIFY(!picture.isNull());
        // On a screen with a scale factor of 2 the pixmap has twice as many pixels in each
        // direction; the device-independent size takes that out again and can be compared with the
        // widget.
        QCOMPARE(picture.deviceIndependentSize().toSize(), row->size());
        const QImage image = picture.toImage();
        // Between the short label and the trash button only the background shows.
        const QPoint middle(int(image.width() * 0.6), image.height() / 2);
        QCOMPARE(image.pixelColor(middle).name(), QString("#505050"));
        // The row's own style is gone afterwards (the row is redrawn plain).
        QCOMPARE(row->styleSheet(), QString());

        // Both a missing item and an item without a row widget give an empty picture. The second
        // one is appended as the third row, so `item` keeps its place.
        QVERIFY(list.dragPixmap(nullptr).isNull());
        auto* bare = new QListWidgetItem("no row widget", &list);
        QVERIFY(list.dragPixmap(bare).isNull());

        const QRect rect = list.visualItemRect(item);
        // The offset of 17 and 5 must come back unchanged, since the hot spot is measured from the
        // row's corner and not from the list's. The second row is used because its corner is not
        // at the top of the list, where the two would be hard to tell apart.
        const QPoint pointer = rect.topLeft() + QPoint(17, 5);
        QCOMPARE(list.dragHotSpot(item, pointer), QPoint(17, 5));
    }
};

// The forms are widgets and need a full QApplication, which this macro creates before the test
// object and its widget members.
QTEST_MAIN(FormsTest)
#include "test_forms.moc"
