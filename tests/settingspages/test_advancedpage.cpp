// The advanced customization page against the virtual ring: refresh from
// the ring or the preferences, the state record, Default, Cancel, Save with
// its six acknowledged writes, the enabled states, the page's look, and
// overlapping refreshes and saves.  The ring's write log is the judge.

#include "pagesfixture.h"

#include "protocol/flags.h"
#include "store/settings_json.h"

#include <QComboBox>

using namespace varek;
using namespace varek::testing;

namespace {

using Record = AdvancedPage::Record;

// The 27 keys in the order the page writes them. The tests compare this list with the keys read
// back from the stored text, so a key added, dropped or moved in the record needs the same change
// here. The order is not alphabetical, so Record has to keep its keys as they were inserted.
const QStringList RECORD_KEYS = {"mod_track_drag",
                                 "long_hold_modstrip",
                                 "edge_scroll",
                                 "edge_scroll_invert",
                                 "edge_scroll_side",
                                 "edge_scroll_style",
                                 "modtrack_speed",
                                 "bottom_left",
                                 "bottom_right",
                                 "dual_tap_tt",
                                 "dual_tap_mt",
                                 "air_taps",
                                 "scroll_s",
                                 "btnMCursor",
                                 "btnMNavigation",
                                 "btnMTouch",
                                 "btnMAir",
                                 "chkHS1",
                                 "chkVS1",
                                 "chkTG1",
                                 "chkPG1",
                                 "chkHS2",
                                 "chkVS2",
                                 "chkTG2",
                                 "chkHS3",
                                 "chkVS3",
                                 "chkTG3"};

// Gives the keys in the record's own iteration order, without sorting, so that a comparison with
// RECORD_KEYS checks order as well as presence.
QStringList keysOf(const Record& r) {
    QStringList out;
    for (auto it = r.begin(); it != r.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// Records are compared as serialized text. A failing QCOMPARE then prints both records, and a
// difference in key order counts as a difference.
QString dump(const Record& r) {
    return QString::fromStdString(r.dump());
}

// Reads the preference afresh at each call, so a test sees what is stored now and not what the
// page holds in memory. Text that does not parse gives an empty Record.
Record storedRecord() {
    const auto parsed = parseJsonText(prefs::advancedCustomizationV1().toUtf8());
    return parsed ? *parsed : Record();
}

// Opens the page with its button and waits for the refresh it starts.
void openPage(ShellFixture& f) {
    // The spy has to exist before the click, or a refresh that finished quickly would go
    // uncounted.
    QSignalSpy done(&f.settings().advanced(), &AdvancedPage::refreshFinished);
    f.sui().tabMode->click();
    // A new spy starts at zero, so the count of 1 belongs to this opening alone. By default a
    // failed check here returns from this helper only, and the calling test carries on with its
    // next line.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
}

// Clicks Save and hands back the flag carried by saveFinished. False has two meanings: the page
// reported that the ring did not take everything, or no signal came within 5 seconds. Tests that
// expect false therefore also check the toast, which tells the two apart.
bool save(ShellFixture& f) {
    QSignalSpy done(&f.settings().advanced(), &AdvancedPage::saveFinished);
    f.advancedUi().btnModeSave->click();
    // wait() only sees signals emitted after it is called. If the save already ended inside
    // click(), wait() times out although the spy holds the signal, so the spy is asked as well.
    if (!done.wait(5000) && done.isEmpty())
        return false;
    return done.first().first().toBool();
}

// Every check box and mode button of the page.
QList<QAbstractButton*> boxes(Ui::AdvancedPage& ui) {
    // chkEdgeScrollInvert is absent on purpose: callers expect each button in this list to be
    // checked under the default settings, and that box is off by default. The side and style
    // buttons are left out too, since just one of each pair can be selected.
    return {ui.chkModStripTrackpad,
            ui.chkEdgeScroll,
            ui.chkBottomLeft,
            ui.chkBottomRight,
            ui.chkDualTapTT,
            ui.chkDualTapMT,
            ui.chkAirTaps,
            ui.btnMCursor,
            ui.btnMNavigation,
            ui.btnMTouch,
            ui.btnMAir,
            ui.chkHS1,
            ui.chkVS1,
            ui.chkTG1,
            ui.chkPG1,
            ui.chkHS2,
            ui.chkVS2,
            ui.chkTG2,
            ui.chkHS3,
            ui.chkVS3,
            ui.chkTG3};
}

// Builds the expected log entry for a flag word write: opcode 117, the group, then the low byte
// before the high byte. For example word(5, 0xE2BF) gives "117,5,191,226", as 0xBF is 191 and 0xE2
// is 226.
QString word(int group, uint16_t w) {
    return QStringLiteral("117,%1,%2,%3").arg(group).arg(w & 0xFF).arg(w >> 8);
}

} // namespace

// Each test builds its own ShellFixture, so no preferences or ring state pass from one to the
// next. The tests that connect end by removing the device again.
class TestAdvancedPage : public QObject {
    Q_OBJECT
private slots:
    void setUpAndLook();
    void noRingNothingStoredGivesDefaults();
    void refreshFromRing();
    // Qt Test pairs this with stepIsClamped through the _data suffix and runs that test once for
    // each row.
    void stepIsClamped_data();
    void stepIsClamped();
    void unreadableGroupFallsBackToStoredValues();
    void storedTextThatIsNotJson();
    void olderStoredRecords();
    void saveWithoutRingThenCancel();
    void saveKeepsUnnamedBits();
    void onlyStepWriteFails();
    void enabledStates();
    void defaultThenCancel();
    void quickClicksAndRefreshDuringSave();
    void noEditWhileThePageLoads();
};

// The page is built here but not opened, so these are the values from construction. They differ
// from the default settings: the mode buttons, gesture boxes and edge scroll start unchecked here,
// while a refresh without stored values checks them.
void TestAdvancedPage::setUpAndLook() {
    ShellFixture f;
    auto& ui = f.advancedUi();
    QCOMPARE(ui.sliderScrollStep->minimum(), 1);
    QCOMPARE(ui.sliderScrollStep->maximum(), 80);
    QCOMPARE(ui.sliderScrollStep->value(), 32);
    QCOMPARE(ui.labelEdgeScrollStep->text(), QStringLiteral("Edge Scroll Step (32)"));
    QVERIFY(ui.chkModStripTrackpad->isChecked());
    // Four entries mean that valid indexes run from 0 to 3; the clamping tests below rely on that
    // upper end.
    QCOMPARE(ui.cmbLongHoldModstripMode->count(), 4);
    QCOMPARE(ui.cmbLongHoldModstripMode->currentIndex(), 1);
    QCOMPARE(ui.cmbLongHoldModstripMode->itemText(3), QStringLiteral("Left Click Hold (Hold to Keep)"));
    QCOMPARE(ui.cmbModTrackSpeed->currentIndex(), 2);
    QCOMPARE(ui.cmbModTrackSpeed->itemText(0), QStringLiteral("0.5× (Precision)"));
    // Edge scroll is unchecked at construction: its controls start disabled.
    QVERIFY(!ui.chkEdgeScroll->isChecked());
    QVERIFY(!ui.btnEdgeScrollSideLeft->isEnabled());
    QVERIFY(!ui.sliderScrollStep->isEnabled());
    QVERIFY(ui.btnEdgeScrollSideRight->isChecked());
    QVERIFY(ui.btnEdgeScrollStyleStepped->isChecked());
    QVERIFY(!ui.btnMCursor->isChecked());
    QVERIFY(ui.btnMCursor->isCheckable());
    QVERIFY(!ui.chkHS1->isChecked());
    QVERIFY(ui.cmbModTrackSpeed->isEnabled());

    // The look, set in code.
    QVERIFY(ui.widgetCardModes->styleSheet().contains(QStringLiteral("background-color: #2d2d2d")));
    QVERIFY(ui.widgetCardGestures->styleSheet().contains(QStringLiteral("border-radius: 12px")));
    QVERIFY(ui.widgetEdgeScrollCard->styleSheet().contains(QStringLiteral("1px solid #3f3f3f")));
    QVERIFY(ui.labelEdgeScrollTitle->styleSheet().contains(QStringLiteral("font-size: 16px")));
    QVERIFY(ui.labelCardCursorInfo->wordWrap());
    QVERIFY(ui.labelCardCursorInfo->styleSheet().contains(QStringLiteral("#b8b8b8")));
    QCOMPARE(ui.labelModStripTrackpad->width(), 250);
    QCOMPARE(ui.labelAirTaps->minimumWidth(), 250);
    QCOMPARE(ui.cmbModTrackSpeed->size(), QSize(430, 32));
    QCOMPARE(ui.cmbLongHoldModstripMode->size(), QSize(430, 32));
    // The size and style checks look for fragments of the style sheet, so other rules may be added
    // to a sheet without breaking them.
    QVERIFY(ui.cmbLongHoldModstripMode->styleSheet().contains(QStringLiteral("selection-background-color: #9329ff")));
    // The selected segment is told from the other one by its background alone. The click further
    // down must swap these two colours along with the checked state.
    QVERIFY(ui.btnEdgeScrollSideRight->styleSheet().contains(QStringLiteral("background-color: #9329ff")));
    QVERIFY(ui.btnEdgeScrollSideLeft->styleSheet().contains(QStringLiteral("background-color: #242631")));
    QVERIFY(ui.btnEdgeScrollSideLeft->styleSheet().contains(QStringLiteral("#6b5a8a")));
    QCOMPARE(ui.btnEdgeScrollSideLeft->height(), 30);
    QCOMPARE(ui.scrollAreaMode->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui.labelModeTitle->text(), QStringLiteral("Fine-tune gesture behavior and mode-specific features"));

    // Clicking a segment moves the selection and its style.
    ui.chkEdgeScroll->setChecked(true);
    // Edge scroll had to be switched on first, because click() does nothing on a disabled button.
    ui.btnEdgeScrollSideLeft->click();
    QVERIFY(ui.btnEdgeScrollSideLeft->isChecked());
    QVERIFY(!ui.btnEdgeScrollSideRight->isChecked());
    QVERIFY(ui.btnEdgeScrollSideLeft->styleSheet().contains(QStringLiteral("background-color: #9329ff")));
    ui.btnEdgeScrollSideLeft->click(); // already selected: stays selected
    QVERIFY(ui.btnEdgeScrollSideLeft->isChecked());
    // Left is reported as 1. The record stores the side under "edge_scroll_side" in the same way,
    // where a value other than 1 selects Right.
    QCOMPARE(f.settings().advanced().edgeScrollSide(), 1);
}

// With neither a ring nor stored preferences, the refresh has only the built-in defaults to show.
// It must do so silently, without a toast, a write to the ring or a change to the preferences.
void TestAdvancedPage::noRingNothingStoredGivesDefaults() {
    ShellFixture f;
    auto& ui = f.sui();
    openPage(f);
    for (QAbstractButton* b : boxes(f.advancedUi()))
        QVERIFY2(b->isChecked(), qPrintable(b->objectName()));
    QVERIFY(!f.advancedUi().chkEdgeScrollInvert->isChecked());
    QCOMPARE(f.advancedUi().cmbLongHoldModstripMode->currentIndex(), 1);
    QCOMPARE(f.advancedUi().cmbModTrackSpeed->currentIndex(), 2);
    QVERIFY(f.advancedUi().btnEdgeScrollSideRight->isChecked());
    QVERIFY(f.advancedUi().btnEdgeScrollStyleStepped->isChecked());
    QCOMPARE(f.advancedUi().sliderScrollStep->value(), 32);
    // The slider was disabled at construction. It is enabled now because the defaults turn edge
    // scroll on and select the stepped style, and it needs both.
    QVERIFY(f.advancedUi().sliderScrollStep->isEnabled());
    QCOMPARE(f.settings().toast().text(), QString());
    QVERIFY(f.central->writeLog().isEmpty());
    QCOMPARE(ui.tabWidget->currentWidget(), &f.settings().advanced());
    // Nothing is persisted by a refresh without a ring.
    QVERIFY(prefs::advancedCustomizationV1().isEmpty());
}

void TestAdvancedPage::refreshFromRing() {
    ShellFixture f;
    // Groups 1 to 4 hold one bit per button, counted from bit 0. 0x0005 has bits 0 and 2, so
    // Cursor and Touch are on while Navigation and Air are off. The mixed patterns make a swapped
    // bit or group show up in the checks below.
    f.ring().setFlagWord(1, 0x0005);
    f.ring().setFlagWord(2, 0x0009);
    f.ring().setFlagWord(3, 0x0002);
    f.ring().setFlagWord(4, 0x0004);
    // This is the cursor word that Save produces from the default settings, so the group 5
    // controls should all come out at their defaults.
    f.ring().setFlagWord(5, 0x22BF);
    f.ring().setEdgeScrollStep(40);
    connectAndSettle(f);
    openPage(f);
    auto& ui = f.advancedUi();
    // One refresh is exactly six requests: the five flag groups in order, then the edge scroll
    // step. The exact comparison also shows that a refresh writes no settings to the ring.
    QCOMPARE(packets(f.ring()), QStringList({"118,1", "118,2", "118,3", "118,4", "118,5", "122"}));
    QCOMPARE(f.settings().toast().text(), QString());
    // The factory cursor settings, the slider at 40.
    QVERIFY(ui.chkEdgeScroll->isChecked());
    QVERIFY(!ui.chkEdgeScrollInvert->isChecked());
    QVERIFY(ui.btnEdgeScrollSideRight->isChecked());
    QVERIFY(ui.btnEdgeScrollStyleStepped->isChecked());
    QCOMPARE(ui.cmbModTrackSpeed->currentIndex(), 2);
    QCOMPARE(ui.cmbLongHoldModstripMode->currentIndex(), 1);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(ui.chkBottomLeft), static_cast<QAbstractButton*>(ui.chkBottomRight),
          static_cast<QAbstractButton*>(ui.chkDualTapTT), static_cast<QAbstractButton*>(ui.chkDualTapMT),
          static_cast<QAbstractButton*>(ui.chkAirTaps), static_cast<QAbstractButton*>(ui.chkModStripTrackpad)})
        QVERIFY2(b->isChecked(), qPrintable(b->objectName()));
    QCOMPARE(ui.sliderScrollStep->value(), 40);
    QCOMPARE(ui.labelEdgeScrollStep->text(), QStringLiteral("Edge Scroll Step (40)"));
    // The other words, bit by bit.
    QCOMPARE((QList<bool>{ui.btnMCursor->isChecked(), ui.btnMNavigation->isChecked(), ui.btnMTouch->isChecked(),
                          ui.btnMAir->isChecked()}),
             (QList<bool>{true, false, true, false}));
    // 0x0009 has bits 0 and 3, which are chkHS1 and chkPG1. The extra parentheses keep the
    // preprocessor from splitting the macro arguments at the commas inside the braces.
    QCOMPARE(
        (QList<bool>{ui.chkHS1->isChecked(), ui.chkVS1->isChecked(), ui.chkTG1->isChecked(), ui.chkPG1->isChecked()}),
        (QList<bool>{true, false, false, true}));
    QCOMPARE((QList<bool>{ui.chkHS2->isChecked(), ui.chkVS2->isChecked(), ui.chkTG2->isChecked()}),
             (QList<bool>{false, true, false}));
    QCOMPARE((QList<bool>{ui.chkHS3->isChecked(), ui.chkVS3->isChecked(), ui.chkTG3->isChecked()}),
             (QList<bool>{false, false, true}));

    // Stored: the record with its 27 keys in order, and the two plain keys.
    const Record stored = storedRecord();
    QCOMPARE(keysOf(stored), RECORD_KEYS);
    // The value read from the ring goes into the preferences too, so it is there to fall back on
    // when a later refresh cannot read the ring.
    QCOMPARE(stored["scroll_s"].get<int>(), 40);
    QCOMPARE(stored["btnMNavigation"].get<bool>(), false);
    // The JSON types are part of the stored format: switches are true or false, while choices such
    // as the side are whole numbers.
    QVERIFY(stored["mod_track_drag"].is_boolean());
    QVERIFY(stored["edge_scroll_side"].is_number_integer());
    QVERIFY(!prefs::advancedCustomizationV1().contains(QLatin1Char('\n')));
    // These two settings are kept twice, in the record and under keys of their own, so a refresh
    // from the ring has to update both places.
    QCOMPARE(prefs::advancedModStripMode(), 1);
    QCOMPARE(prefs::advancedLongHoldModstripMode(), 1);
    // The snapshot is the state Cancel goes back to. After a refresh it has to match what was
    // stored.
    QCOMPARE(dump(f.settings().advanced().snapshot()), dump(stored));

    // A cursor word with every field moved.
    f.ring().setFlagWord(5, 0x0400 | 0x0800 | 0x0100 | 0x3000 | 0x0040 | 0x0001);
    f.ring().clearWrites();
    openPage(f);
    // The word set above comes to 0x3D41. Its 0x0100 bit is the invert flag, and 0x3000 gives
    // speed index 3 where the 0x2000 in 0x22BF gave index 2.
    QVERIFY(ui.btnEdgeScrollSideLeft->isChecked());
    QVERIFY(ui.btnEdgeScrollStyleContinuous->isChecked());
    QVERIFY(ui.chkEdgeScrollInvert->isChecked());
    QCOMPARE(ui.cmbModTrackSpeed->currentIndex(), 3);
    QCOMPARE(ui.cmbLongHoldModstripMode->currentIndex(), 2);
    QVERIFY(!ui.chkModStripTrackpad->isChecked());
    QVERIFY(!ui.chkAirTaps->isChecked());
    // The separate keys follow the second refresh as well: the unchecked box is stored as 0, and
    // the long hold choice as its index.
    QCOMPARE(prefs::advancedModStripMode(), 0);
    QCOMPARE(prefs::advancedLongHoldModstripMode(), 2);
    QVERIFY(!ui.sliderScrollStep->isEnabled()); // continuous
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestAdvancedPage::stepIsClamped_data() {
    QTest::addColumn<int>("reported");
    // The limits are those of the slider, 1 to 80. The rows cover one value beyond each end and
    // both ends themselves, which must pass unchanged.
    QTest::addColumn<int>("shown");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("200") << 200 << 80;
    QTest::newRow("80") << 80 << 80;
    QTest::newRow("1") << 1 << 1;
}

void TestAdvancedPage::stepIsClamped() {
    QFETCH(int, reported);
    QFETCH(int, shown);
    ShellFixture f;
    f.ring().setEdgeScrollStep(uint8_t(reported));
    connectAndSettle(f);
    openPage(f);
    QCOMPARE(f.advancedUi().sliderScrollStep->value(), shown);
    // The stored number is checked as well as the slider. A slider limits its own value, so on its
    // own it would not show that the record is clamped too.
    QCOMPARE(storedRecord()["scroll_s"].get<int>(), shown);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestAdvancedPage::unreadableGroupFallsBackToStoredValues() {
    ShellFixture f;
    connectAndSettle(f);
    // The record differs from the defaults in two places, chkVS2 and the step, so the checks below
    // can tell stored values from default ones.
    Record stored = AdvancedPage::defaultRecord();
    stored["chkVS2"] = false;
    stored["scroll_s"] = 12;
    prefs::setAdvancedCustomizationV1(QString::fromStdString(stored.dump()));
    // Group 2 gets no answer; all five are still read, the step is not.
    f.ring().addFault(VirtualRingFault::dropReply(118, 1));
    openPage(f);
    QCOMPARE(packets(f.ring()), QStringList({"118,1", "118,2", "118,3", "118,4", "118,5"}));
    QCOMPARE(f.settings().toast().text(),
             QStringLiteral("Could not read advanced settings from device (using local values)"));
    QVERIFY(!f.advancedUi().chkVS2->isChecked());
    QCOMPARE(f.advancedUi().sliderScrollStep->value(), 12);
    // The local values also become the snapshot, so a later Cancel returns to them.
    QCOMPARE(dump(f.settings().advanced().snapshot()), dump(stored));

    // A failed step read alone is silent; the slider keeps its value.
    f.ring().clearWrites();
    // Clears the toast of the first refresh; otherwise its text would still be there and an empty
    // toast could not show that the second one was silent.
    f.settings().toast().showMessage(QString());
    f.ring().addFault(VirtualRingFault::dropReply(122));
    openPage(f);
    QCOMPARE(f.settings().toast().text(), QString());
    QCOMPARE(f.advancedUi().sliderScrollStep->value(), 12);
    QVERIFY(f.advancedUi().chkVS2->isChecked()); // the ring's word
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// The preference holds text, but no record can be made from it. The refresh then leaves the
// controls as they stand and says nothing; it does not fall back to the defaults as it does when
// the preference is empty.
void TestAdvancedPage::storedTextThatIsNotJson() {
    ShellFixture f;
    auto& ui = f.advancedUi();
    // The first text is broken JSON. The other two are valid JSON, an array and a number, but not
    // objects, so a check for parse errors alone would let them through.
    for (const char* text : {"{not json", "[1, 2]", "7"}) {
        prefs::setAdvancedCustomizationV1(QString::fromLatin1(text));
        // The three values are picked to reveal a reset. Defaults would check chkHS1 and put the
        // slider at 32, and the construction state would uncheck btnMAir.
        ui.chkHS1->setChecked(false);
        ui.sliderScrollStep->setValue(9);
        ui.btnMAir->setChecked(true);
        openPage(f);
        QVERIFY2(!ui.chkHS1->isChecked(), text);
        QCOMPARE(ui.sliderScrollStep->value(), 9);
        QVERIFY(ui.btnMAir->isChecked());
        QCOMPARE(f.settings().toast().text(), QString());
    }
}

void TestAdvancedPage::olderStoredRecords() {
    ShellFixture f;
    auto& ui = f.advancedUi();
    // Nothing but the two plain keys.
    prefs::setAdvancedModStripMode(0);
    prefs::setAdvancedLongHoldModstripMode(9);
    openPage(f);
    QVERIFY(!ui.chkModStripTrackpad->isChecked());
    // The stored 9 is beyond the last entry, index 3, and is brought down to it.
    QCOMPARE(ui.cmbLongHoldModstripMode->currentIndex(), 3);
    // Settings with no stored value take their default, so two old keys are enough to fill the
    // whole page.
    QVERIFY(ui.chkHS1->isChecked());
    // A record without "mod_track_drag" takes "mod_strip"; out-of-range
    // indexes are clamped; a side or style other than 1 counts as 0.
    prefs::setAdvancedCustomizationV1(QStringLiteral(
        R"({"mod_strip": 0, "long_hold_modstrip": -4, "modtrack_speed": 12, "edge_scroll_side": 2, "edge_scroll_style": 1, "scroll_s": 500, "chkTG3": false})"));
    openPage(f);
    QVERIFY(!ui.chkModStripTrackpad->isChecked());
    // The record's -4 becomes 0. The separate key still holds 9, which would give index 3, so this
    // also shows that the record wins over that key.
    QCOMPARE(ui.cmbLongHoldModstripMode->currentIndex(), 0);
    // 12 is limited to 3, the last speed. The step of 500 becomes 80 in the same way, and side 2
    // selects Right because only 1 means Left.
    QCOMPARE(ui.cmbModTrackSpeed->currentIndex(), 3);
    QVERIFY(ui.btnEdgeScrollSideRight->isChecked());
    QVERIFY(ui.btnEdgeScrollStyleContinuous->isChecked());
    QCOMPARE(ui.sliderScrollStep->value(), 80);
    QVERIFY(!ui.chkTG3->isChecked());
    // "air_taps" is missing from the record and takes its default, on.
    QVERIFY(ui.chkAirTaps->isChecked());
    prefs::setAdvancedCustomizationV1(QStringLiteral(R"({"mod_strip": 2})"));
    openPage(f);
    // Any nonzero "mod_strip" seen here counts as on: the 2 checks the box, even though the
    // separate key still holds 0.
    QVERIFY(ui.chkModStripTrackpad->isChecked());
}

// Without a ring, Save still writes the preferences and moves the state Cancel returns to. Only
// the result flag and the toast tell that nothing reached a device.
void TestAdvancedPage::saveWithoutRingThenCancel() {
    ShellFixture f;
    auto& ui = f.advancedUi();
    openPage(f);
    ui.chkHS1->setChecked(false);
    ui.cmbLongHoldModstripMode->setCurrentIndex(3);
    ui.chkModStripTrackpad->setChecked(false);
    ui.sliderScrollStep->setValue(20);
    // False is expected here although the preferences were written, because the flag stands for
    // the ring having taken the settings.
    QVERIFY(!save(f));
    QCOMPARE(f.settings().toast().text(),
             QStringLiteral("Preferences saved on this PC. Connect the ring to apply to device."));
    QVERIFY(f.central->writeLog().isEmpty());
    QCOMPARE(prefs::advancedModStripMode(), 0);
    QCOMPARE(prefs::advancedLongHoldModstripMode(), 3);
    const Record stored = storedRecord();
    // Save stores the complete record, not just the four controls that were changed.
    QCOMPARE(keysOf(stored), RECORD_KEYS);
    QCOMPARE(stored["chkHS1"].get<bool>(), false);
    QCOMPARE(stored["scroll_s"].get<int>(), 20);

    // Edits after the save, then Cancel: back to what was saved.
    ui.chkHS1->setChecked(true);
    ui.sliderScrollStep->setValue(70);
    ui.btnMTouch->setChecked(false);
    ui.btnModeCancel->click();
    QVERIFY(!ui.chkHS1->isChecked());
    QCOMPARE(ui.sliderScrollStep->value(), 20);
    QVERIFY(ui.btnMTouch->isChecked());
    // captureAdvancedState() reads the controls, so this compares the whole page with the stored
    // record, beyond the three controls checked above.
    QCOMPARE(dump(f.settings().advanced().captureAdvancedState()), dump(stored));
}

void TestAdvancedPage::saveKeepsUnnamedBits() {
    ShellFixture f;
    // The two top bits, 0xC000, belong to no control on the page. Save must hand them back to the
    // ring as it found them.
    f.ring().setFlagWord(5, 0xC000);
    connectAndSettle(f);
    openPage(f);
    // Default gives the controls known values, so the words expected below do not depend on what
    // the refresh made of 0xC000.
    f.advancedUi().btnModeDefault->click();
    f.ring().clearWrites();
    QVERIFY(save(f));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Advanced Customization saved to device"));
    // Save first reads group 5, since that is the word with bits to preserve, then writes the five
    // groups and lastly the step. The controls give 0x22BF, and 0x22BF combined with 0xC000 is
    // 0xE2BF. Groups 1 to 4 are written without being read.
    QCOMPARE(packets(f.ring()), QStringList({"118,5", word(1, 0x000F), word(2, 0x000F), word(3, 0x0007),
                                             word(4, 0x0007), word(5, 0xE2BF), "121,32"}));
    QCOMPARE(f.ring().flagWord(5), 0xE2BF);
    // After a save the ring accepted, the saved state becomes the one Cancel returns to.
    QCOMPARE(dump(f.settings().advanced().snapshot()), dump(AdvancedPage::defaultRecord()));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestAdvancedPage::onlyStepWriteFails() {
    ShellFixture f;
    connectAndSettle(f);
    openPage(f);
    // Keeps a copy from before the edit, for comparison after the failed save.
    const Record before = f.settings().advanced().snapshot();
    f.advancedUi().chkTG1->setChecked(false);
    f.ring().clearWrites();
    // The ring does receive the step packet but answers it with a failure status, so the flag
    // words go through and only the last of the six writes fails.
    f.ring().addFault(VirtualRingFault::replyStatus(121, 1));
    QVERIFY(!save(f));
    // The five words are written before the step fails and are not undone, so the ring keeps the
    // new words even though the save as a whole reports failure.
    QCOMPARE(packetsOf(f.ring(), {117}).size(), 5);
    // The step is sent once; a failure status does not lead to a second try.
    QCOMPARE(packetsOf(f.ring(), {121}), QStringList({"121,32"}));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Some advanced settings could not be saved to the device"));
    // The snapshot stays; the preferences hold the new values.
    QCOMPARE(dump(f.settings().advanced().snapshot()), dump(before));
    QCOMPARE(storedRecord()["chkTG1"].get<bool>(), false);
    f.advancedUi().btnModeCancel->click();
    // Cancel goes by the snapshot and not by the preferences, which already hold false for this
    // box. So after a failed save it shows the last state the page and the ring agreed on.
    QVERIFY(f.advancedUi().chkTG1->isChecked());

    // A failed cursor-word read starts the word from 0.
    f.ring().setFlagWord(5, 0xC000);
    f.ring().clearWrites();
    f.ring().addFault(VirtualRingFault::dropReply(118));
    // The save still succeeds: the missing read only costs the old bits, and the six writes are
    // all acknowledged.
    QVERIFY(save(f));
    // With the read lost there is nothing to merge, so the word is built from the controls alone
    // and the 0xC000 bits are gone from the ring.
    QCOMPARE(f.ring().flagWord(5), 0x22BF);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestAdvancedPage::enabledStates() {
    ShellFixture f;
    auto& ui = f.advancedUi();
    // Opening without a ring loads the defaults, which turn edge scroll on with the stepped style.
    // That is the state in which both groups below are enabled.
    openPage(f);
    const QList<QWidget*> edgeControls = {ui.chkEdgeScrollInvert,       ui.labelEdgeScrollInvert,
                                          ui.labelEdgeScrollSide,       ui.btnEdgeScrollSideLeft,
                                          ui.btnEdgeScrollSideRight,    ui.labelEdgeScrollStyle,
                                          ui.btnEdgeScrollStyleStepped, ui.btnEdgeScrollStyleContinuous};
    // The step has a list of its own because it needs edge scroll on and also the stepped style,
    // while the controls above need edge scroll only.
    const QList<QWidget*> stepControls = {ui.sliderScrollStep, ui.labelEdgeScrollStep, ui.labelScrollSmoother,
                                          ui.labelScrollFaster};
    // Counts the enabled widgets, so that one comparison with 0 or with the list size shows
    // whether the whole group switched together.
    const auto enabled = [](const QList<QWidget*>& ws) {
        int n = 0;
        for (QWidget* w : ws)
            n += w->isEnabled() ? 1 : 0;
        return n;
    };
    QCOMPARE(enabled(edgeControls), edgeControls.size());
    QCOMPARE(enabled(stepControls), stepControls.size());

    ui.chkEdgeScroll->click();
    QCOMPARE(enabled(edgeControls), 0);
    QCOMPARE(enabled(stepControls), 0);
    // The tracking speed does not depend on edge scroll and must stay usable when that is off.
    QVERIFY(ui.cmbModTrackSpeed->isEnabled());
    QVERIFY(ui.labelModTrackSpeed->isEnabled());

    ui.chkEdgeScroll->click();
    // The continuous style has no use for a step, so only the step group is disabled and the style
    // buttons stay available for switching back.
    ui.btnEdgeScrollStyleContinuous->click();
    QCOMPARE(enabled(edgeControls), edgeControls.size());
    QCOMPARE(enabled(stepControls), 0);
    ui.btnEdgeScrollStyleStepped->click();
    QCOMPARE(enabled(stepControls), stepControls.size());
}

// Default changes the controls only, and Cancel then returns to the last refresh. Three states are
// kept apart here: what the ring reported, the edit made after it and the defaults.
void TestAdvancedPage::defaultThenCancel() {
    ShellFixture f;
    // The ring's values are far from the defaults: bit 0 alone leaves chkHS1 on and chkVS1 off,
    // and the step is 7, not 32.
    f.ring().setFlagWord(2, 0x0001);
    f.ring().setFlagWord(5, 0x0101);
    f.ring().setEdgeScrollStep(7);
    connectAndSettle(f);
    openPage(f);
    auto& ui = f.advancedUi();
    const Record refreshed = f.settings().advanced().captureAdvancedState();
    ui.chkHS1->setChecked(false); // an edit made since the refresh
    // Takes the number of packets before Default, so the later comparison shows that the click
    // sent none.
    const int writes = f.ring().commandPackets().size();
    ui.btnModeDefault->click();
    for (QAbstractButton* b : boxes(ui))
        QVERIFY2(b->isChecked(), qPrintable(b->objectName()));
    QCOMPARE(ui.sliderScrollStep->value(), 32);
    QCOMPARE(dump(f.settings().advanced().captureAdvancedState()), dump(AdvancedPage::defaultRecord()));
    // Default writes nothing anywhere.
    QCOMPARE(dump(storedRecord()), dump(refreshed));
    QCOMPARE(f.ring().commandPackets().size(), writes);

    ui.btnModeCancel->click();
    QCOMPARE(dump(f.settings().advanced().captureAdvancedState()), dump(refreshed));
    // The box is checked again as the ring reported it, so Cancel dropped the edit made before
    // Default along with the defaults themselves.
    QVERIFY(ui.chkHS1->isChecked());
    QVERIFY(!ui.chkVS1->isChecked());
    QCOMPARE(ui.sliderScrollStep->value(), 7);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

void TestAdvancedPage::quickClicksAndRefreshDuringSave() {
    ShellFixture f;
    connectAndSettle(f);
    auto& ui = f.sui();
    AdvancedPage& page = f.settings().advanced();
    // Two quick clicks: two refreshes, one after the other, each with all
    // its own replies (no fallback toast).
    QSignalSpy refreshes(&page, &AdvancedPage::refreshFinished);
    ui.tabMode->click();
    ui.tabMode->click();
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.count(), 2, 5000);
    QCOMPARE(f.settings().toast().text(), QString());
    const QStringList oneRefresh = {"118,1", "118,2", "118,3", "118,4", "118,5", "122"};
    // The two sequences stand one after the other. Had the refreshes overlapped, their requests
    // would be mixed, and a reply could be taken by the wrong one.
    QCOMPARE(packets(f.ring()), oneRefresh + oneRefresh);

    // A refresh started during a Save runs after it and reads what it wrote.
    f.ring().clearWrites();
    f.advancedUi().chkEdgeScrollInvert->setChecked(true);
    f.advancedUi().chkPG1->setChecked(false);
    QSignalSpy saves(&page, &AdvancedPage::saveFinished);
    f.advancedUi().btnModeSave->click();
    // The save must still be running at this point, or the next click would start an ordinary
    // refresh and the test would show nothing about waiting.
    QVERIFY(page.busy());
    ui.tabMode->click();
    // The spy still holds the two refreshes from the first half, so the one queued behind the save
    // is the third.
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.count(), 3, 5000);
    QCOMPARE(saves.count(), 1);
    QCOMPARE(saves.first().first().toBool(), true);
    QVERIFY(f.advancedUi().chkEdgeScrollInvert->isChecked());
    QVERIFY(!f.advancedUi().chkPG1->isChecked());
    QCOMPARE(f.ring().flagWord(5) & CURSOR_FLAG_EDGE_SCROLL_INVERT_EN, CURSOR_FLAG_EDGE_SCROLL_INVERT_EN);
    // All four bits of the group give 0x000F; without chkPG1, which is bit 3, 0x0007 is left.
    QCOMPARE(f.ring().flagWord(2), 0x0007);
    const QStringList sent = packets(f.ring());
    // mid() gives an empty list when nothing was sent, so the comparison fails cleanly where
    // taking the first element would not be allowed.
    QCOMPARE(sent.mid(0, 1), QStringList({"118,5"}));
    // Entry 0 is the read of group 5, entries 1 to 5 are the flag words and entry 6 is the step.
    // The refresh therefore starts at entry 7, after the save's last packet.
    QCOMPARE(sent.mid(7), oneRefresh);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// An edit and a Save while the page is still loading from the ring: the
// load would overwrite the edit and the Save would report the ring's values
// as saved.  The controls and Save take no input until the load is over.
void TestAdvancedPage::noEditWhileThePageLoads() {
    ShellFixture f;
    connectAndSettle(f);
    f.settings().show();
    auto& ui = f.sui();
    AdvancedPage& page = f.settings().advanced();
    QSignalSpy refreshes(&page, &AdvancedPage::refreshFinished);
    QSignalSpy saves(&page, &AdvancedPage::saveFinished);
    ui.tabMode->click();
    // The page is busy as soon as the click returns, so the two mouse clicks below do arrive
    // during the load.
    QVERIFY(page.busy());
    // Mouse events are used because a disabled widget ignores them, as it would a user's click.
    // setChecked() would change the box even while it is disabled.
    QTest::mouseClick(f.advancedUi().chkPG1, Qt::LeftButton);
    QTest::mouseClick(f.advancedUi().btnModeSave, Qt::LeftButton);
    QVERIFY(!f.advancedUi().btnModeSave->isEnabled());
    QVERIFY(!f.advancedUi().chkPG1->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(refreshes.count(), 1, 5000);
    // The Save clicked while loading does not run late either.
    QVERIFY(nothingHappensWithin(100, [&] {
        // A late save would show in at least one of three ways: its finished signal, its toast or
        // a flag word written to the ring.
        return !saves.isEmpty() || !f.settings().toast().text().isEmpty() || !packetsOf(f.ring(), {117}).isEmpty();
    }));
    QVERIFY(f.advancedUi().chkPG1->isChecked()); // as the ring has it
    // Loaded: the page takes edits again, and Save writes them.
    QVERIFY(f.advancedUi().btnModeSave->isEnabled());
    QVERIFY(f.advancedUi().chkPG1->isEnabled());
    QTest::mouseClick(f.advancedUi().chkPG1, Qt::LeftButton);
    QVERIFY(!f.advancedUi().chkPG1->isChecked());
    QTest::mouseClick(f.advancedUi().btnModeSave, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 5000);
    QCOMPARE(saves.first().first().toBool(), true);
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Advanced Customization saved to device"));
    // The edit made after the load is what reached the ring: 0x000F without bit 3 is 0x0007.
    QCOMPARE(f.ring().flagWord(2), 0x0007);
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

QTEST_MAIN(TestAdvancedPage)
#include "test_advancedpage.moc"
