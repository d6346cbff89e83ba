// The main window after construction, its chrome (toast, centring, header
// drag, logo hover) and the settings window shell with the name dialog.

#include "shellfixture.h"

#include "app/demo/demopanel.h"
#include "app/shell/demo.h"
#include "editor/gesturemenu.h"
#include "onringui/viewswitch.h"
#include "settingsui/inputdialog.h"
#include "ui/connectiondot.h"
#include "ui/windowchrome.h"
#include "ui_inputdialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

using namespace varek;
using namespace varek::testing;

// Builds the main window and the settings window in a ShellFixture, acts on their widgets and
// reads back geometry, styles, texts and visibility. Preferences needed at start-up are written in
// the lambda handed to the fixture, so that the window finds them when it is constructed. The
// placement rules for toast, window and demo panel are checked as functions of plain rectangles,
// without a window. A slot ending in _data fills the table from which Qt Test runs the slot of the
// same name once per row.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void stateAfterConstruction_data();
    void stateAfterConstruction();
    void toastPlacement();
    void toastFades();
    void centring_data();
    void centring();
    void headerDrag_data();
    void headerDrag();
    void logoHoverWithoutModePage();
    void statusDotSizedFromTheStyledFont();
    void exitReleasesMouseButtons();
    void statusRowShowsTheApplicationInEffect();
    void settingsWindowShell();
    void settingsPageButtons();
    void settingsWindowAndPagesBuiltWhenFirstOpened();
    void statusTickWithoutSettingsWindow();
    void nameDialog_data();
    void nameDialog();
    void demoPlacement_data();
    void demoPlacement();
    void demoPanelListsGesturesWithoutSideScrolling();
};

void TestMainWindow::stateAfterConstruction_data() {
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("connectVisible");
    QTest::newRow("no ring registered") << QString() << false;
    QTest::newRow("ring registered") << QStringLiteral("Varek App Ring") << true;
}

void TestMainWindow::stateAfterConstruction() {
    QFETCH(QString, deviceName);
    QFETCH(bool, connectVisible);
    ShellFixture f([&] {
        prefs::setDeviceName(deviceName);
        prefs::setDeviceAddress(deviceName.isEmpty() ? QString() : QStringLiteral("C4:5A:00:00:05:01"));
    });
    // Shown first because isVisible() on a child is false while its top-level window is hidden,
    // and several checks below rely on it.
    f.window->show();
    auto& ui = f.ui();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.labelBattery, ui.labelBatteryPro, ui.labelModeText, ui.labelCurrentMode,
                                         ui.labelLastText, ui.labelLastGestureReceived})
        QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    // The grey style is the not-connected look; the button itself stays enabled, so the style
    // sheet alone carries that state.
    QCOMPARE(ui.btnOnRing->styleSheet(), QStringLiteral("color: #888; background-color: #444;"));
    QVERIFY(!ui.btnLocal->isEnabled());
    QVERIFY(ui.btnOnRing->isEnabled());
    QVERIFY(f.window->views().isLocalView());
    QCOMPARE(ui.btnToolConnect->isVisible(), connectVisible);
    QCOMPARE(f.window->size(), QSize(1150, 780));
    QVERIFY(f.window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Varek Studio"));
    QVERIFY(ui.wdgBoard->isHidden());
    QVERIFY(ui.staticLayout->isHidden());
    // The application selector right after the profile selector; no
    // application in effect.
    QVERIFY(ui.cmbApp->isVisible());
    QCOMPARE(ui.horizontalLayout_2->indexOf(ui.cmbApp), ui.horizontalLayout_2->indexOf(ui.cmbProfile) + 1);
    QVERIFY(f.window->findChild<QLabel*>(QStringLiteral("labelCurrentApp"))->isHidden());
    QVERIFY(f.window->core().link.batTimer().isActive());
    QCOMPARE(f.window->core().link.batTimer().interval(), 30000);
    QVERIFY(f.window->core().status.timer().isActive());
    QCOMPARE(f.window->core().status.timer().interval(), 1000);
    QCOMPARE(ui.labelRingStatus->text(), deviceName.isEmpty() ? QString() : QStringLiteral("Disconnected"));
    // The ring picture, its animation created but not started.
    QVERIFY(!ui.labelLogo->pixmap().isNull());
    QCOMPARE(ui.labelLogo->pixmap().size(), QSize(310, 310));
    QCOMPARE(f.window->deviceAnimation()->state(), QMovie::NotRunning);
    // Nothing connects by itself at start-up.
    QVERIFY(f.central->writeLog().isEmpty());
}

// The toast is centred over the window and ends 40 px above its bottom edge. For the first
// rectangle y is 50 + 680 - 40 - 40 = 650, where one 40 is the toast's height and the other the
// margin.
void TestMainWindow::toastPlacement() {
    // A window 980 px wide at x = 100 with a toast 300 px wide: x = 440.
    QCOMPARE(Toast::placement(QRect(100, 50, 980, 680), QSize(300, 40)), QPoint(440, 50 + 680 - 40 - 40));
    // Odd remainders round down, also for a toast wider than its window.
    QCOMPARE(Toast::placement(QRect(0, 0, 101, 100), QSize(50, 20)).x(), 25);
    // (100 - 201) / 2 is -50.5, which C++ integer division would cut to -50. Expecting -51
    // requires rounding towards minus infinity, the same direction as 51 / 2 = 25 above.
    QCOMPARE(Toast::placement(QRect(0, 0, 100, 100), QSize(201, 20)).x(), -51);
}

void TestMainWindow::toastFades() {
    ShellFixture f;
    f.window->show();
    f.window->move(100, 60);
    Toast* toast = &f.window->toast();
    toast->showMessage(QStringLiteral("Device not found"));
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), QStringLiteral("Device not found"));
    const QRect frame = f.window->frameGeometry();
    QCOMPARE(toast->pos(), Toast::placement(frame, toast->size()));
    // QRect::bottom() is top + height - 1, hence the + 1. This checks the 40 px margin on the real
    // widget, independently of placement().
    QCOMPARE(toast->geometry().bottom() + 1, frame.top() + frame.height() - 40);
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 4000);
    // The hidden toast is left fully transparent, so the next showMessage() has to raise the
    // opacity again, or the message would count as visible without being seen.
    QCOMPARE(toast->windowOpacity(), 0.0);
    // Reused for the next message, fully opaque again.
    toast->showMessage(QStringLiteral("again"));
    QVERIFY(toast->isVisible());
    QVERIFY(toast->windowOpacity() > 0.9);
}

// Where the window fits, the expected point is the area's origin plus half the spare space. For
// 1920 x 1050 that is (1920 - 1150) / 2 = 385 and (1050 - 780) / 2 = 135.
void TestMainWindow::centring_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1920x1050 at the origin") << QRect(0, 0, 1920, 1050) << QPoint(385, 135);
    QTest::newRow("primary screen right of another") << QRect(1920, 0, 1920, 1050) << QPoint(2305, 135);
    QTest::newRow("panel on the left and top") << QRect(64, 28, 1856, 1052) << QPoint(64 + 353, 28 + 136);
    QTest::newRow("primary screen above another") << QRect(0, -1080, 1920, 1050) << QPoint(385, -945);
    // Plain centring would give (1024 - 1150) / 2 = -63 and (600 - 780) / 2 = -90, with the header
    // above the screen. The position is held at the area's corner, so the window overflows to the
    // right and bottom.
    QTest::newRow("smaller than the window keeps the header on screen") << QRect(0, 0, 1024, 600) << QPoint(0, 0);
    // The limit is the area's own corner, not zero: centring gives 200 - 75 = 125 and 100 - 40 =
    // 60, both positive but outside the area.
    QTest::newRow("smaller and offset") << QRect(200, 100, 1000, 700) << QPoint(200, 100);
}

void TestMainWindow::centring() {
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(centeredPosition(available, QSize(1150, 780)), expected);
}

void TestMainWindow::headerDrag_data() {
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<int>("heldButtons");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << false;
    // The press is a plain left press, but the move reports both buttons held and the window must
    // stay. Testing just the left bit of the held buttons would move it; the whole set has to be
    // the left button.
    QTest::newRow("left and right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
}

void TestMainWindow::headerDrag() {
    QFETCH(int, pressButton);
    QFETCH(int, heldButtons);
    QFETCH(bool, moves);
    ShellFixture f;
    f.window->show();
    f.window->move(200, 100);
    const QPoint start = f.window->frameGeometry().topLeft();
    for (QWidget* header : {f.ui().widgetHeaderContent, f.ui().widgetHeaderBar}) {
        // In the row that moves, the first header's drag has shifted the window by (40, 25), so it
        // is put back before the second header is tried.
        f.window->move(start);
        const QPoint local(30, 5);
        const QPoint global = header->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::MouseButton(pressButton),
                          Qt::MouseButtons(pressButton), Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPoint(40, 25), global + QPoint(40, 25), Qt::NoButton,
                         Qt::MouseButtons(heldButtons), Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QCOMPARE(f.window->frameGeometry().topLeft(), moves ? start + QPoint(40, 25) : start);
    }
}

void TestMainWindow::logoHoverWithoutModePage() {
    ShellFixture f;
    f.window->show();
    QLabel* logo = f.ui().labelLogo;
    // cacheKey() identifies the pixmap's content, so an equal key afterwards shows that the hover
    // events did not replace the picture.
    const qint64 picture = logo->pixmap().cacheKey();
    QVERIFY(!logo->movie());
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(logo, &enter);
    QApplication::sendEvent(logo, &leave);
    QVERIFY(!logo->movie());
    QCOMPARE(logo->pixmap().cacheKey(), picture);

    // With a mode animation, hovering shows it and leaving brings the ring back.
    QTest::mouseClick(f.ui().btnSystem, Qt::LeftButton);
    QMovie* mode = f.window->menu().animation();
    QVERIFY(mode);
    QApplication::sendEvent(logo, &enter);
    QCOMPARE(logo->movie(), mode);
    QApplication::sendEvent(logo, &leave);
    QCOMPARE(logo->movie(), f.window->deviceAnimation());
    // This animation is created stopped, so putting it on the label is not enough; it has to be
    // started too, or the logo would stand still.
    QCOMPARE(f.window->deviceAnimation()->state(), QMovie::Running);
}

// The label names the focused application once its path is registered. /usr/bin/firefox is stored
// from the start and matches the focused name firefox; gimp has an entry in the settings document
// all along, but that entry alone does not make it appear.
void TestMainWindow::statusRowShowsTheApplicationInEffect() {
    ShellFixture f([] { prefs::setApps({QStringLiteral("/usr/bin/firefox")}); });
    f.window->show();
    nlohmann::ordered_json doc;
    doc["Work"] = nlohmann::ordered_json::object();
    doc["firefox"] = {{"actionSwipeUp", {{"selected", "radioDisable"}}}};
    doc["gimp"] = {{"actionSwipeUp", {{"selected", "radioDisable"}}}};
    f.window->core().appSettings.setJson(doc);
    QLabel* app = f.window->findChild<QLabel*>(QStringLiteral("labelCurrentApp"));
    auto* appText = f.window->findChild<QLabel*>(QStringLiteral("labelAppText"));
    // The report carries two names and the match is on the second, so looking at the first alone
    // would find nothing.
    f.focus->set(FocusedApp{{QStringLiteral("Navigator"), QStringLiteral("firefox")}, 10});
    QVERIFY(app->isVisible());
    QCOMPARE(app->text(), QStringLiteral("firefox"));
    QCOMPARE(appText->text(), QStringLiteral("| App:"));
    QCOMPARE(app->textFormat(), Qt::PlainText);
    // Not registered (yet): no override.
    f.focus->set(FocusedApp{{QStringLiteral("gimp")}, 11});
    QVERIFY(app->isHidden());
    QVERIFY(appText->isHidden());
    prefs::setApps({QStringLiteral("/usr/bin/firefox"), QStringLiteral("/usr/bin/gimp")});
    // The preference was written directly, so the test raises the signal that announces the
    // change. The label must follow from this alone, with gimp still the last focus reported.
    emit f.settings().profilesChanged();
    QVERIFY(app->isVisible());
    QCOMPARE(app->text(), QStringLiteral("gimp"));
    f.focus->set(FocusedApp{});
    QVERIFY(app->isHidden());
}

void TestMainWindow::statusDotSizedFromTheStyledFont() {
    // The dot beside the status is sized from the label's styled font (bold,
    // 12 px) from the first draw on, whatever the desktop's font.
    const QFont desktopFont = QApplication::font();
    QFont large = desktopFont;
    large.setPointSize(40);
    QApplication::setFont(large);
    {
        // Built after the large font is set, so that the first draw happens under it, and kept in
        // its own block, so that the windows are gone before the desktop font is restored.
        ShellFixture f([] {
            prefs::setDeviceName(QStringLiteral("Varek App Ring"));
            prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
        });
        auto& ui = f.ui();
        QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Disconnected"));
        QCOMPARE(ui.labelRingStatus->font().pixelSize(), 12);
        const int diameter = connectionDotDiameter(ui.labelRingStatus->font());
        // On a scaled screen the pixmap holds more pixels than the dot's logical size;
        // deviceIndependentSize() takes the device pixel ratio out of the comparison.
        QCOMPARE(ui.labelIcon->pixmap().deviceIndependentSize().toSize(), QSize(diameter, diameter));
    }
    QApplication::setFont(desktopFont);
}

void TestMainWindow::exitReleasesMouseButtons() {
    ShellFixture f;
    f.window->show();
    f.input->clear();
    f.window->close();
    QCOMPARE(f.input->events(), QStringList({QStringLiteral("button-up left"), QStringLiteral("button-up right"),
                                             QStringLiteral("button-up middle")}));
}

void TestMainWindow::settingsWindowShell() {
    ShellFixture f;
    SettingsWindow& s = f.settings();
    QCOMPARE(s.size(), QSize(980, 680));
    QCOMPARE(s.minimumSize(), QSize(980, 680));
    QCOMPARE(s.maximumSize(), QSize(980, 680));
    QVERIFY(s.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Without a Qt parent this is a window of its own, which the main window does not delete as a
    // child. The relation between the two is available through mainWindow() instead.
    QVERIFY(s.parentWidget() == nullptr);
    QCOMPARE(s.mainWindow(), static_cast<QWidget*>(f.window.get()));
    QVERIFY(!s.mask().isEmpty());
    // The rounded outline leaves the very corner out.
    QVERIFY(!s.mask().contains(QPoint(0, 0)));
    QVERIFY(s.mask().contains(QPoint(490, 340)));
    QCOMPARE(f.aboutUi().labelAppVersion->text(), QStringLiteral("1.0.5"));
    QVERIFY(!f.sui().tabApps->isHidden());
    QVERIFY(f.generalUi().widgetExtendedRange->isHidden());
    QVERIFY(!f.generalUi().widgetAutoReconnect->isHidden());
    QVERIFY(!f.generalUi().widgetBatteryNotice->isHidden());
    QVERIFY(f.generalUi().radAllOff->isHidden());
    QVERIFY(!f.deviceUi().btnAddDevice->isEnabled());
    QVERIFY(f.sui().tabWidget->tabBar()->isHidden());

    // Closing keeps the window, its tick and its state for the next opening.
    s.show();
    s.form()->tabAbout->click();
    QTest::mouseClick(f.sui().btnExit, Qt::LeftButton);
    QVERIFY(!s.isVisible());
    QVERIFY(s.timer().isActive());
    s.show();
    QCOMPARE(f.sui().tabWidget->currentWidget(), &f.settings().about());
}

// The page table is filled through the accessors, which create the pages, so all five exist before
// the first click. What is tested here is switching and highlighting, not creation on demand.
void TestMainWindow::settingsPageButtons() {
    ShellFixture f;
    auto& ui = f.sui();
    const std::pair<QPushButton*, QWidget*> pages[] = {
        {ui.tabAbout, &f.settings().about()},         {ui.tabGeneral, &f.settings().general()},
        {ui.tabProfile, &f.settings().profiles()},    {ui.tabApps, &f.settings().apps()},
        {ui.tabRemove, &f.settings().registration()},
    };
    f.settings().show();
    for (const auto& [button, page] : pages) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ui.tabWidget->currentWidget(), page);
        QCOMPARE(button->styleSheet(), QStringLiteral("color: white;"));
        for (const auto& other : pages)
            if (other.first != button)
                QCOMPARE(other.first->styleSheet(), QStringLiteral("color: #cac1cd;"));
    }
}

void TestMainWindow::settingsWindowAndPagesBuiltWhenFirstOpened() {
    ShellFixture f;
    QVERIFY(!f.window->hasSettingsWindow());
    QCOMPARE(f.window->findChildren<SettingsWindow*>().size(), 0);
    // Opening twice builds the window once; it opens on the General page,
    // the only page built so far.
    SettingsWindow* opened = nullptr;
    for (int i = 0; i < 2; ++i) {
        // Queued before the call below because showSettingsWindow() runs the event loop before it
        // returns. The lambda runs inside that call, notes the window and closes it, which is why
        // opened can be checked right afterwards.
        QTimer::singleShot(0, f.window.get(), [&] {
            opened = &f.window->settings();
            QVERIFY(opened && opened->isVisible());
            opened->form()->btnExit->click();
        });
        f.window->showSettingsWindow();
        QVERIFY(opened);
        QCOMPARE(&f.window->settings(), opened);
    }
    SettingsWindow& s = *opened;
    QCOMPARE(s.form()->tabWidget->count(), 1);
    QCOMPARE(s.form()->tabWidget->currentWidget(), s.findChild<GeneralPage*>());
    QVERIFY(!s.findChild<AboutPage*>());
    QVERIFY(!s.findChild<RegistrationPage*>());
    // A page button builds its page the first time only.
    s.show();
    for (int i = 0; i < 2; ++i) {
        s.form()->tabAbout->click();
        s.form()->tabGeneral->click();
    }
    QCOMPARE(s.findChildren<AboutPage*>().size(), 1);
    QCOMPARE(s.findChildren<GeneralPage*>().size(), 1);
    QCOMPARE(s.form()->tabWidget->count(), 2);
    QVERIFY(!s.findChild<ProfileListPage*>());
    // The accessors build the page they name.
    QCOMPARE(&s.page(s.form()->tabProfile), static_cast<QWidget*>(&s.profiles()));
    QCOMPARE(s.findChildren<ProfileListPage*>().size(), 1);
}

// The main window's indicator follows the link with no settings window
// ever opened.
void TestMainWindow::statusTickWithoutSettingsWindow() {
    ShellFixture f([] {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    });
    auto& ui = f.ui();
    QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Disconnected"));
    // isVisibleTo(window) tells whether the widget would be visible if the window were, which is
    // needed because this test does not show the window.
    QVERIFY(ui.btnToolConnect->isVisibleTo(f.window.get()));
    const ConnectResult result = QCoro::waitFor(f.window->core().link.handleReconnect());
    QVERIFY(result.connected());
    QTRY_COMPARE(ui.labelRingStatus->text(), QStringLiteral("Connected")); // the next tick
    QVERIFY(ui.labelCurrentMode->isVisibleTo(f.window.get()));
    QVERIFY(!ui.btnToolConnect->isVisibleTo(f.window.get()));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    // Called directly instead of waiting up to a second for the timer. The link is gone but the
    // name and address are still stored, hence "Disconnected" and not an empty text.
    f.window->core().status.tick();
    QCOMPARE(ui.labelRingStatus->text(), QStringLiteral("Disconnected"));
    QVERIFY(!ui.labelCurrentMode->isVisibleTo(f.window.get()));
    QVERIFY(f.window->views().isLocalView());
    QVERIFY(!f.window->hasSettingsWindow());
}

void TestMainWindow::nameDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QString() << false;
    // Three spaces pass because the text is not trimmed before the check for emptiness, and
    // textValue returns them unchanged.
    QTest::newRow("spaces only are kept as typed") << QStringLiteral("   ") << true;
    QTest::newRow("a name") << QStringLiteral("Lea's ring") << true;
}

void TestMainWindow::nameDialog() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    ShellFixture f;
    f.settings().show();
    InputDialog dialog(&f.settings(), &f.settings().toast());
    QCOMPARE(dialog.size(), QSize(270, 180));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    dialog.show();
    QTest::keyClicks(dialog.form()->edtName, typed);
    QTest::mouseClick(dialog.form()->btnAccept, Qt::LeftButton);
    // A refused name leaves the dialog open for another try, without an accepted result; an
    // accepted one closes it.
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    if (accepted) {
        QCOMPARE(dialog.textValue, typed);
    } else {
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Name is required"));
        QVERIFY(f.settings().toast().isVisible());
    }
}

// The window's y is kept in all rows. In the first one the panel fits on the right: it starts at
// 705 + 1150 + 12 = 1867 and ends at 2367, inside 2560, so the window does not move.
void TestMainWindow::demoPlacement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("window");
    QTest::addColumn<QPoint>("expectedWindow");
    QTest::addColumn<QPoint>("expectedPanel");
    // The window 1150 x 780, the panel 500 x 640, 12 px apart.
    QTest::newRow("room on the right: the window stays")
        << QRect(0, 0, 2560, 1400) << QPoint(705, 310) << QPoint(705, 310) << QPoint(1867, 310);
    // On the right the panel would end at 385 + 1150 + 12 + 500 = 2047, past 1920. The pair is
    // 1662 px wide and is centred with the panel on the left: (1920 - 1662) / 2 = 129 for the
    // panel, 129 + 500 + 12 = 641 for the window.
    QTest::newRow("1920 wide: both centred side by side")
        << QRect(0, 0, 1920, 1050) << QPoint(385, 135) << QPoint(641, 135) << QPoint(129, 135);
    QTest::newRow("screen to the right of another")
        << QRect(1920, 0, 1920, 1050) << QPoint(2305, 135) << QPoint(2561, 135) << QPoint(2049, 135);
    // The pair's 1662 px exceed 1600. The window goes to 1600 - 1150 = 450; the panel would start
    // at 450 - 512 = -62, is held at 0 instead and overlaps the window by 50 px.
    QTest::newRow("too narrow for both: window at the right edge")
        << QRect(0, 0, 1600, 1000) << QPoint(225, 110) << QPoint(450, 110) << QPoint(0, 110);
}

void TestMainWindow::demoPlacement() {
    QFETCH(QRect, available);
    QFETCH(QPoint, window);
    QFETCH(QPoint, expectedWindow);
    QFETCH(QPoint, expectedPanel);
    // Qualified because inside this class the plain name demoPlacement means the test slot.
    const DemoPlacement place = varek::demoPlacement(available, QRect(window, QSize(1150, 780)), QSize(500, 640));
    QCOMPARE(place.window, expectedWindow);
    QCOMPARE(place.panel, expectedPanel);
}

void TestMainWindow::demoPanelListsGesturesWithoutSideScrolling() {
    VirtualRingFirmware ring;
    DemoPanel panel(ring);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* scroll = panel.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
    // The current width could fit merely because the contents were squeezed, so the smallest width
    // they ask for has to fit as well.
    QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
    // The app's dark look, not the light default style beside it: the
    // panel, the list behind the buttons and a button are all dark.
    const QImage image = panel.grab().toImage();
    QVERIFY2(image.pixelColor(image.width() - 3, image.height() - 3).lightness() < 100,
             qPrintable(image.pixelColor(image.width() - 3, image.height() - 3).name()));
    const QImage list = scroll->viewport()->grab().toImage();
    QVERIFY(list.pixelColor(2, list.height() - 3).lightness() < 100);
    auto* first = scroll->widget()->findChild<QPushButton*>();
    QVERIFY(first);
    const QImage face = first->grab().toImage();
    // Sampled 3 px below the middle of the top edge, to hit the button's face and not its text.
    QVERIFY(face.pixelColor(face.width() / 2, 3).lightness() < 100);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
