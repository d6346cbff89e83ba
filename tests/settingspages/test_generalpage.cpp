// The General page against the virtual ring: each control's command, the
// auto-sleep rule, the LED rules, the router's write-backs, and renaming
// the ring through the name dialog.  The ring's write log is the judge.

#include "pagesfixture.h"

#include <QLineEdit>
#include <QPushButton>

using namespace varek;
using namespace varek::testing;

namespace {

struct Case {
    const char* name;
    std::function<void(VirtualRingFirmware&)> before; // the ring before connecting
    std::function<void(ShellFixture&)> act;
    QStringList expected; // packets written while acting, in order
    std::function<void(ShellFixture&)> check;
};

QStringList range(int opcode, int from, int to) {
    QStringList out;
    for (int v = from; v <= to; ++v)
        out << QStringLiteral("%1,%2").arg(opcode).arg(v);
    return out;
}

} // namespace

class TestGeneralPage : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void controlsWriteToTheRing();
    void withoutRingNothingIsSent();
    void renameWithEmptyNameNeverReachesTheRing();
    void renameWritesAndRereads();
    void renameFailureToast();
};

void TestGeneralPage::initialState() {
    ShellFixture f;
    auto& ui = f.sui();
    QCOMPARE(ui.sliderTracepad->value(), 75);
    QCOMPARE(ui.labelTracepadInfo->text(), QStringLiteral("Cursor Speed (75)"));
    QVERIFY(ui.chkNever->isChecked());
    QVERIFY(ui.labelBatteryMsg->isHidden());
    QVERIFY(ui.radAllOff->isHidden());
    QVERIFY(ui.radFullBrightness->isChecked());
    QVERIFY(ui.widgetExtendedRange->isHidden());
    QCOMPARE(ui.labelAppVersion->text(), QStringLiteral("1.0.5"));
}

void TestGeneralPage::controlsWriteToTheRing() {
    const std::vector<Case> cases = {
        {"cursor speed dragged 75 to 80",
         {},
         [](ShellFixture& f) {
             for (int i = 0; i < 5; ++i)
                 f.sui().sliderTracepad->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         },
         range(103, 76, 80),
         [](ShellFixture& f) { QCOMPARE(f.sui().labelTracepadInfo->text(), QStringLiteral("Cursor Speed (80)")); }},
        {"auto-sleep off",
         {},
         [](ShellFixture& f) { f.sui().chkNever->click(); },
         {QStringLiteral("113,255")},
         [](ShellFixture& f) {
             auto& ui = f.sui();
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
             f.sui().chkNever->click();
             f.sui().chkNever->click();
         },
         {QStringLiteral("113,255"), QStringLiteral("113,60")},
         [](ShellFixture& f) {
             auto& ui = f.sui();
             QCOMPARE(ui.sliderAutoSleepTimer->value(), 60);
             QCOMPARE(ui.labelAfter->text(), QStringLiteral("Sleep after idle for 60s"));
             QVERIFY(ui.labelBatteryMsg->isHidden());
             QVERIFY(!ui.sliderAutoSleepTimer->isHidden());
         }},
        {"auto-sleep on with the slider already at 60",
         [](VirtualRingFirmware& ring) { ring.settings().autoSleep = 60; },
         [](ShellFixture& f) {
             QCOMPARE(f.sui().sliderAutoSleepTimer->value(), 60);
             f.sui().chkNever->click();
             f.sui().chkNever->click();
         },
         {QStringLiteral("113,255"), QStringLiteral("113,60")},
         [](ShellFixture& f) { QCOMPARE(f.sui().labelAfter->text(), QStringLiteral("Sleep after idle for 60s")); }},
        {"ring reports never-sleep: unchecked and 255 written back",
         {},
         [](ShellFixture& f) {
             f.ring().sendRaw(bytes({114, 255}));
             ShellFixture::settle();
         },
         {QStringLiteral("113,255")},
         [](ShellFixture& f) {
             QVERIFY(!f.sui().chkNever->isChecked());
             QVERIFY(f.sui().sliderAutoSleepTimer->isHidden());
             QVERIFY(!f.sui().labelBatteryMsg->isHidden());
         }},
        {"LED mode 2 reported, then brightness 40",
         {},
         [](ShellFixture& f) {
             f.ring().sendRaw(bytes({110, 2, 10}));
             ShellFixture::settle();
             QVERIFY(f.ring().commandPackets().isEmpty()); // a LED report is never written back
             QVERIFY(!f.sui().radFullBrightness->isChecked());
             QVERIFY(!f.sui().radSystemOnly->isChecked());
             QVERIFY(f.sui().radAllOff->isChecked());
             f.sui().sliderLEDBrightness->setValue(40);
         },
         {QStringLiteral("109,2,40")},
         {}},
        {"System-Only chosen while All On was checked",
         [](VirtualRingFirmware& ring) {
             ring.settings().ledMode = 0;
             ring.settings().ledBrightness = 30;
         },
         [](ShellFixture& f) {
             QVERIFY(f.sui().radFullBrightness->isChecked());
             f.sui().radSystemOnly->click();
         },
         {QStringLiteral("109,1,30")},
         {}},
        {"All On chosen while System-Only was checked",
         {},
         [](ShellFixture& f) { f.sui().radFullBrightness->click(); },
         {QStringLiteral("109,0,50")},
         {}},
        {"reported left-handed 1 is written back",
         {},
         [](ShellFixture& f) {
             f.ring().sendRaw(bytes({106, 1}));
             ShellFixture::settle();
         },
         {QStringLiteral("105,1")},
         [](ShellFixture& f) { QVERIFY(f.sui().chkLeftHanded->isChecked()); }},
        {"reported speed 10 is clamped to 25 and written back",
         {},
         [](ShellFixture& f) {
             f.ring().sendRaw(bytes({104, 10}));
             ShellFixture::settle();
         },
         {QStringLiteral("103,25")},
         [](ShellFixture& f) { QCOMPARE(f.sui().sliderTracepad->value(), 25); }},
        {"the same value reported again writes nothing",
         {},
         [](ShellFixture& f) {
             f.ring().sendRaw(bytes({104, 75}));
             f.ring().sendRaw(bytes({112, 0}));
             ShellFixture::settle();
         },
         {},
         {}},
        {"multi-tap and extended range",
         {},
         [](ShellFixture& f) {
             f.sui().chkMultiGesture->click();
             f.sui().chkExtendedRange->setChecked(true);
             f.sui().chkMultiGesture->click();
         },
         {QStringLiteral("111,1"), QStringLiteral("107,1"), QStringLiteral("111,0")},
         {}},
    };
    for (const Case& c : cases) {
        qInfo("case: %s", c.name);
        ShellFixture f;
        if (c.before)
            c.before(f.ring());
        connectAndSettle(f);
        if (QTest::currentTestFailed())
            return;
        c.act(f);
        ShellFixture::settle();
        QCOMPARE(packets(f.ring()), c.expected);
        // Every setter uses the two- or three-byte form and the default write type.
        for (const auto& w : f.central->writeLog())
            QCOMPARE(w.type, BleWriteType::Default);
        if (c.check)
            c.check(f);
        if (QTest::currentTestFailed()) {
            qWarning("failed case: %s", c.name);
            return;
        }
        (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    }
}

void TestGeneralPage::withoutRingNothingIsSent() {
    ShellFixture f;
    auto& ui = f.sui();
    ui.sliderTracepad->setValue(100);
    ui.chkNever->setChecked(false);
    ui.chkNever->setChecked(true);
    ui.chkLeftHanded->setChecked(true);
    ui.radSystemOnly->setChecked(true);
    ui.sliderLEDBrightness->setValue(20);
    ShellFixture::settle();
    QVERIFY(f.central->writeLog().isEmpty());
    QCOMPARE(ui.labelTracepadInfo->text(), QStringLiteral("Cursor Speed (100)"));
    // The status tick keeps the controls disabled.
    f.registration().handleBluetoothStatus();
    QVERIFY(!ui.sliderTracepad->isEnabled());
    QVERIFY(!ui.chkNever->isEnabled());
}

void TestGeneralPage::renameWithEmptyNameNeverReachesTheRing() {
    ShellFixture f;
    connectAndSettle(f);
    bool sawDialog = false;
    QObject::connect(&f.settings().general(), &GeneralPage::nameDialogOpened, &f.settings(), [&](InputDialog* d) {
        sawDialog = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Rename Device"));
        d->form()->edtName->clear();
        d->form()->btnAccept->click();
        QVERIFY(d->isVisible()); // stays open
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Name is required"));
        d->form()->btnReject->click();
    });
    QCoro::waitFor(f.settings().general().handleSetName());
    QVERIFY(sawDialog);
    ShellFixture::settle();
    QVERIFY(packetsOf(f.ring(), {101}).isEmpty());
    QVERIFY(f.ring().commandPackets().isEmpty());
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestGeneralPage::renameWritesAndRereads() {
    ShellFixture f;
    connectAndSettle(f);
    QObject::connect(&f.settings().general(), &GeneralPage::nameDialogOpened, &f.settings(), [](InputDialog* d) {
        d->form()->edtName->setText(QStringLiteral("Léa's ring"));
        d->form()->btnAccept->click();
    });
    // Through the button, as the user does.
    f.registration().handleBluetoothStatus();
    QVERIFY(f.sui().btnSetName->isEnabled());
    f.sui().btnSetName->click();
    QTRY_COMPARE(f.settings().toast().text(), QStringLiteral("Device name updated successfully"));
    QByteArray expected = bytes({101});
    expected += QStringLiteral("Léa's ring").toUtf8();
    QCOMPARE(f.ring().commandPackets().value(0), expected);
    // The ring is read again; its user name reaches the preferences and
    // the About page through the router.
    QTRY_COMPARE(prefs::username(), QStringLiteral("Léa's ring"));
    QTRY_VERIFY(packetsOf(f.ring(), {102}).size() == 1);
    QTRY_COMPARE(f.sui().labelDevice->text(), QStringLiteral("Varek App Ring (Léa's ring)"));
    ShellFixture::settle(100);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestGeneralPage::renameFailureToast() {
    ShellFixture f;
    connectAndSettle(f);
    f.ring().addFault(VirtualRingFault::refuseWrite(101, QStringLiteral("Write refused")));
    QObject::connect(&f.settings().general(), &GeneralPage::nameDialogOpened, &f.settings(), [](InputDialog* d) {
        d->form()->edtName->setText(QStringLiteral("X"));
        d->form()->btnAccept->click();
    });
    QCoro::waitFor(f.settings().general().handleSetName());
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Device name failed to update."));
    ShellFixture::settle();
    QVERIFY(packetsOf(f.ring(), {102}).isEmpty()); // no re-read after a failure
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

QTEST_MAIN(TestGeneralPage)
#include "test_generalpage.moc"
