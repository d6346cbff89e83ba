// Ring registration in the settings window against the virtual ring: Find,
// Add, Disconnect, Forget, Reconnect, the Connect button, a rejected and an
// unreadable firmware, and the status tick's four cases on both windows.

#include "shellfixture.h"

#include "ui/connectiondot.h"

#include "onringui/viewswitch.h"

#include "protocol/platform.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <new>

using namespace varek;
using namespace varek::testing;

namespace {

// True only when all six labels are shown. A partial set counts as not shown and leaves a warning
// with the number, since the labels are meant to appear and vanish together. isVisibleTo() makes
// it work on a window that was never shown.
bool statusLabelsShown(Ui::MainWindow& ui) {
    int shown = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.labelBattery, ui.labelBatteryPro, ui.labelModeText, ui.labelCurrentMode,
                                         ui.labelLastText, ui.labelLastGestureReceived})
        shown += w->isVisibleTo(ui.labelBattery->window()) ? 1 : 0;
    if (shown != 0 && shown != 6)
        qWarning("only %d of the six status labels shown", shown);
    return shown == 6;
}

// The colour the connection dot is painted in (invalid when there is no dot).
QColor dotColour(const QLabel* icon) {
    // The centre pixel is read because it lies well inside the disc, where the colour is not
    // blended with the background as it is at the rim.
    const QPixmap dot = icon->pixmap();
    if (dot.isNull())
        return QColor();
    const QImage image = dot.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// How many pixels of `label` as shown are painted in `colour`.
int pixelsOf(QLabel* label, const QColor& colour) {
    // grab() renders the widget into a pixmap, so the label need not be on screen. The match below
    // is exact, so pixels blended at the dot's edge are not counted.
    const QImage image = label->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return n;
}

// The stored registration as one list in a fixed order: name, serial, firmware, address, user
// name. With all five cleared it equals QStringList(5, QString()), which the tests use as the sign
// of a complete removal.
QStringList registration() {
    return {prefs::deviceName(), prefs::deviceSerial(), prefs::deviceFirmware(), prefs::deviceAddress(),
            prefs::username()};
}

} // namespace

// Takes the settings page and the main window through the life of a registration, with a virtual
// ring answering behind a fake Bluetooth central. An operation is either started by a click and
// awaited with the QTRY macros, or called directly and run to its end by QCoro::waitFor(). Results
// are read from four places: the stored preferences, the toast or message box, the widgets of both
// windows, and the packets that reached the ring. Adding a ring starts settings reads that go on
// after the success toast, so tests that add one wait for them or remove the device before the
// fixture is destroyed.
class TestRegistration : public QObject {
    Q_OBJECT
private slots:
    void findListsEveryRingAsVarekAppRing();
    void findNothingShowsTheNotFoundBox();
    void addWithoutSelection();
    void addStoresTheRegistrationAndReadsTheRing();
    void statusRowFollowsTheRouter();
    void disconnectForgetReconnect();
    void disconnectWithoutClient();
    void guardsWithoutRegistration();
    void tickCases();
    void rejectedFirmware();
    void unreadableFirmware();
    void connectButton();
    void pageGoneDuringTheScan();
    void userNameInDetails();
    void outsideTextShownAsPlainText();
    void waitCursorWhileRunning_data();
    void waitCursorWhileRunning();
    void oneKeepalivePerTick();
};

void TestRegistration::findListsEveryRingAsVarekAppRing() {
    ShellFixture f;
    VirtualRingFirmware second;
    second.setAddress(QStringLiteral("C4:5A:00:00:05:02"));
    second.setName(QStringLiteral("varek app ring 2"));
    // Lower case and a trailing number still count as a match, and the table shows the uniform
    // name. "Varek Ring" below lacks the middle word and must not be listed, which leaves two rows
    // out of three advertisers.
    f.central->addRing(&second);
    f.central->addOtherDevice({QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("Varek Ring")});

    QCoro::waitFor(f.registration().handleFindDevice());
    QTableWidget* table = f.deviceUi().tblDevice;
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Varek App Ring"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Varek App Ring"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("C4:5A:00:00:05:02"));
    // Find selects the first row by itself, so Add can follow without a click in the table.
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 0);
    QVERIFY(f.deviceUi().btnAddDevice->isEnabled());
    QCOMPARE(table->columnWidth(0), 200);
    QCOMPARE(table->columnWidth(1), 210);
    QVERIFY(table->horizontalHeader()->isHidden());

    // Adding the second stores its address and the row's name.
    table->selectRow(1);
    QCoro::waitFor(f.registration().handleAddDevice());
    QCOMPARE(prefs::deviceAddress(), QStringLiteral("C4:5A:00:00:05:02"));
    QCOMPARE(prefs::deviceName(), QStringLiteral("Varek App Ring"));
    QVERIFY(f.window->core().link.isConnected());
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestRegistration::findNothingShowsTheNotFoundBox() {
    ShellFixture f;
    // A scan that fails is reported like one that finds nothing: the same box appears, and the
    // error text given here is not part of what is compared.
    f.central->failNextScan(QStringLiteral("Bluetooth is off"));
    // Filled with rows beforehand, so that a count of 0 proves the old results were removed and
    // not just that none were added.
    f.deviceUi().tblDevice->setRowCount(3);
    QCoro::waitFor(f.registration().handleFindDevice());
    QCOMPARE(f.deviceUi().tblDevice->rowCount(), 0);
    QVERIFY(!f.deviceUi().btnAddDevice->isEnabled());
    auto* box = f.settings().findChild<QMessageBox*>(QStringLiteral("messageDeviceNotFound"));
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Varek Studio"));
    QCOMPARE(box->text(), RegistrationPage::notFoundText());
    QVERIFY(box->text().startsWith(
        QStringLiteral("Device not found: Make sure ring is in APP status and is advertising.\n\n")));
    // The box is left open without blocking: handleFindDevice() has already finished while it is
    // still visible. It is looked up by its object name for that reason.
    QVERIFY(!box->isModal());
    QVERIFY(box->isVisible());
}

void TestRegistration::addWithoutSelection() {
    ShellFixture f;
    QCoro::waitFor(f.registration().handleFindDevice());
    // Find has selected the first row, so the selection has to be removed to reach the case under
    // test.
    f.deviceUi().tblDevice->clearSelection();
    QTest::mouseClick(f.deviceUi().btnAddDevice, Qt::LeftButton);
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Please select a device before proceeding"));
    QVERIFY(f.central->writeLog().isEmpty());
    QVERIFY(prefs::deviceName().isEmpty());
}

void TestRegistration::addStoresTheRegistrationAndReadsTheRing() {
    ShellFixture f;
    f.settings().show();
    QTest::mouseClick(f.deviceUi().btnFindDevice, Qt::LeftButton);
    QTRY_COMPARE(f.deviceUi().tblDevice->rowCount(), 1);
    // The settings read runs twice: as the last step of connecting, and once
    // more after the registration is stored.  Each ends by updating Flash.
    QSignalSpy reads(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
    // The spy above is created before this click, as a signal sent before the spy exists would not
    // be counted.
    QTest::mouseClick(f.deviceUi().btnAddDevice, Qt::LeftButton);
    QTRY_COMPARE(f.settings().toast().text(), QStringLiteral("Successfully connected to device"));
    QTRY_COMPARE(reads.size(), 2);
    QCOMPARE(registration(),
             QStringList({QStringLiteral("Varek App Ring"), QStringLiteral("b46e428d-e64c-4c44-8020-844bb9b6e7d6"),
                          QStringLiteral("1.0.5"), QStringLiteral("C4:5A:00:00:05:01"), QString()}));
    QCOMPARE(f.aboutUi().labelDevice->text(), QStringLiteral("Varek App Ring"));
    QCOMPARE(f.aboutUi().labelSerial->text(), QStringLiteral("b46e428d-e64c-4c44-8020-844bb9b6e7d6"));
    QCOMPARE(f.aboutUi().labelFirmware->text(), QStringLiteral("1.0.5"));
    QVERIFY(!f.deviceUi().widgetConnected->isHidden());
    QVERIFY(f.deviceUi().widgetDisconnected->isHidden());
    // The settings read reached the ring: the keepalive (120) and the GETs.
    QTRY_VERIFY(f.ring().commandPackets().contains(bytes({120, 0, 0})));
    // Connected look of On-Ring; the tick then shows the ring on the main window.
    QCOMPARE(f.ui().btnOnRing->styleSheet(), QStringLiteral("background-color: black; color: white;"));
    // Runs the status update at once instead of waiting for the timer. The main window's text, dot
    // and labels are brought up to date by this call, not by Add.
    f.registration().handleBluetoothStatus();
    QCOMPARE(f.ui().labelRingStatus->text(), QStringLiteral("Connected"));
    QCOMPARE(dotColour(f.ui().labelIcon), connectionDotColor(true));
    QCOMPARE(f.ui().labelIcon->accessibleName(), QStringLiteral("Connection status: Connected"));
    QVERIFY(statusLabelsShown(f.ui()));
    QVERIFY(f.ui().btnToolConnect->isHidden());
    // The settings read started by Add runs to its end before the window goes.
    QTRY_VERIFY(f.ring().commandPackets().contains(bytes({102})));
    QVERIFY(f.allRouted());
    // The link must have finished its queued work before the fixture is destroyed at the end of
    // the test.
    QTRY_VERIFY(!f.window->core().link.isBusy());
}

void TestRegistration::statusRowFollowsTheRouter() {
    ShellFixture f;
    f.registerRing();
    // The second byte of this packet, 64, is what the battery label shows as "64%". Both messages
    // travel the way a real ring's would, so the labels are awaited.
    f.ring().sendRaw(bytes({120, 64, 0, 3}));
    f.ring().sendGesture(21);
    QTRY_COMPARE(f.ui().labelBatteryPro->text(), QStringLiteral("64%"));
    QTRY_COMPARE(f.ui().labelLastGestureReceived->text(), QStringLiteral("Touch > Swipe Up"));
    QVERIFY(!f.ui().labelCurrentMode->text().isEmpty());
    // A pointer report moves the host pointer and names itself.
    f.input->clear();
    // The input record was emptied just before, so the move by 10 and -5 has to be the only event,
    // passed on with its sign and without scaling.
    f.ring().sendPointerReport(3, 0, 10, -5);
    QTRY_COMPARE(f.ui().labelLastGestureReceived->text(), QStringLiteral("Cursor Move"));
    QCOMPARE(f.input->events(), QStringList({QStringLiteral("move 10,-5")}));
}

// The three operations differ in what they keep. Disconnect ends the link but leaves the
// registration, which is what lets Reconnect work afterwards and bring back the ring view; Forget
// ends the link and clears all five stored values.
void TestRegistration::disconnectForgetReconnect() {
    ShellFixture f;
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());

    QCoro::waitFor(f.registration().handleDisconnect());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Successfully disconnected device"));
    QVERIFY(!f.window->core().link.isConnected());
    QCOMPARE(prefs::deviceName(), QStringLiteral("Varek App Ring"));
    QCOMPARE(f.ui().btnOnRing->styleSheet(), QStringLiteral("color: #888; background-color: #444;"));
    QVERIFY(f.window->views().isLocalView());

    QCoro::waitFor(f.registration().handleReconnect());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Successfully reconnected device"));
    QVERIFY(f.window->core().link.isConnected());
    QVERIFY(f.window->views().isRingView());
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Ring Snapshot"));

    (void)QCoro::waitFor(f.registration().handleRemoveDevice());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Successfully removed device"));
    QCOMPARE(registration(), QStringList(5, QString()));
    QVERIFY(!f.window->core().link.isConnected());
    QCOMPARE(f.deviceUi().labelRegisteredDevice->text(), RegistrationPage::noDeviceText());
    QCOMPARE(f.deviceUi().tblDevice->rowCount(), 0);
    QVERIFY(!f.deviceUi().btnAddDevice->isEnabled());
    QVERIFY(f.deviceUi().widgetConnected->isHidden());
    QVERIFY(!f.deviceUi().widgetDisconnected->isHidden());
    QCOMPARE(f.aboutUi().labelDevice->text(), QString());
    // Within a second the tick empties the main window's status.
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().labelRingStatus->text(), QString(), 1500);
    QCOMPARE(f.ui().labelIcon->text(), QString());
}

// Registered but never connected in this run. The toast differs from the "Device not found" of
// guardsWithoutRegistration(), and the registration has to survive the attempt.
void TestRegistration::disconnectWithoutClient() {
    ShellFixture f([] {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    });
    QCoro::waitFor(f.registration().handleDisconnect());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("No device connected"));
    QCOMPARE(prefs::deviceName(), QStringLiteral("Varek App Ring"));
}

void TestRegistration::guardsWithoutRegistration() {
    ShellFixture f;
    using Op = QCoro::Task<void> (RegistrationPage::*)();
    for (Op op : {&RegistrationPage::handleDisconnect, &RegistrationPage::handleRemoveDevice,
                  &RegistrationPage::handleReconnect}) {
        // The text is emptied in each round, otherwise the message left by the previous operation
        // would satisfy the check for the next one.
        f.settings().toast().showMessage(QString());
        QCoro::waitFor((f.registration().*op)());
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Device not found"));
    }
    QVERIFY(f.central->writeLog().isEmpty());
}

// Walks one fixture through the four cases in order, each building on the state the previous one
// left. The update is called directly after each change, so the checks do not depend on the
// one-second timer.
void TestRegistration::tickCases() {
    ShellFixture f;
    auto& ui = f.ui();
    f.settings(); // built, as when the user opens it
    RegistrationPage& page = f.registration();

    // 1. Nothing registered.
    page.handleBluetoothStatus();
    QCOMPARE(f.deviceUi().labelRegisteredDevice->text(), RegistrationPage::noDeviceText());
    QCOMPARE(ui.labelRingStatus->text(), QString());
    QCOMPARE(ui.labelIcon->text(), QString());
    QVERIFY(!dotColour(ui.labelIcon).isValid());
    QCOMPARE(ui.labelIcon->accessibleName(), QString());
    QVERIFY(!statusLabelsShown(ui));
    QVERIFY(!f.generalUi().sliderTracepad->isEnabled());
    QVERIFY(ui.btnToolConnect->isHidden());

    // 2. Registered, no client (the ring is switched off).
    prefs::setDeviceName(QStringLiteral("Varek App Ring"));
    // Nothing announces this change to the page; the update has to read the preferences afresh
    // each time it runs.
    prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    page.handleBluetoothStatus();
    QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Disconnected"));
    QCOMPARE(dotColour(ui.labelIcon), connectionDotColor(false));
    QCOMPARE(ui.labelIcon->accessibleName(), QStringLiteral("Connection status: Disconnected"));
    // Sized to the words beside it.
    QVERIFY(ui.labelIcon->pixmap().deviceIndependentSize().height() < ui.labelRingStatus->fontMetrics().height());
    // With the line before, this bounds the dot between the height of a small letter and the full
    // line height of the font.
    QVERIFY(ui.labelIcon->pixmap().deviceIndependentSize().height() >= ui.labelRingStatus->fontMetrics().xHeight());
    QVERIFY(f.deviceUi().btnReconnect->isEnabled());
    QVERIFY(!f.deviceUi().btnDisconnect->isEnabled());
    QVERIFY(!f.deviceUi().btnSetName->isEnabled());
    QVERIFY(f.deviceUi().btnRemoveDevice->isEnabled());
    QVERIFY(f.deviceUi().labelRegisteredDevice->text().contains(QStringLiteral("Disconnected </b>")));
    QVERIFY(!ui.btnToolConnect->isHidden());

    // 3. Registered and connected.
    QVERIFY(QCoro::waitFor(f.window->core().link.handleConnectDevice(f.ring().address())).connected());
    page.handleBluetoothStatus();
    QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Connected"));
    QVERIFY(statusLabelsShown(ui));
    QVERIFY(!f.deviceUi().btnReconnect->isEnabled());
    QVERIFY(f.deviceUi().btnDisconnect->isEnabled());
    QVERIFY(f.deviceUi().btnSetName->isEnabled());
    QVERIFY(f.generalUi().sliderTracepad->isEnabled());
    // The ring was connected through the link and not through Add, so no user name has been stored
    // and the expected text is built with an empty one.
    QCOMPARE(f.deviceUi().labelRegisteredDevice->text(),
             RegistrationPage::detailsText(QStringLiteral("Varek App Ring"), QString(),
                                           QStringLiteral("C4:5A:00:00:05:01"), true));
    QVERIFY(ui.btnToolConnect->isHidden());
    // Switched on so that case 4 has a ring view to fall back from; otherwise the check for the
    // local view would prove nothing.
    f.window->showRingView();
    QVERIFY(f.window->views().isRingView());

    // 4. Client present, link dropped: as case 2, and back to the local view.
    ui.labelCurrentMode->setText(QStringLiteral("Touch"));
    // The ring ends the connection from its side, so the link object keeps its client although it
    // is no longer connected. Going by the mere presence of a client would still report
    // "Connected".
    f.ring().dropLink();
    QTRY_VERIFY(!f.window->core().link.isConnected());
    QVERIFY(f.window->core().link.client());
    page.handleBluetoothStatus();
    QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Disconnected"));
    // The mode label was set to "Touch" before the drop, so "None" shows a real reset and not its
    // initial text.
    QCOMPARE(ui.labelCurrentMode->text(), QStringLiteral("None"));
    QCOMPARE(ui.labelLastGestureReceived->text(), QStringLiteral("None"));
    QVERIFY(!statusLabelsShown(ui));
    QVERIFY(f.window->views().isLocalView());
    QVERIFY(f.deviceUi().btnReconnect->isEnabled());
    QVERIFY(!f.generalUi().sliderTracepad->isEnabled());
}

void TestRegistration::rejectedFirmware() {
    // A user name from an earlier registration is stored so that the test can tell a full clearing
    // from one that merely skips storing the new ring.
    ShellFixture f([] { prefs::setUsername(QStringLiteral("Old name")); });
    f.ring().setFirmwareRevision(QStringLiteral("1.0.4"));
    f.settings().show();
    f.registerRing();
    QVERIFY(!f.window->core().link.isConnected());
    QCOMPARE(registration(), QStringList(5, QString()));
    auto* box = f.settings().findChild<QMessageBox*>(QStringLiteral("messageFirmware"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Detected firmware version: 1.0.4\nVarek Studio 1.0.5 requires firmware "
                                         "1.0.5+build.\n\nBuild suffixes such as +1, +2, or +3 are compatible when "
                                         "the base version matches."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Varek Studio"));
    QVERIFY(!box->isModal());
    QCOMPARE(box->parentWidget(), static_cast<QWidget*>(&f.settings()));
    // No success toast, and the page is back to its unregistered face.
    QVERIFY(f.settings().toast().text() != QStringLiteral("Successfully connected to device"));
    QVERIFY(f.deviceUi().widgetConnected->isHidden());
    QCOMPARE(f.deviceUi().tblDevice->rowCount(), 0);
    QVERIFY(!f.deviceUi().btnAddDevice->isEnabled());
    QCOMPARE(f.aboutUi().labelDevice->text(), QString());
}

// A version that cannot be read is treated differently from a wrong one: the ring stays connected
// and registered, a toast on the main window tells the user, and the auto-sleep setting is hidden.
void TestRegistration::unreadableFirmware() {
    ShellFixture f;
    f.ring().setFirmwareRevision(std::nullopt);
    f.settings().show();
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    QCOMPARE(f.window->toast().text(), QStringLiteral("Could not verify firmware version. Varek Studio 1.0.5 "
                                                      "requires firmware 1.0.5+build."));
    QVERIFY(f.generalUi().widgetAutoSleep->isHidden());
    // A fixed fallback version is stored in place of the unreadable one, so the field is not left
    // empty.
    QCOMPARE(prefs::deviceFirmware(), QStringLiteral("1.0.0"));
    // It stays hidden for the rest of the run, page switches included.
    f.sui().tabGeneral->click();
    QVERIFY(f.generalUi().widgetAutoSleep->isHidden());
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestRegistration::connectButton() {
    ShellFixture f([] {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    });
    f.window->show();
    QVERIFY(f.ui().btnToolConnect->isVisible());
    // The button on the main window takes the stored address, so it works without Find or the
    // settings page. Its result appears on the main window's toast, not on that of the settings
    // window.
    QTest::mouseClick(f.ui().btnToolConnect, Qt::LeftButton);
    QTRY_COMPARE(f.window->toast().text(), QStringLiteral("Successfully reconnected device"));
    QTRY_VERIFY(f.window->views().isRingView());
    QVERIFY(statusLabelsShown(f.ui()));
    f.registration().handleBluetoothStatus();
    QVERIFY(!f.ui().btnToolConnect->isVisible());
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestRegistration::userNameInDetails() {
    const QString off = RegistrationPage::detailsText(QStringLiteral("Varek App Ring"), QStringLiteral("Léa"),
                                                      QStringLiteral("C4:5A:00:00:05:01"), false);
    QVERIFY(off.startsWith(
        QStringLiteral("Device Name<br><b style='font-size: 13px'>Varek App Ring (Léa)</b><br><br>"
                       "MAC Address<br><b style='font-size: 13px'>C4:5A:00:00:05:01</b><br><br>Status<br>"
                       "<b style='font-size: 13px'>Disconnected </b><img src=\"data:image/png;base64,")));
    const QString on =
        RegistrationPage::detailsText(QStringLiteral("Varek App Ring"), QString(), QStringLiteral("A"), true);
    QVERIFY(on.startsWith(QStringLiteral("Device Name<br><b style='font-size: 13px'>Varek App Ring</b><br><br>"
                                         "MAC Address<br><b style='font-size: 13px'>A</b><br><br>Status<br>"
                                         "<b style='font-size: 13px'>Connected </b><img ")));
    // The details line shows the same painted dot, in its colour.
    for (const bool connected : {true, false}) {
        QLabel label(connected ? on : off);
        // The label is never shown, so no layout gives it a size; without this the grabbed picture
        // might cut the dot off.
        label.resize(label.sizeHint());
        // At least 20 exact pixels allow for a blended rim while ruling out a stray match. The
        // count of 0 for the opposite colour shows that the state picks one dot and not both.
        QVERIFY(pixelsOf(&label, connectionDotColor(connected)) >= 20);
        QCOMPARE(pixelsOf(&label, connectionDotColor(!connected)), 0);
    }
    // A user name with markup is shown as text.
    QVERIFY(RegistrationPage::detailsText(QStringLiteral("R"), QStringLiteral("<b>x</b>"), QStringLiteral("A"), true)
                .contains(QStringLiteral("R (&lt;b&gt;x&lt;/b&gt;)")));
}

// The ring's user name and firmware revision are shown as they are: markup
// in them neither styles nor restructures the windows.
void TestRegistration::outsideTextShownAsPlainText() {
    const QString name = QStringLiteral("<h2>Bob</h2><img src=\"/etc/x.png\">");
    {
        ShellFixture f;
        f.ring().settings().userName = name;
        // The base before the plus sign matches 1.0.5, so the ring is accepted and the marked-up
        // suffix gets as far as the About page.
        f.ring().setFirmwareRevision(QStringLiteral("1.0.5+<b>7</b>"));
        f.settings().show();
        QSignalSpy reads(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
        f.registerRing();
        QTRY_VERIFY(reads.size() >= 2);
        QTRY_COMPARE(prefs::username(), name);
        f.settings().loadSettingToUi();
        f.registration().handleBluetoothStatus();
        QCOMPARE(f.aboutUi().labelDevice->text(), QStringLiteral("Varek App Ring (") + name + QStringLiteral(")"));
        QCOMPARE(f.aboutUi().labelFirmware->text(), QStringLiteral("1.0.5+<b>7</b>"));
        QCOMPARE(f.ui().labelRingName->text(), QStringLiteral("(") + name + QStringLiteral(")"));
        for (QLabel* label :
             {f.aboutUi().labelDevice, f.aboutUi().labelFirmware, f.aboutUi().labelSerial, f.ui().labelRingName})
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        // This label is rich text because of its bold parts and the dot, so plain-text format is
        // not an option and the name has to be escaped instead.
        QVERIFY(f.deviceUi().labelRegisteredDevice->text().contains(name.toHtmlEscaped()));
        // Messages name profiles and repeat errors from outside.
        auto* toastLabel = f.window->toast().findChild<QLabel*>(QStringLiteral("labelToast"));
        QVERIFY(toastLabel);
        QCOMPARE(toastLabel->textFormat(), Qt::PlainText);
        QVERIFY(f.allRouted());
        QTRY_VERIFY(!f.window->core().link.isBusy());
    }
    {
        ShellFixture f;
        // With the tags the version does not match and is refused, which carries the markup into
        // the message box.
        f.ring().setFirmwareRevision(QStringLiteral("<h1>1.0.4</h1>"));
        f.settings().show();
        f.registerRing();
        auto* box = f.settings().findChild<QMessageBox*>(QStringLiteral("messageFirmware"));
        QVERIFY(box);
        QVERIFY(box->text().startsWith(QStringLiteral("Detected firmware version: <h1>1.0.4</h1>\n")));
        QCOMPARE(box->textFormat(), Qt::PlainText);
    }
}

void TestRegistration::waitCursorWhileRunning_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("waitCursor");
    for (const char* operation : {"find", "add"}) {
        QTest::addRow("%s on Linux", operation) << QString::fromLatin1(operation) << "Linux" << true;
        QTest::addRow("%s on Windows", operation) << QString::fromLatin1(operation) << "Windows" << true;
        QTest::addRow("%s on macOS", operation) << QString::fromLatin1(operation) << "Darwin" << false;
    }
}

// The page's operations show the wait cursor while they wait for the ring
// (except on macOS) and always put the cursor back.
void TestRegistration::waitCursorWhileRunning() {
    QFETCH(QString, operation);
    QFETCH(QString, platform);
    QFETCH(bool, waitCursor);
    // Declared before the fixture so that the platform is in force while the windows are built and
    // until they are destroyed.
    ScopedPlatform scoped(platform);
    ShellFixture f;
    // Stretches the scan to 40 ms, which gives the sampler below turns of the event loop in which
    // to see the cursor.
    f.central->setScanDuration(std::chrono::milliseconds(40));
    // Add needs a selected row, which Find provides. This Find ends before the sampler starts, so
    // its own wait cursor is not counted for Add.
    if (operation == QLatin1String("add"))
        QCoro::waitFor(f.registration().handleFindDevice());
    QVERIFY(!QApplication::overrideCursor());

    // Samples the cursor at every turn of the event loop while it runs.
    int samples = 0, waiting = 0;
    QTimer sampler;
    // A timer with interval 0 fires whenever the event loop has nothing else to handle, which is
    // as often as the cursor can be observed.
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, [&] {
        ++samples;
        const QCursor* cursor = QApplication::overrideCursor();
        waiting += cursor && cursor->shape() == Qt::WaitCursor;
    });
    QSignalSpy reads(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
    sampler.start();
    if (operation == QLatin1String("find"))
        QCoro::waitFor(f.registration().handleFindDevice());
    else
        QCoro::waitFor(f.registration().handleAddDevice());
    sampler.stop();

    // On macOS the expected number of wait cursors is zero, which would also come out if the
    // sampler never ran; this rules that out.
    QVERIFY(samples > 0);
    QCOMPARE(waiting > 0, waitCursor);
    QVERIFY(!QApplication::overrideCursor());
    // Add's settings reads end before the window goes.
    if (operation == QLatin1String("add"))
        QTRY_COMPARE(reads.size(), 2);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// A connected ring gets one keepalive (120, 0, 0) on each tick of the
// link's keepalive timer.
void TestRegistration::oneKeepalivePerTick() {
    ShellFixture f;
    QSignalSpy reads(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    // The settings reads send the same packet (120, 0, 0) themselves, so both must be over before
    // the count is taken, or they would pass for keepalives of the timer.
    QTRY_COMPARE(reads.size(), 2); // the settings reads after Add
    QTimer& timer = f.window->core().link.batTimer();
    timer.stop();
    const auto keepalives = [&] {
        const QList<QByteArray> packets = f.ring().commandPackets();
        return int(std::count(packets.cbegin(), packets.cend(), bytes({120, 0, 0})));
    };
    const int before = keepalives();
    QSignalSpy ticks(&timer, &QTimer::timeout);
    // The timer normally runs every 30 s; 20 ms brings three ticks within the waiting time.
    timer.setInterval(20);
    timer.start();
    QTRY_VERIFY(ticks.size() >= 3);
    // Stopped before comparing, so that the number of ticks is final and just the packets may
    // still catch up.
    timer.stop();
    // The last tick's write may still be on its way; none comes after it.
    QTRY_COMPARE(keepalives() - before, int(ticks.size()));
    QVERIFY(nothingHappensWithin(50, [&] { return keepalives() - before != int(ticks.size()); }));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestRegistration::pageGoneDuringTheScan() {
    // The page goes while Find waits for the scan; the scan ends without it
    // and nothing is shown, stored or sent afterwards.  The page lives in
    // storage of the test's own, overwritten once it is destroyed: anything
    // still using it then fails at once.
    ShellFixture f;
    AppCore& core = f.window->core();
    const SettingsContext ctx{core.link,         core.commands,  *f.window,         core.status,
                              core.ringSettings, f.window.get(), &core.appSettings, &core.reconnector};
    void* storage = ::operator new(sizeof(RegistrationPage));
    // The main window is the parent, so a box opened by the page would be found among the window's
    // children at the end.
    auto* page = new (storage) RegistrationPage(ctx, f.window->toast(), f.window.get());
    const QStringList registeredBefore = registration();
    const qsizetype writesBefore = f.central->writeLog().size();
    // A QCoro task starts at once and runs to its first suspension, so on return the coroutine is
    // waiting for the scan and the page can be destroyed under it.
    QCoro::Task<void> find = page->handleFindDevice();
    // Placement new calls for an explicit destructor. The QObject part also takes the page off its
    // parent's list of children, so the window does not delete it a second time.
    page->~RegistrationPage();
    std::memset(storage, 0xA5, sizeof(RegistrationPage));
    // Runs the event loop until the suspended coroutine has ended; tasks can only be moved, hence
    // std::move.
    QCoro::waitFor(std::move(find));
    QCOMPARE(registration(), registeredBefore);
    QCOMPARE(f.central->writeLog().size(), writesBefore);
    QVERIFY(!f.window->findChild<QMessageBox*>(QStringLiteral("messageDeviceNotFound")));
    ::operator delete(storage);
}

QTEST_MAIN(TestRegistration)
#include "test_registration.moc"
