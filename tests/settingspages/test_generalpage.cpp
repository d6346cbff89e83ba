// The General page against the virtual ring: each control's command, the
// auto-sleep rule, the LED rules, the router's write-backs, and renaming
// the ring through the name dialog.  The ring's write log is the judge.

#include "pagesfixture.h"

#include <QLineEdit>
#include <QPushButton>

using namespace varek;
using namespace varek::testing;

namespace {

// One row of the table in controlsWriteToTheRing. The fields before and check may be left empty
// and are then skipped, while act and expected are used for each row. An empty expected list is a
// check in itself: the action must send nothing.
struct Case {
    const char* name;
    std::function<void(VirtualRingFirmware&)> before; // the ring before connecting
    std::function<void(ShellFixture&)> act;
    QStringList expected; // packets written while acting, in order
    std::function<void(ShellFixture&)> check;
};

// Lists one packet for each value from the first to the last, both included: range(103, 76, 80)
// gives "103,76" up to "103,80". It is empty when from is greater than to.
QStringList range(int opcode, int from, int to) {
    QStringList out;
    for (int v = from; v <= to; ++v)
        out << QStringLiteral("%1,%2").arg(opcode).arg(v);
    return out;
}

} // namespace

// Each test has its own ShellFixture and virtual ring. In the packets checked here a setting is
// written with an odd opcode and reported with the even one after it, such as 103 and 104 for the
// cursor speed.
class TestGeneralPage : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void controlsWriteToTheRing();
    void withoutRingNothingIsSent();
    void refusedSettingShowsItsToast();
    void renameWithEmptyNameNeverReachesTheRing();
    void renameWritesAndRereads();
    void renameFailureToast();
    void reportsBeforeThePageAreShownWhenItOpens();
};

void TestGeneralPage::initialState() {
    ShellFixture f;
    f.settings(); // built, as when the user opens it
    QCOMPARE(f.generalUi().sliderTracepad->value(), 75);
    QCOMPARE(f.generalUi().labelTracepadInfo->text(), QStringLiteral("Cursor Speed (75)"));
    QVERIFY(f.generalUi().chkNever->isChecked());
    QVERIFY(f.generalUi().labelBatteryMsg->isHidden());
    // The All Off button is hidden from the user but still takes part in the selection: a ring
    // that reports LED mode 2 checks it, as one of the cases below shows.
    QVERIFY(f.generalUi().radAllOff->isHidden());
    QVERIFY(f.generalUi().radFullBrightness->isChecked());
    QVERIFY(f.generalUi().widgetExtendedRange->isHidden());
    QCOMPARE(f.aboutUi().labelAppVersion->text(), QStringLiteral("1.0.5"));
}

void TestGeneralPage::controlsWriteToTheRing() {
    const std::vector<Case> cases = {
        {"cursor speed dragged 75 to 80",
         {},
         [](ShellFixture& f) {
             // Each single step changes the slider by one and sends its own packet, so five steps
             // from 75 give 76 to 80 and intermediate values are not merged.
             for (int i = 0; i < 5; ++i)
                 f.generalUi().sliderTracepad->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         },
         range(103, 76, 80),
         [](ShellFixture& f) {
             QCOMPARE(f.generalUi().labelTracepadInfo->text(), QStringLiteral("Cursor Speed (80)"));
         }},
        {"auto-sleep off",
         {},
         [](ShellFixture& f) { f.generalUi().chkNever->click(); },
         {QStringLiteral("113,255")},
         [](ShellFixture& f) {
             // The box works the other way round from its name: unchecked means that the ring
             // never sleeps, which is sent as 255. The timer controls have no meaning then and
             // give way to the battery warning.
             auto& ui = f.generalUi();
             QVERIFY(!ui.labelBatteryMsg->isHidden());
             QCOMPARE(ui.labelBatteryMsg->text(),
                      QStringLiteral("\u26A0\uFE0F Stays awake continuously and uses more battery."));
             QVERIFY(ui.sliderAutoSleepTimer->isHidden());
             QVERIFY(ui.labelAfter->isHidden());
             QVERIFY(ui.labelTimerMin->isHidden());
             QVERIFY(ui.labelTimerMax->isHidden());
         }},
        {"auto-sleep off and on again, slider at 120",
         {},
         [](ShellFixture& f) {
             // The first click turns sleeping off and the second turns it on again. Turning it on
             // sets the timer to 60 and does not bring back the earlier 120.
             f.generalUi().chkNever->click();
             f.generalUi().chkNever->click();
         },
         {QStringLiteral("113,255"), QStringLiteral("113,60")},
         [](ShellFixture& f) {
             auto& ui = f.generalUi();
             QCOMPARE(ui.sliderAutoSleepTimer->value(), 60);
             QCOMPARE(ui.labelAfter->text(), QStringLiteral("Sleep after idle for 60s"));
             QVERIFY(ui.labelBatteryMsg->isHidden());
             QVERIFY(!ui.sliderAutoSleepTimer->isHidden());
         }},
        {"auto-sleep on with the slider already at 60",
         [](VirtualRingFirmware& ring) { ring.settings().autoSleep = 60; },
         [](ShellFixture& f) {
             // The slider has to stand at 60 before the clicks. Setting a slider to the value it
             // already has emits no change signal, so the 60 must be sent even when the slider
             // does not move.
             QCOMPARE(f.generalUi().sliderAutoSleepTimer->value(), 60);
             f.generalUi().chkNever->click();
             f.generalUi().chkNever->click();
         },
         {QStringLiteral("113,255"), QStringLiteral("113,60")},
         [](ShellFixture& f) {
             QCOMPARE(f.generalUi().labelAfter->text(), QStringLiteral("Sleep after idle for 60s"));
         }},
        {"ring reports never-sleep: unchecked and 255 written back",
         {},
         [](ShellFixture& f) {
             // This is a report from the ring, not a user's click. The page takes it over as the
             // unchecked state, and the same value goes back to the ring as a write.
             f.ring().sendRaw(bytes({114, 255}));
         },
         {QStringLiteral("113,255")},
         [](ShellFixture& f) {
             QVERIFY(!f.generalUi().chkNever->isChecked());
             QVERIFY(f.generalUi().sliderAutoSleepTimer->isHidden());
             QVERIFY(!f.generalUi().labelBatteryMsg->isHidden());
         }},
        {"LED mode 2 reported, then brightness 40",
         {},
         [](ShellFixture& f) {
             // The report carries the mode and then the brightness. Mode 2 belongs to the hidden
             // All Off button.
             f.ring().sendRaw(bytes({110, 2, 10}));
             // Waits until the report has been handled; otherwise the checks below could look at
             // the page too early.
             QVERIFY(f.allRouted());
             QVERIFY(f.ring().commandPackets().isEmpty()); // a LED report is never written back
             QVERIFY(!f.generalUi().radFullBrightness->isChecked());
             QVERIFY(!f.generalUi().radSystemOnly->isChecked());
             QVERIFY(f.generalUi().radAllOff->isChecked());
             // Mode and brightness travel in one packet, so moving the slider has to repeat the
             // current mode. The result is "109,2,40", with the reported mode 2 kept.
             f.generalUi().sliderLEDBrightness->setValue(40);
         },
         {QStringLiteral("109,2,40")},
         {}},
        {"System-Only chosen while All On was checked",
         [](VirtualRingFirmware& ring) {
             // Mode 0 selects All On. The brightness of 30 differs from the 50 seen in the next
             // case, so the expected packet shows that the ring's own value was used.
             ring.settings().ledMode = 0;
             ring.settings().ledBrightness = 30;
         },
         [](ShellFixture& f) {
             QVERIFY(f.generalUi().radFullBrightness->isChecked());
             // Choosing one radio button also unchecks another, so two buttons change state. Only
             // one packet may result, with the new mode 1 and the unchanged brightness.
             f.generalUi().radSystemOnly->click();
         },
         {QStringLiteral("109,1,30")},
         {}},
        {"All On chosen while System-Only was checked",
         {},
         [](ShellFixture& f) { f.generalUi().radFullBrightness->click(); },
         {QStringLiteral("109,0,50")},
         {}},
        {"reported left-handed 1 is written back",
         {},
         [](ShellFixture& f) {
             // A reported value that differs from the page's is written back once, as packet 105
             // with the same value.
             f.ring().sendRaw(bytes({106, 1}));
         },
         {QStringLiteral("105,1")},
         [](ShellFixture& f) { QVERIFY(f.generalUi().chkLeftHanded->isChecked()); }},
        {"reported speed 10 is clamped to 25 and written back",
         {},
         [](ShellFixture& f) {
             // The lowest speed is 25. The clamped value is sent back, so that the ring ends up
             // with the same speed as the page and does not keep its 10.
             f.ring().sendRaw(bytes({104, 10}));
         },
         {QStringLiteral("103,25")},
         [](ShellFixture& f) { QCOMPARE(f.generalUi().sliderTracepad->value(), 25); }},
        {"the same value reported again writes nothing",
         {},
         [](ShellFixture& f) {
             // Both reports match what the page already shows, speed 75 and multi-tap off. Only a
             // change leads to a write, which keeps report and write-back from going round in
             // circles.
             f.ring().sendRaw(bytes({104, 75}));
             f.ring().sendRaw(bytes({112, 0}));
         },
         {},
         {}},
        {"multi-tap and extended range",
         {},
         [](ShellFixture& f) {
             f.generalUi().chkMultiGesture->click();
             f.generalUi().chkExtendedRange->setChecked(true);
             f.generalUi().chkMultiGesture->click();
         },
         {QStringLiteral("111,1"), QStringLiteral("107,1"), QStringLiteral("111,0")},
         {}},
    };
    // Each case gets a new fixture, because the expected packets depend on the starting values,
    // and an earlier case would have changed them.
    for (const Case& c : cases) {
        qInfo("case: %s", c.name);
        ShellFixture f;
        // The ring is prepared before it is connected, so its values arrive through the normal
        // first read.
        if (c.before)
            c.before(f.ring());
        connectAndSettle(f);
        // A failed check inside a helper or a lambda returns only from that function. The failure
        // has to be asked for here, or the loop would go on with a ring that is not connected.
        if (QTest::currentTestFailed())
            return;
        c.act(f);
        // A write-back is made while the ring's report is handled.
        QVERIFY(f.allRouted());
        // Compares the whole log in order, so an extra or repeated packet fails the case just as a
        // missing one does.
        QCOMPARE(packets(f.ring()), c.expected);
        // Every setter uses the two- or three-byte form and the default write type.
        for (const auto& w : f.central->writeLog())
            QCOMPARE(w.type, BleWriteType::Default);
        if (c.check)
            c.check(f);
        // Catches failures inside act and check, which do not leave this loop by themselves, and
        // names the case they belong to.
        if (QTest::currentTestFailed()) {
            qWarning("failed case: %s", c.name);
            return;
        }
        (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    }
}

void TestGeneralPage::withoutRingNothingIsSent() {
    ShellFixture f;
    auto& ui = f.generalUi();
    ui.sliderTracepad->setValue(100);
    // The value is changed and then changed back, so the handler runs for both directions without
    // a ring.
    ui.chkNever->setChecked(false);
    ui.chkNever->setChecked(true);
    ui.chkLeftHanded->setChecked(true);
    ui.radSystemOnly->setChecked(true);
    ui.sliderLEDBrightness->setValue(20);
    // Nothing will arrive to be waited for, so the test watches the log for 30 ms and fails if a
    // write appears in that time.
    QVERIFY(nothingHappensWithin(30, [&] { return !f.central->writeLog().isEmpty(); }));
    QCOMPARE(ui.labelTracepadInfo->text(), QStringLiteral("Cursor Speed (100)"));
    // The status tick keeps the controls disabled.
    f.registration().handleBluetoothStatus();
    QVERIFY(!ui.sliderTracepad->isEnabled());
    QVERIFY(!ui.chkNever->isEnabled());
    // Without a ring, no write failed.
    QVERIFY(f.settings().toast().text() != GeneralPage::settingFailedMessage());
}

void TestGeneralPage::refusedSettingShowsItsToast() {
    ShellFixture f;
    connectAndSettle(f);
    // The ring refuses only opcode 105, the left-handed setting. Other settings still get through,
    // which the second half relies on.
    f.ring().addFault(VirtualRingFault::refuseWrite(105, QStringLiteral("Write refused")));
    f.generalUi().chkLeftHanded->toggle();
    QTRY_COMPARE(f.settings().toast().text(), GeneralPage::settingFailedMessage());
    // A setting the ring takes says nothing.
    f.settings().toast().showMessage(QString());
    // The slider must really move, or no packet is sent and the wait below runs out. If it stands
    // at 80 it goes to 81, and from any other value it goes to 80.
    f.generalUi().sliderTracepad->setValue(f.generalUi().sliderTracepad->value() == 80 ? 81 : 80);
    QTRY_VERIFY(!packetsOf(f.ring(), {103}).isEmpty());
    // Watches for a while after the packet was seen, since a failure toast would only come after
    // the write had been answered.
    QVERIFY(nothingHappensWithin(100, [&] { return !f.settings().toast().text().isEmpty(); }));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestGeneralPage::renameWithEmptyNameNeverReachesTheRing() {
    ShellFixture f;
    connectAndSettle(f);
    bool sawDialog = false;
    // The handler is connected before the rename starts, because handleSetName() does not finish
    // until the dialog is closed. This lambda plays the user while waitFor() runs the event loop.
    QObject::connect(&f.settings().registration(), &RegistrationPage::nameDialogOpened, &f.settings(),
                     [&](InputDialog* d) {
                         sawDialog = true;
                         QCOMPARE(d->windowTitle(), QStringLiteral("Rename Device"));
                         d->form()->edtName->clear();
                         d->form()->btnAccept->click();
                         QVERIFY(d->isVisible()); // stays open
                         QCOMPARE(f.settings().toast().text(), QStringLiteral("Name is required"));
                         // Rejecting closes the dialog, which accepting an empty name did not.
                         // Without this click waitFor() would not return.
                         d->form()->btnReject->click();
                     });
    QCoro::waitFor(f.settings().registration().handleSetName());
    // Shows that the dialog really opened. Otherwise the checks inside the handler might not have
    // run at all, and an empty log would prove little.
    QVERIFY(sawDialog);
    QVERIFY(nothingHappensWithin(30, [&] { return !f.ring().commandPackets().isEmpty(); }));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestGeneralPage::renameWritesAndRereads() {
    ShellFixture f;
    connectAndSettle(f);
    QObject::connect(&f.settings().registration(), &RegistrationPage::nameDialogOpened, &f.settings(),
                     [](InputDialog* d) {
                         d->form()->edtName->setText(QStringLiteral("Léa's ring"));
                         d->form()->btnAccept->click();
                     });
    // Created before the rename so that the signal marking the end of the re-read cannot be
    // missed.
    QSignalSpy reread(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
    // Through the button, as the user does.
    f.registration().handleBluetoothStatus();
    // The status tick above is what enables the button. A click on a disabled button would do
    // nothing, and the waits below would run out.
    QVERIFY(f.deviceUi().btnSetName->isEnabled());
    f.deviceUi().btnSetName->click();
    QTRY_COMPARE(f.settings().toast().text(), QStringLiteral("Device name updated successfully"));
    // The packet is the opcode followed by the name in UTF-8, without a length. The ten characters
    // here take eleven bytes, since "é" needs two, so the packet is twelve bytes long.
    QByteArray expected = bytes({101});
    expected += QStringLiteral("Léa's ring").toUtf8();
    QCOMPARE(f.ring().commandPackets().value(0), expected);
    // The ring is read again; its user name reaches the preferences and
    // the About page through the router.
    QTRY_COMPARE(prefs::username(), QStringLiteral("Léa's ring"));
    // Exactly one request for the name is expected, so a rename must start a single re-read.
    QTRY_VERIFY(packetsOf(f.ring(), {102}).size() == 1);
    QTRY_COMPARE(f.aboutUi().labelDevice->text(), QStringLiteral("Varek App Ring (Léa's ring)"));
    // Waits for the read to end before the device is removed, so that the removal does not cut it
    // short.
    QTRY_COMPARE(reread.size(), 1); // the read's end
    QVERIFY(f.allRouted());
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestGeneralPage::renameFailureToast() {
    ShellFixture f;
    connectAndSettle(f);
    // The write of the name itself is refused, so the dialog is accepted as usual and the failure
    // only comes afterwards.
    f.ring().addFault(VirtualRingFault::refuseWrite(101, QStringLiteral("Write refused")));
    QObject::connect(&f.settings().registration(), &RegistrationPage::nameDialogOpened, &f.settings(),
                     [](InputDialog* d) {
                         d->form()->edtName->setText(QStringLiteral("X"));
                         d->form()->btnAccept->click();
                     });
    // Calls the handler directly and waits for it to finish, so the toast is already there and
    // needs no polling.
    QCoro::waitFor(f.settings().registration().handleSetName());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Device name failed to update."));
    // No re-read after a failure.
    QVERIFY(nothingHappensWithin(30, [&] { return !packetsOf(f.ring(), {102}).isEmpty(); }));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// The ring's reports reach RingSettings from the start: what arrives before
// the settings window exists is written back as always, and the General
// page shows it when it is first built.
void TestGeneralPage::reportsBeforeThePageAreShownWhenItOpens() {
    // The stored name and address stand for a ring registered earlier. That lets the link
    // reconnect without the registration page, which would need the settings window.
    ShellFixture f([] {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(QStringLiteral("C4:5A:00:00:05:01"));
    });
    QVERIFY(QCoro::waitFor(f.window->core().link.handleReconnect()).connected());
    QVERIFY(f.allRouted());
    f.window->core().status.tick();
    // Drops the traffic of the connection, so the log holds only the answers to the four reports
    // below.
    f.ring().clearWrites();
    f.ring().sendRaw(bytes({104, 10}));
    f.ring().sendRaw(bytes({114, 255}));
    f.ring().sendRaw(bytes({106, 1}));
    f.ring().sendRaw(bytes({110, 1, 40}));
    QVERIFY(f.allRouted());
    // Four reports lead to three writes, in the order the reports came: 10 is raised to 25, 255
    // and 1 go back as they are, and the LED report is only taken over.
    QCOMPARE(packets(f.ring()), (QStringList{"103,25", "113,255", "105,1"}));
    // Confirms that nothing so far has built the window; the writes above were therefore made
    // without any page.
    QVERIFY(!f.window->hasSettingsWindow());

    f.ring().clearWrites();
    auto& ui = f.generalUi(); // builds the window and the page
    // The page shows the clamped 25 and not the reported 10, so it takes the value kept after the
    // report was handled.
    QCOMPARE(ui.sliderTracepad->value(), 25);
    QCOMPARE(ui.labelTracepadInfo->text(), QStringLiteral("Cursor Speed (25)"));
    QVERIFY(!ui.chkNever->isChecked());
    QVERIFY(ui.sliderAutoSleepTimer->isHidden());
    QVERIFY(!ui.labelBatteryMsg->isHidden());
    QVERIFY(ui.chkLeftHanded->isChecked());
    // LED mode 1 was reported together with brightness 40, and both have to survive until the page
    // exists.
    QVERIFY(ui.radSystemOnly->isChecked());
    QCOMPARE(ui.sliderLEDBrightness->value(), 40);
    QVERIFY(ui.sliderTracepad->isEnabled()); // connected
    // Showing them writes nothing; a later report still reaches the page.
    f.ring().sendRaw(bytes({104, 90}));
    QVERIFY(f.allRouted());
    // The log still holds nothing from building the page, so this one entry covers both: showing
    // the values sent no packet, and the new report was written back once. 90 is sent unchanged
    // because it needs no clamping.
    QCOMPARE(packets(f.ring()), QStringList{"103,90"});
    QCOMPARE(ui.sliderTracepad->value(), 90);
    QCOMPARE(ui.labelTracepadInfo->text(), QStringLiteral("Cursor Speed (90)"));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

QTEST_MAIN(TestGeneralPage)
#include "test_generalpage.moc"
