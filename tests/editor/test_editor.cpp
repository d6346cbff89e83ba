// The gesture editor on the real main window (offscreen): the mode pages
// and their switch, the info panel of fixed gestures, the action editor's
// load and save of every action kind, the macro editor and the profile
// selectors.

#include "editorfixture.h"

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"

#include <QDir>
#include <QMovie>
#include <QScopeGuard>

#include "actionrules/shortcut_rules.h"
#include "protocol/gestures.h"
#include "store/resource_path.h"
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

using namespace varek;
using namespace varek::testing;

namespace {

// "Work" has one stored record and "Play" none, which covers both the load of a record and the
// fallback to Disable. The record of actionSwipeDown also serves as the neighbour that must stay
// unchanged and in its place when another gesture is saved.
const char* TWO_PROFILES = R"j({
    "Work": {"actionSwipeDown": {"selected": "radioMediaControls", "action": "Next Track"}},
    "Play": {}
})j";

// isVisible() is true only when all the parents are shown as well, so a closed menu gives an empty
// list. The keys keep the order of menu.buttons(), and comparisons with keysOf() therefore check
// the order of the page too.
QStringList visibleGestureKeys(GestureMenu& menu) {
    QStringList keys;
    for (QPushButton* b : menu.buttons())
        if (b->isVisible())
            keys.append(b->objectName());
    return keys;
}

// Builds the expected page from the gesture table, leaving out the keys that are never shown. An
// unknown page name gives an empty list, so a misspelt name would match a menu that shows nothing.
QStringList keysOf(const char* page) {
    QStringList keys;
    for (const GesturePage& p : gesturePages())
        if (qstrcmp(p.name, page) == 0)
            for (const GestureButtonSpec& s : p.buttons)
                if (!neverShownGestureKeys().contains(QLatin1String(s.key)))
                    keys.append(QString::fromLatin1(s.key));
    return keys;
}

QWidget* rowWidget(QListWidget* list, int row) {
    return list->itemWidget(list->item(row));
}

// The text of a macro step sits in a label inside the row's widget and not in the list item. A row
// without a widget or label gives a null string.
QString rowText(QListWidget* list, int row) {
    QWidget* w = rowWidget(list, row);
    auto* label = w ? w->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

QStringList rowTexts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(rowText(list, i));
    return out;
}

} // namespace

// Each test opens a window of its own on its own settings, so the tests do not depend on each
// other's documents. The executable folder used to find the animations is global, however, and the
// tests that change it must set it back.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void controlsBuiltAtTheFirstGesture();
    // pages
    void menuButtons();
    void touchPagesSwitchBackAndForth();
    void emptyArrowDoesNothing();
    void airPagesNeverShowSwipeUpOrDown();
    void pagePlacementAndAnimation_data();
    void pagePlacementAndAnimation();
    void fixedGestureInfoPanel_data();
    void fixedGestureInfoPanel();
    void helpTextsFollowPreferences_data();
    void helpTextsFollowPreferences();
    void actionTypeLineNamesTheProfile();
    void missingAnimationFileIsHarmless();

    // action editor
    void recordRoundTrip_data();
    void recordRoundTrip();
    void shortcutFromControls_data();
    void shortcutFromControls();
    void mouseXYOnlyForMove_data();
    void mouseXYOnlyForMove();
    void openAppFileDialog();
    void alias_data();
    void alias();
    void cancelRestoresTheStoredRecord_data();
    void cancelRestoresTheStoredRecord();
    void protectedProfileRefusesSave();
    void profileMissingFromTheDocument();
    void failedSaveIsReported();

    // macro editor
    void macroStepKinds_data();
    void macroStepKinds();
    void refusedKeyInputAddsNoRow();
    void storedDelayIsClampedOnLoad();
    void trashRemovesOnlyItsRow();
    void twentyStepsSavedSixteenCompiled();
    void delayChooserIsBuilt();

    // selectors
    void refillKeepsTheSelection();
    void applicationRecordsInTheirMember();
    void ringViewHoldsOnlyTheSnapshot();
    void protectedProfilesGreyTheEditor_data();
    void protectedProfilesGreyTheEditor();
};

// ---------------------------------------------------------------- pages ----

void TestEditor::controlsBuiltAtTheFirstGesture() {
    // A new window has no action controls: findChild() finds neither a radio button nor the macro
    // list. The first selected gesture builds them, and because they arrive late, their place in
    // layouts and in the keyboard order has to be checked.
    EditorFixture f;
    QVERIFY(!f.window->editor().isBuilt());
    QVERIFY(!f.window->findChild<QWidget*>(QStringLiteral("radioKeyboard")));
    QVERIFY(!f.window->findChild<QWidget*>(QStringLiteral("listMacro")));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QVERIFY(f.window->editor().isBuilt());
    QVERIFY(f.actionUi().radioDisable->isVisible());
    QVERIFY(f.actionUi().radioDisable->isChecked());
    QVERIFY(f.ui().dynamicLayout->isAncestorOf(f.actionUi().btnSave));
    auto* pane = f.window->findChild<QWidget*>(QStringLiteral("actionEditorPane"));
    QVERIFY(pane && pane->isAncestorOf(f.macroUi().listMacro));
    // Where the form had them: the macro steps after the Macro choice, the
    // read-only note after the title, and in the keyboard order after the
    // mode buttons and before the status row.
    auto* rows = f.actionUi().radioMacro->parentWidget()->layout();
    QCOMPARE(rows->indexOf(f.window->macros().pane()), rows->indexOf(f.actionUi().radioMacro) + 1);
    auto* column = f.ui().dynamicLayout->layout();
    QVERIFY(column->indexOf(f.window->selector().readOnlyNote()) < column->indexOf(pane));
    QStringList chain;
    QWidget* w = f.window.get();
    // The focus chain is a ring, so the walk ends when it is back at the window. Unnamed widgets,
    // such as inner parts of spin boxes, are skipped.
    do {
        if (!w->objectName().isEmpty())
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != f.window.get());
    const QStringList order = {QStringLiteral("btnAir"),     QStringLiteral("radioDisable"),
                               QStringLiteral("radioMacro"), QStringLiteral("cmbMacro"),
                               QStringLiteral("listMacro"),  QStringLiteral("btnClear"),
                               QStringLiteral("btnSave"),    QStringLiteral("btnToolConnect")};
    // Only the relative order counts; other widgets may lie in between. A name that is not in the
    // chain gives -1, which is not above the starting -1 or any later position, so it fails as
    // well.
    qsizetype last = -1;
    for (const QString& name : order) {
        const qsizetype at = chain.indexOf(name);
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
}

// All gesture buttons are made once and shared by the pages; opening a page shows some and hides
// the others. This test looks at the state before any page is open.
void TestEditor::menuButtons() {
    EditorFixture f;
    GestureMenu& menu = f.window->menu();
    QCOMPARE(menu.buttons().size(), 61);
    QVERIFY(menu.widgetMenu->isHidden());
    for (QPushButton* b : menu.buttons()) {
        // isHidden() asks for the button's own flag. isVisible() would be false for every button
        // anyway while the menu around them is closed.
        QVERIFY(b->isHidden());
        QCOMPARE(b->parentWidget(), menu.widgetMenu);
        QCOMPARE(b->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
    // The layout holds the switch first, then the buttons in page order.
    QCOMPARE(menu.widgetMenu->layout()->itemAt(0)->widget(), menu.widgetTab);
    // Item 0 is the switch, so the first gesture button sits at index 1. Code that places buttons
    // by layout index has to count the switch.
    QCOMPARE(menu.widgetMenu->layout()->itemAt(1)->widget()->objectName(), QStringLiteral("actionModiferSwipeLeft"));
    // Qt takes a single ampersand in a button text as the mark of a shortcut letter. The doubled
    // one is shown as one "&".
    QCOMPARE(menu.button(QStringLiteral("actionSwipeRightHold"))->text(), QStringLiteral("Mod Swipe Right && Hold"));
    QCOMPARE(menu.widgetMenu->styleSheet(),
             QStringLiteral("background-color:  #3a3a3a; border-radius: 10px; border: none;"));
}

// Checks a full round trip between the two pages. Each switch has to change the buttons, title,
// size, switch text and arrows together; any of them left behind would show a mix of both pages.
void TestEditor::touchPagesSwitchBackAndForth() {
    EditorFixture f;
    GestureMenu& menu = f.window->menu();
    QTest::mouseClick(f.ui().btnTouch, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch Standard"));
    QCOMPARE(f.ui().labelTitle->text(), QStringLiteral("Touch (Standard)"));
    QCOMPARE(menu.widgetMenu->size(), QSize(165, 370));
    QCOMPARE(menu.btnStandard->text(), QStringLiteral("Standard"));
    // Only the side with another page carries an arrow. On Standard the left label is empty and
    // the right one filled; on ModTouch it is the reverse.
    QCOMPARE(menu.labelArrowLeft->text(), QString());
    QCOMPARE(menu.labelArrowRight->text(), QStringLiteral("►"));
    QCOMPARE(f.ui().btnTouch->styleSheet(), QStringLiteral("color: white;"));
    QCOMPARE(f.ui().btnAir->styleSheet(), QStringLiteral("color: #cac1cd;"));
    // Kept for the check after the switch: the menu grows from 165 to 190 pixels in width but its
    // corner must not move.
    const QPoint placed = menu.widgetMenu->pos();

    QTest::mouseClick(menu.btnStandard, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch ModTouch"));
    QCOMPARE(f.ui().labelTitle->text(), QStringLiteral("Touch (ModTouch)"));
    QCOMPARE(menu.widgetMenu->size(), QSize(190, 370));
    QCOMPARE(menu.btnStandard->text(), QStringLiteral("ModTouch"));
    QCOMPARE(menu.labelArrowLeft->text(), QStringLiteral("◄"));
    QCOMPARE(menu.labelArrowRight->text(), QString());
    QCOMPARE(menu.widgetMenu->pos(), placed);

    // The arrow switches back like the button.
    QTest::mouseClick(menu.labelArrowLeft, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch Standard"));
    QCOMPARE(menu.btnStandard->text(), QStringLiteral("Standard"));
    QCOMPARE(menu.labelArrowRight->text(), QStringLiteral("►"));
    QCOMPARE(menu.widgetMenu->size(), QSize(165, 370));
}

// The arrow labels stay in place and clickable when they carry no text, so the handler has to
// ignore a click on an empty one. Otherwise a click on the left label would switch from Standard
// to ModTouch, the wrong way.
void TestEditor::emptyArrowDoesNothing() {
    EditorFixture f;
    GestureMenu& menu = f.window->menu();
    QTest::mouseClick(f.ui().btnTouch, Qt::LeftButton);
    QTest::mouseClick(menu.labelArrowLeft, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch Standard"));
    QCOMPARE(menu.btnStandard->text(), QStringLiteral("Standard"));
    QTest::mouseClick(menu.labelArrowRight, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch ModTouch"));
    QTest::mouseClick(menu.labelArrowRight, Qt::LeftButton); // now empty
    QCOMPARE(visibleGestureKeys(menu), keysOf("Touch ModTouch"));
}

void TestEditor::airPagesNeverShowSwipeUpOrDown() {
    EditorFixture f;
    GestureMenu& menu = f.window->menu();
    QTest::mouseClick(f.ui().btnAir, Qt::LeftButton);
    // Even rounds are on Standard and odd ones on AirTouch. The fourth click returns to Standard,
    // and two full cycles show that no hidden gesture reappears when a page is shown again.
    for (int round = 0; round < 4; ++round) {
        const QStringList shown = visibleGestureKeys(menu);
        // The count is fixed as well, since keysOf() uses the same list of hidden keys and a
        // comparison with it alone would accept a change in that list.
        QCOMPARE(shown.size(), 4);
        for (const QString& hidden : neverShownGestureKeys())
            QVERIFY2(!shown.contains(hidden), qPrintable(hidden));
        QCOMPARE(shown, keysOf(round % 2 == 0 ? "Air Standard" : "Air AirTouch"));
        QCOMPARE(menu.widgetMenu->size(), round % 2 == 0 ? QSize(165, 250) : QSize(200, 250));
        QCOMPARE(f.ui().labelTitle->text(),
                 round % 2 == 0 ? QStringLiteral("Air (Standard)") : QStringLiteral("Air (AirTouch)"));
        QTest::mouseClick(menu.btnStandard, Qt::LeftButton);
    }
    // Another mode's page hides the switch; Touch's switch serves Touch again.
    QTest::mouseClick(f.ui().btnCursor, Qt::LeftButton);
    // Cursor has no second page, so the switch goes away. selectedMenu still names Air, which
    // shows that it does not follow the visible page; the page's buttons tell what is open.
    QVERIFY(menu.widgetTab->isHidden());
    QCOMPARE(menu.selectedMenu, QStringLiteral("btnAir"));
    QCOMPARE(visibleGestureKeys(menu), keysOf("Cursor"));
    // Opening Air again starts on its Standard page.
    QTest::mouseClick(f.ui().btnAir, Qt::LeftButton);
    QCOMPARE(visibleGestureKeys(menu), keysOf("Air Standard"));
    QCOMPARE(menu.btnStandard->text(), QStringLiteral("Standard"));
}

// `placedAt` is the mode button that the menu is positioned from, which need not be the one
// clicked. System, Cursor and Navigation all hang on btnSystem, Touch on btnCursor, and Air on
// itself. Cursor and Navigation also share one animation.
void TestEditor::pagePlacementAndAnimation_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("placedAt");
    QTest::addColumn<QString>("animation");
    QTest::addColumn<bool>("switchShown");
    QTest::newRow("System") << "btnSystem"
                            << "System" << QSize(200, 530) << "btnSystem"
                            << "ModeSystem.gif" << false;
    QTest::newRow("Cursor") << "btnCursor"
                            << "Cursor" << QSize(220, 615) << "btnSystem"
                            << "ModeCursorStandard.gif" << false;
    QTest::newRow("Navigation") << "btnNavigation"
                                << "Navigation" << QSize(190, 430) << "btnSystem"
                                << "ModeCursorStandard.gif" << false;
    QTest::newRow("Touch") << "btnTouch"
                           << "Touch (Standard)" << QSize(165, 370) << "btnCursor"
                           << "ModeTouchStandard.gif" << true;
    QTest::newRow("Air") << "btnAir"
                         << "Air (Standard)" << QSize(165, 250) << "btnAir"
                         << "ModeAirStandard.gif" << true;
}

void TestEditor::pagePlacementAndAnimation() {
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, placedAt);
    QFETCH(QString, animation);
    QFETCH(bool, switchShown);
    // The shipped animations, from the source tree's assets/.
    setExecutableDirForTests(QStringLiteral(VAREK_SOURCE_DIR));
    // A failed check returns from the function at once. The guard runs even then, so the following
    // tests do not inherit the source tree as their executable folder.
    auto restore = qScopeGuard([] { setExecutableDirForTests(QString()); });
    EditorFixture f;
    auto* button = f.window->findChild<QPushButton*>(mode);
    auto* anchor = f.window->findChild<QPushButton*>(placedAt);
    // Gives the subtitle a leftover text, and the next line opens the editor board. Without both,
    // the checks that a mode click clears the one and hides the other could pass with nothing
    // done.
    f.ui().labelSubtitle->setText(QStringLiteral("old"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QVERIFY(f.ui().wdgBoard->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.ui().labelTitle->text(), title);
    QCOMPARE(f.ui().labelSubtitle->text(), QString());
    QVERIFY(f.ui().wdgBoard->isHidden());
    QCOMPARE(f.window->menu().widgetMenu->size(), size);
    // The menu's corner is 120 pixels right of the anchor's left edge and at its height minus 95.
    // For an anchor 40 pixels high that is 40 - 95 = -55, so 55 pixels above its top.
    QCOMPARE(f.window->menu().widgetMenu->pos(), anchor->mapTo(f.window.get(), QPoint(120, anchor->height() - 95)));
    QCOMPARE(f.window->menu().widgetTab->isVisible(), switchShown);
    QVERIFY(f.window->menu().animation());
    QCOMPARE(f.window->menu().animation()->fileName(), QStringLiteral(VAREK_SOURCE_DIR "/assets/") + animation);
    QVERIFY(f.window->menu().animation()->isValid());
    QCOMPARE(f.window->menu().animation()->scaledSize(), QSize(310, 310));
    QCOMPARE(f.ui().labelLogo->movie(), f.window->deviceAnimation());
    // Hovering the logo plays the page's animation, leaving it the device.
    QEvent enter(QEvent::Enter);
    // sendEvent() delivers at once, so the movie can be compared in the next line without waiting
    // and without moving a real pointer.
    QApplication::sendEvent(f.ui().labelLogo, &enter);
    QCOMPARE(f.ui().labelLogo->movie(), f.window->menu().animation());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.ui().labelLogo, &leave);
    QCOMPARE(f.ui().labelLogo->movie(), f.window->deviceAnimation());
}

// The board's height limit depends on the gesture: 200, 220 or 280 in these rows. Descriptions are
// compared by their start only, which leaves the rest of a text free to change.
void TestEditor::fixedGestureInfoPanel_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("descriptionStart");
    QTest::addColumn<int>("boardLimit");
    QTest::newRow("pairing") << "actionX2Tap"
                             << "System › Mod 2x Tap+Press Hold"
                             << "Enter Pairing<br><br><span style='font-weight: normal; font-size: 12px;'>"
                                "Add a new device or re-paring</span>"
                             << 200;
    // The button text holds "&&", but this line shows a single "&". The panel has to undo the
    // doubling when it reuses the button's text.
    QTest::newRow("double ampersand shown once") << "actionSwipeRightHold"
                                                 << "System › Mod Swipe Right & Hold"
                                                 << "Enter Touch Mode" << 200;
    QTest::newRow("cursor move") << "actionTrackpadMove"
                                 << "Cursor › Move"
                                 << "Cursor Move" << 220;
    QTest::newRow("long hold modstrip") << "actionMHTrackpadMove2nd"
                                        << "Cursor › Long Hold Modstrip"
                                        << "<br>Continuous Scroll & Pan" << 280;
    QTest::newRow("move then mod hold") << "actionTrackpadMoveHold"
                                        << "Cursor › Move then Mod Hold"
                                        << "<br>Cursor Movement Speed" << 280;
}

// Gestures with a fixed function use the static panel and configurable ones the dynamic panel;
// exactly one of the two may be visible.
void TestEditor::fixedGestureInfoPanel() {
    QFETCH(QString, key);
    QFETCH(QString, line);
    QFETCH(QString, descriptionStart);
    QFETCH(int, boardLimit);
    EditorFixture f;
    f.selectGesture(key);
    QVERIFY(f.ui().staticLayout->isVisible());
    QVERIFY(f.ui().dynamicLayout->isHidden());
    QCOMPARE(f.ui().labelActionStatic->text(), line);
    QVERIFY2(f.ui().labelActionDescription->text().startsWith(descriptionStart),
             qPrintable(f.ui().labelActionDescription->text()));
    // The description's width limit is 280 for all rows, even where the board's height limit is
    // smaller. The two limits are separate and only happen to be equal in some rows.
    QCOMPARE(f.ui().labelActionDescription->maximumWidth(), 280);
    QCOMPARE(f.ui().wdgBoard->maximumHeight(), boardLimit);
    QCOMPARE(f.window->menu().button(key)->styleSheet(), GestureMenu::selectedButtonStyle());
    // A configurable gesture lifts the limit again.
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    // 9999 is in effect no limit. If the small limit stayed from the fixed gesture, the much
    // taller action editor would be cut off.
    QCOMPARE(f.ui().wdgBoard->maximumHeight(), 9999);
    QVERIFY(f.ui().dynamicLayout->isVisible());
    // Selecting another gesture has to take the highlight off the previous button, although that
    // button is on a page no longer shown.
    QCOMPARE(f.window->menu().button(key)->styleSheet(), GestureMenu::normalButtonStyle());
}

// An invalid QVariant means that the preference is left unset. The expected texts are built from
// two templates, so a row names only the part that varies.
void TestEditor::helpTextsFollowPreferences_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    const QString S = QStringLiteral("<br><br><span style='font-weight: normal; font-size: 12px;'>");
    const QString E = QStringLiteral("</span>");
    const QString speed = QStringLiteral("<br>Cursor Movement Speed") + S +
                          "Hold Modstrip while moving on the trackpad to use the configured speed layer.<br>"
                          "Current speed: %1." +
                          E + "<br>";
    // The rows fill both places with one arg(a, b) call. That replaces them in a single pass, so a
    // "%" in the first text could not be taken for a placeholder.
    const QString hold = QStringLiteral("<br>%1") + S + "%2" + E + "<br>";
    QTest::newRow("speed unset") << "actionTrackpadMoveHold"
                                 << "AdvancedCustomizationV1" << QVariant() << speed.arg(QStringLiteral("2× (Fast)"));
    // The stored number is an index and not the factor: 0 gives 0.5×. An unset value and
    // unreadable JSON both give 2×.
    QTest::newRow("speed 0") << "actionTrackpadMoveHold"
                             << "AdvancedCustomizationV1" << QVariant(QStringLiteral(R"j({"modtrack_speed": 0})j"))
                             << speed.arg(QStringLiteral("0.5× (Precision)"));
    // An index that is too high is pulled down to the last one, 3, and does not fall back to the
    // default.
    QTest::newRow("speed 7 clamps to 3") << "actionTrackpadMoveHold"
                                         << "AdvancedCustomizationV1"
                                         << QVariant(QStringLiteral(R"j({"modtrack_speed": 7})j"))
                                         << speed.arg(QStringLiteral("3× (Faster)"));
    QTest::newRow("speed not JSON") << "actionTrackpadMoveHold"
                                    << "AdvancedCustomizationV1" << QVariant(QStringLiteral("{not json"))
                                    << speed.arg(QStringLiteral("2× (Fast)"));
    QTest::newRow("long hold unset") << "actionMHTrackpadMove2nd"
                                     << "AdvancedLongHoldModstripMode" << QVariant()
                                     << hold.arg(QStringLiteral("Continuous Scroll & Pan"),
                                                 QStringLiteral("Continuous scroll and pan while active."));
    // Unlike the speed, an unknown mode is not clamped: 7 gives the same text as mode 1 and as an
    // unset preference, not that of the highest mode.
    QTest::newRow("long hold 7 reads as 1") << "actionMHTrackpadMove2nd"
                                            << "AdvancedLongHoldModstripMode" << QVariant(7)
                                            << hold.arg(QStringLiteral("Continuous Scroll & Pan"),
                                                        QStringLiteral("Continuous scroll and pan while active."));
    QTest::newRow("long hold 3") << "actionMHTrackpadMove2nd"
                                 << "AdvancedLongHoldModstripMode" << QVariant(3)
                                 << hold.arg(QStringLiteral("Left Click Hold (Hold to Keep)"),
                                             QStringLiteral("Left click stays held while Modstrip is held."));
    // A preference that is set but empty is not the same as an unset one: it reads as 0, Off,
    // while unset gives Continuous Scroll & Pan.
    QTest::newRow("long hold empty reads as 0") << "actionMHTrackpadMove2nd"
                                                << "AdvancedLongHoldModstripMode" << QVariant(QString())
                                                << hold.arg(QStringLiteral("Off"), QStringLiteral("Off."));
}

void TestEditor::helpTextsFollowPreferences() {
    QFETCH(QString, key);
    QFETCH(QString, preference);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    EditorFixture f;
    f.selectGesture(key); // first with the default
    // Read afresh at each selection: change the preference while running.
    if (value.isValid())
        prefs::setValue(preference, value);
    f.selectGesture(QStringLiteral("actionTrackpadMove"));
    f.selectGesture(key);
    QCOMPARE(f.ui().labelActionDescription->text(), expected);
}

void TestEditor::actionTypeLineNamesTheProfile() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QCOMPARE(f.ui().labelActionType->text(), QStringLiteral("Touch › Swipe Up\n(Work)"));
    QCOMPARE(f.ui().labelTitle->text(), gestureTitle(QStringLiteral("actionSwipeUp"))->title);
    // gestureTitle() returns an optional that is read without a check, so the test relies on
    // actionSwipeUp having a title entry.
    QCOMPARE(f.ui().labelSubtitle->text(), gestureTitle(QStringLiteral("actionSwipeUp"))->subtitle);
    QVERIFY(f.ui().wdgBoard->isVisible());
    // The window grows to this size when a gesture's editor opens; Cancel brings it to 1073 by 680
    // in cancelRestoresTheStoredRecord().
    QCOMPARE(f.window->size(), QSize(1150, 780));
    // The menu stays open after a selection.
    QVERIFY(f.window->menu().widgetMenu->isVisible());
    QVERIFY(f.window->menu().animation()->fileName().endsWith(QStringLiteral("assets/GestureSoloSwipeUp.gif")));
}

void TestEditor::missingAnimationFileIsHarmless() {
    // An empty folder as the executable folder means that no animation file is found there. The
    // menu must still have a movie object, only one that is not valid.
    QTemporaryDir empty;
    setExecutableDirForTests(empty.path());
    {
        // The inner block destroys the window before the folder setting is put back, so the window
        // sees the empty folder for its whole life.
        EditorFixture f;
        f.selectGesture(QStringLiteral("actionTouchTap"));
        QVERIFY(f.window->menu().animation());
        QVERIFY(!f.window->menu().animation()->isValid());
        // Hovering the logo plays the (empty) animation without harm.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f.ui().labelLogo, &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(f.ui().labelLogo, &leave);
        QCOMPARE(f.ui().labelLogo->movie(), f.window->deviceAnimation());
    }
    setExecutableDirForTests(QString());
}

// ------------------------------------------------------- action editor ----

void TestEditor::recordRoundTrip_data() {
    // `stored` is put into the document, and `saved` is what a save without any edit must write.
    // They differ where loading corrects or shortens a record.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("radio");
    // For records that must come through unchanged: one text serves as both `stored` and `saved`.
    auto same = [](const char* name, const char* record, const char* radio) {
        QTest::newRow(name) << QString::fromUtf8(record) << QString::fromUtf8(record) << QString::fromLatin1(radio);
    };
    same("disable", R"j({"selected": "radioDisable"})j", "radioDisable");
    same("shortcut", R"j({"selected": "radioKeyboard", "keySequence": "Ctrl+C"})j", "radioKeyboard");
    same("shortcut Win", R"j({"selected": "radioKeyboard", "keySequence": "Meta+D"})j", "radioKeyboard");
    same("shortcut key alone", R"j({"selected": "radioKeyboard", "keySequence": "PgDown"})j", "radioKeyboard");
    // The editor has two modifier choosers, so a stored shortcut can show two modifiers at most.
    // Ctrl and Alt fill them, and Shift is lost on the next save.
    QTest::newRow("three modifiers keep two") << R"j({"selected": "radioKeyboard", "keySequence": "Ctrl+Alt+Shift+Z"})j"
                                              << R"j({"selected": "radioKeyboard", "keySequence": "Ctrl+Alt+Z"})j"
                                              << "radioKeyboard";
    same("media", R"j({"selected": "radioMediaControls", "action": "Next Track"})j", "radioMediaControls");
    same("mouse move", R"j({"selected": "radioMouse", "mouseAction": "Mouse Move", "x": -30, "y": 12})j", "radioMouse");
    same("snap", R"j({"selected": "radioMouse", "mouseAction": "Snap Cursor - Top-Right Corner", "x": 0, "y": 0})j",
         "radioMouse");
    same("hold", R"j({"selected": "radioMouse", "mouseAction": "Middle Button Down (Hold)", "x": 0, "y": 0})j",
         "radioMouse");
    // Missing members get defaults: no label means Mouse Move and no "y" means 0. The "x" of 4 is
    // kept.
    QTest::newRow("mouse without label is a move")
        << R"j({"selected": "radioMouse", "x": 4})j"
        << R"j({"selected": "radioMouse", "mouseAction": "Mouse Move", "x": 4, "y": 0})j"
        << "radioMouse";
    // The path is only shown and stored. The program is not started, so it need not exist on the
    // test machine.
    same("open app", R"j({"selected": "radioOpenApp", "filePath": "/usr/bin/xterm"})j", "radioOpenApp");
    same("alias kept", R"j({"selected": "radioKeyboard", "keySequence": "Alt", "gestureAlias": "Switch"})j",
         "radioKeyboard");
    // Has a step of each family in one macro. The save must keep their order and write each one
    // with only its own members.
    same("macro",
         R"j({"selected": "radioMacro", "macros": [{"type": "Key Input", "keySequence": "Ctrl+V"},
             {"type": "Media Controls", "action": "Play/Pause"}, {"type": "Delay", "delay": 200},
             {"type": "Mouse Move", "mouseAction": "Mouse Move", "x": 3, "y": -4},
             {"type": "Open App", "filePath": "/bin/true"},
             {"type": "Snap Cursor - Left Edge", "mouseAction": "Snap Cursor - Left Edge", "x": 0, "y": 0}]})j",
         "radioMacro");
    QTest::newRow("macro delay clamped")
        << R"j({"selected": "radioMacro", "macros": [{"type": "Delay", "delay": 5000}]})j"
        << R"j({"selected": "radioMacro", "macros": [{"type": "Delay", "delay": 1000}]})j"
        << "radioMacro";
    // A kind the editor does not know selects Disable, and a save then replaces the record: what
    // it held before is gone.
    QTest::newRow("unknown kind shows Disable") << R"j({"selected": "radioTeleport"})j"
                                                << R"j({"selected": "radioDisable"})j"
                                                << "radioDisable";
}

void TestEditor::recordRoundTrip() {
    QFETCH(QString, stored);
    QFETCH(QString, saved);
    QFETCH(QString, radio);
    EditorFixture f;
    Json doc = parseJson(TWO_PROFILES);
    // The new record goes in behind actionSwipeDown, since the ordered JSON type keeps the order
    // of insertion. The later check that actionSwipeDown still comes first relies on it.
    doc["Work"]["actionTouchTap"] = Json::parse(stored.toStdString());
    f.useDocument(doc);
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchTap"));
    QVERIFY(f.window->findChild<QRadioButton*>(radio)->isChecked());
    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Changes Saved"));
    const Json expected = Json::parse(saved.toStdString());
    // Comparing the dumped text makes the order of the members count, which a comparison of parsed
    // values might not. The same comparison is made for the record in memory and for the file.
    QCOMPARE(QString::fromStdString(f.record(QStringLiteral("Work"), QStringLiteral("actionTouchTap")).dump()),
             QString::fromStdString(expected.dump()));
    QCOMPARE(QString::fromStdString(f.onDisk()["Work"]["actionTouchTap"].dump()),
             QString::fromStdString(expected.dump()));
    // The record keeps its place among the profile's records.
    QCOMPARE(QString::fromStdString(f.onDisk()["Work"].begin().key()), QStringLiteral("actionSwipeDown"));

    // Selecting another gesture and coming back shows the same, and saves the same.
    f.selectGesture(QStringLiteral("actionSwipeDown"));
    // The second pass loads what the first save wrote. A corrected record must now be stable: a
    // delay cut from 5000 to 1000 stays 1000.
    f.selectGesture(QStringLiteral("actionTouchTap"));
    f.save();
    QCOMPARE(QString::fromStdString(f.record(QStringLiteral("Work"), QStringLiteral("actionTouchTap")).dump()),
             QString::fromStdString(expected.dump()));
}

// A shortcut is put together from two choosers and a recorder. The recorder can also hold a
// complete chord by itself, as in the "recorded chord alone" row.
void TestEditor::shortcutFromControls_data() {
    QTest::addColumn<QString>("chooser1");
    QTest::addColumn<QString>("chooser2");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("Ctrl+C") << "Ctrl"
                            << "None"
                            << "C"
                            << "Ctrl+C"
                            << "Changes Saved";
    // The chooser says "Win", but the file uses Qt's portable name "Meta". Win and Alt are
    // accepted alone, whereas Ctrl alone and Ctrl with Shift are refused.
    QTest::newRow("Win alone stores Meta") << "Win"
                                           << "None"
                                           << ""
                                           << "Meta"
                                           << "Changes Saved";
    QTest::newRow("Alt alone") << "None"
                               << "Alt"
                               << ""
                               << "Alt"
                               << "Changes Saved";
    QTest::newRow("Win and Shift with F5") << "Win"
                                           << "Shift"
                                           << "F5"
                                           << "Meta+Shift+F5"
                                           << "Changes Saved";
    QTest::newRow("recorded chord alone") << "None"
                                          << "None"
                                          << "Ctrl+Shift+S"
                                          << "Ctrl+Shift+S"
                                          << "Changes Saved";
    // Nothing chosen and only a modifier chosen are refused with different messages, so the user
    // learns what is lacking.
    QTest::newRow("nothing chosen") << "None"
                                    << "None"
                                    << ""
                                    << "" << QString::fromLatin1(KEY_SEQUENCE_EMPTY_MESSAGE);
    QTest::newRow("Ctrl alone") << "Ctrl"
                                << "None"
                                << ""
                                << "" << QString::fromLatin1(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE);
    QTest::newRow("Ctrl and Shift") << "Ctrl"
                                    << "Shift"
                                    << ""
                                    << "" << QString::fromLatin1(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE);
}

void TestEditor::shortcutFromControls() {
    QFETCH(QString, chooser1);
    QFETCH(QString, chooser2);
    QFETCH(QString, recorded);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    EditorFixture f;
    Json doc = parseJson(TWO_PROFILES);
    // The old shortcut is the witness for the refused rows: it must still be there afterwards, in
    // memory and on disk. No row produces Ctrl+Z itself, so an unchanged record cannot pass for a
    // saved one.
    doc["Work"]["actionSwipeUp"] = Json::parse(R"j({"selected": "radioKeyboard", "keySequence": "Ctrl+Z"})j");
    f.useDocument(doc);
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QTest::mouseClick(f.actionUi().radioKeyboard, Qt::LeftButton);
    QVERIFY(f.actionUi().widgetKeySequence->isVisible());
    f.actionUi().cmbKeySequence1->setCurrentText(chooser1);
    f.actionUi().cmbKeySequence2->setCurrentText(chooser2);
    // PortableText reads the names the same on all platforms and in all languages. An empty text
    // gives an empty sequence, as if nothing had been recorded.
    f.actionUi().keySequence->setKeySequence(QKeySequence::fromString(recorded, QKeySequence::PortableText));
    f.save();
    QCOMPARE(f.toastText(), message);
    const QString expected = stored.isEmpty() ? QStringLiteral("Ctrl+Z") : stored;
    QCOMPARE(QString::fromStdString(f.record("Work", "actionSwipeUp")["keySequence"].get<std::string>()), expected);
    QCOMPARE(QString::fromStdString(f.onDisk()["Work"]["actionSwipeUp"]["keySequence"].get<std::string>()), expected);
}

// x and y are the values expected in the record, not those entered. The test enters 5 and 7 for
// every label, and only Mouse Move may store them.
void TestEditor::mouseXYOnlyForMove_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("xyShown");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("left click") << "Mouse Left Click" << false << 0 << 0;
    QTest::newRow("move") << "Mouse Move" << true << 5 << 7;
    QTest::newRow("snap") << "Snap Cursor - Bottom-Left Corner" << false << 0 << 0;
    QTest::newRow("release") << "Release All Mouse Buttons" << false << 0 << 0;
}

void TestEditor::mouseXYOnlyForMove() {
    QFETCH(QString, label);
    QFETCH(bool, xyShown);
    QFETCH(int, x);
    QFETCH(int, y);
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchDoubleTap"));
    QTest::mouseClick(f.actionUi().radioMouse, Qt::LeftButton);
    QVERIFY(f.actionUi().widgetMouseAction->isVisible());
    // The coordinates are entered before the label is chosen. A label without coordinates then has
    // leftovers to discard, and the record must hold 0 and 0.
    f.actionUi().spnX->setValue(5);
    f.actionUi().spnY->setValue(7);
    f.actionUi().cmbMouseAction->setCurrentText(label);
    QCOMPARE(f.actionUi().cmbMouseAction->currentText(), label);
    // A braced list needs one common type, so the label and spin box pointers are cast to QWidget
    // first.
    for (QWidget* w : {static_cast<QWidget*>(f.actionUi().labelX), static_cast<QWidget*>(f.actionUi().spnX),
                       static_cast<QWidget*>(f.actionUi().labelY), static_cast<QWidget*>(f.actionUi().spnY)})
        QCOMPARE(w->isVisible(), xyShown);
    f.save();
    const Json r = f.record("Work", "actionTouchDoubleTap");
    QCOMPARE(QString::fromStdString(r["mouseAction"].get<std::string>()), label);
    QCOMPARE(r["x"].get<int>(), x);
    QCOMPARE(r["y"].get<int>(), y);
    // The chooser offers the ten labels and the four extra ones once each.
    QCOMPARE(f.actionUi().cmbMouseAction->count(), 14);
    // The macro chooser has the 14 mouse labels and four kinds of its own: Key Input, Media
    // Controls, Open App and Delay, 18 together.
    QCOMPARE(f.macroUi().cmbMacro->count(), 18);
}

void TestEditor::openAppFileDialog() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchDoubleTap"));
    QTest::mouseClick(f.actionUi().radioOpenApp, Qt::LeftButton);
    // One answer for each click: a path, then the empty string that a cancelled dialog gives.
    // takeFirst() needs an entry, so a third click would need a third answer.
    QStringList answers = {QStringLiteral("/opt/first.sh"), QString()};
    f.window->editor().fileChooser = [&answers] { return answers.takeFirst(); };
    QTest::mouseClick(f.actionUi().toolButton, Qt::LeftButton);
    QTest::mouseClick(f.actionUi().toolButton, Qt::LeftButton); // cancelled: the first path stays
    QCOMPARE(f.actionUi().edtFilePath->text(), QStringLiteral("/opt/first.sh"));
    // The field cannot be typed in, so a path comes only from the dialog or from a stored record.
    QVERIFY(f.actionUi().edtFilePath->isReadOnly());
    f.save();
    QCOMPARE(QString::fromStdString(f.record("Work", "actionTouchDoubleTap").dump()),
             QStringLiteral(R"j({"selected":"radioOpenApp","filePath":"/opt/first.sh"})j"));
}

// The counter counts what was typed, outer spaces included, while the stored alias is trimmed: "
// Copy it  " counts 2 + 7 + 2 = 11 and is stored with 7 characters. With spaces alone nothing is
// left, and no alias is written.
void TestEditor::alias_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("stored"); // empty: no member
    QTest::newRow("plain") << "Copy"
                           << "4 / 32"
                           << "Copy";
    QTest::newRow("trimmed") << "  Copy it  "
                             << "11 / 32"
                             << "Copy it";
    QTest::newRow("three spaces") << "   "
                                  << "3 / 32"
                                  << "";
    // The field stops at 32 characters, so the 33rd key press is ignored and not reported.
    QTest::newRow("33 characters typed") << QString(33, QLatin1Char('a')) << "32 / 32" << QString(32, QLatin1Char('a'));
}

void TestEditor::alias() {
    QFETCH(QString, typed);
    QFETCH(QString, counter);
    QFETCH(QString, stored);
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeDown"));
    QVERIFY(f.actionUi().frameGestureAliasInput->isVisible());
    QCOMPARE(f.actionUi().labelGestureAliasCounter->text(), QStringLiteral("0 / 32"));
    // Real key presses are used because setText() would not go through the same path: the counter
    // follows typing, and the field's length limit is applied to each key.
    QTest::keyClicks(f.actionUi().edtGestureAlias, typed);
    QCOMPARE(f.actionUi().labelGestureAliasCounter->text(), counter);
    f.save();
    const Json r = f.record("Work", "actionSwipeDown");
    // An alias that is empty after trimming leaves the member out altogether; an empty string is
    // not stored.
    QCOMPARE(r.contains("gestureAlias"), !stored.isEmpty());
    if (!stored.isEmpty())
        QCOMPARE(QString::fromStdString(r["gestureAlias"].get<std::string>()), stored);
    // Alias last, after the action's members.
    QCOMPARE(QString::fromStdString(r.begin().key()), QStringLiteral("selected"));
    // Reloading shows it without counting as typing.
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    // This gesture has no alias, so both field and counter have to be cleared on the switch.
    // Otherwise the next save would give it the alias of the previous gesture.
    QCOMPARE(f.actionUi().edtGestureAlias->text(), QString());
    QCOMPARE(f.actionUi().labelGestureAliasCounter->text(), QStringLiteral("0 / 32"));
    f.selectGesture(QStringLiteral("actionSwipeDown"));
    QCOMPARE(f.actionUi().edtGestureAlias->text(), stored);
}

// Covers both sources that Cancel can restore from: a stored record, and no record at all, which
// means Disable.
void TestEditor::cancelRestoresTheStoredRecord_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("radio");
    QTest::newRow("media gesture") << "actionSwipeDown"
                                   << "radioMediaControls";
    QTest::newRow("gesture without a record") << "actionSwipeLeft"
                                              << "radioDisable";
}

void TestEditor::cancelRestoresTheStoredRecord() {
    QFETCH(QString, key);
    QFETCH(QString, radio);
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(key);
    // A copy and not a reference, so the comparison at the end shows any change that the edits or
    // Cancel made to the document.
    const Json before = f.document().json();
    QTest::mouseClick(f.actionUi().radioMediaControls, Qt::LeftButton);
    f.actionUi().cmbMediaControls->setCurrentText(QStringLiteral("Play/Pause"));
    // Changes a shortcut control while the media kind is selected. Cancel has to reset the hidden
    // controls too, or the "Alt" would turn up when the user picks the shortcut kind later.
    f.actionUi().cmbKeySequence1->setCurrentText(QStringLiteral("Alt"));
    f.input->clear();
    QTest::mouseClick(f.actionUi().btnClear, Qt::LeftButton);
    QCOMPARE(f.toastText(), QStringLiteral("Changes Cancelled"));
    QVERIFY(f.window->findChild<QRadioButton*>(radio)->isChecked());
    QCOMPARE(f.actionUi().cmbKeySequence1->currentText(), QStringLiteral("None"));
    if (radio == QLatin1String("radioMediaControls")) {
        QCOMPARE(f.actionUi().cmbMediaControls->currentText(), QStringLiteral("Next Track"));
        QVERIFY(f.actionUi().cmbMediaControls->isVisible());
    } else {
        // Disable has no parameters, so the media chooser opened by the click above and the
        // parameter areas of the other kinds must all be hidden again.
        for (QWidget* w :
             {static_cast<QWidget*>(f.actionUi().widgetKeySequence), static_cast<QWidget*>(f.actionUi().widgetFilePath),
              static_cast<QWidget*>(f.actionUi().widgetMouseAction), static_cast<QWidget*>(f.window->macros().pane()),
              static_cast<QWidget*>(f.actionUi().cmbMediaControls)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    }
    // Cancel also takes the window back from the 1150 by 780 of an open gesture.
    QCOMPARE(f.window->size(), QSize(1073, 680));
    QCOMPARE(jtext(f.document().json()), jtext(before)); // nothing written, nothing changed
    QCOMPARE(jtext(f.onDisk()), jtext(before));
}

// "Default" cannot be edited: the save button and the alias fields are hidden, and the save itself
// refuses.
void TestEditor::protectedProfileRefusesSave() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Default"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QVERIFY(f.actionUi().btnSave->isHidden());
    QVERIFY(f.actionUi().frameGestureAliasInput->isHidden());
    QVERIFY(f.actionUi().labelGestureAliasTitle->isHidden());
    QVERIFY(f.actionUi().labelGestureAliasHint->isHidden());
    const Json disk = f.onDisk();
    // Calls the handler directly, since the button is hidden. The refusal must sit in the handler
    // as well and not rest on the button alone.
    f.window->editor().handleSave();
    QCOMPARE(f.toastText(), QStringLiteral("Default profile cannot be saved"));
    QCOMPARE(jtext(f.onDisk()), jtext(disk));
    // The refusal must come before the record is written into the document. If it came later, the
    // next save of another profile would carry the change to disk.
    QVERIFY(f.document().profile(QStringLiteral("Default"))->empty());
}

void TestEditor::profileMissingFromTheDocument() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    // An application key that has no profile yet.
    f.window->jsonKey() = QStringLiteral("Ghost");
    // Loads the current gesture again under the new key. As the document has no such profile, the
    // load adds an empty one and shows Disable.
    f.window->menu().handleSettingTriggered();
    QVERIFY(f.actionUi().radioDisable->isChecked());
    QVERIFY(f.document().contains(QStringLiteral("Ghost")));
    QVERIFY(!f.onDisk().contains("Ghost"));
    // The next save of any gesture writes it.
    f.save();
    QVERIFY(f.onDisk().contains("Ghost"));
    // The profile reaches the file as an empty object: the save has put no gesture record into it.
    QCOMPARE(jtext(f.onDisk()["Ghost"]), QStringLiteral("{}"));
}

void TestEditor::failedSaveIsReported() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    // The settings file's place is taken by a folder: the save cannot
    // replace it.
    const QString path = f.store.settingsPath();
    QVERIFY(QFile::remove(path));
    // The inner folder "keep" makes the one at the settings path non-empty, and a file cannot be
    // moved over a non-empty folder. The failure therefore does not depend on file permissions,
    // which would not stop a test run as root.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
    QTest::mouseClick(f.actionUi().radioMediaControls, Qt::LeftButton);
    f.actionUi().cmbMediaControls->setCurrentText(QStringLiteral("Home"));
    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Failed to save settings"));
    // The change is kept in memory and goes out with the next good save.
    QCOMPARE(QString::fromStdString(f.record("Work", "actionSwipeUp")["action"].get<std::string>()),
             QStringLiteral("Home"));
    // With the folder gone the path is free again. The second save is made without a new edit, so
    // the value it writes must come from what was kept.
    QVERIFY(QDir(path).removeRecursively());
    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Changes Saved"));
    QCOMPARE(QString::fromStdString(f.onDisk()["Work"]["actionSwipeUp"]["action"].get<std::string>()),
             QStringLiteral("Home"));
}

// -------------------------------------------------------- macro editor ----

void TestEditor::macroStepKinds_data() {
    // `row` is the text right after adding a step and `loadedRow` the text after loading the
    // stored record. Two values for one parameter are joined with "|", such as "Ctrl|C" or
    // "-30|12".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("loadedRow");
    QTest::addColumn<QString>("record");
    QTest::newRow("key input") << "Key Input"
                               << "Ctrl|C"
                               << "Key Input: Ctrl+C"
                               << "Key Input: Ctrl+C"
                               << R"j({"type":"Key Input","keySequence":"Ctrl+C"})j";
    // The one kind whose two texts differ: a new row shows just the action, a loaded one has
    // "Media Controls: " in front.
    QTest::newRow("media") << "Media Controls"
                           << "Play/Pause"
                           << "Play/Pause"
                           << "Media Controls: Play/Pause"
                           << R"j({"type":"Media Controls","action":"Play/Pause"})j";
    QTest::newRow("open app") << "Open App"
                              << "/opt/tools/run.sh"
                              << "Open App: run.sh"
                              << "Open App: run.sh"
                              << R"j({"type":"Open App","filePath":"/opt/tools/run.sh"})j";
    // An empty path is accepted in a macro step, unlike an empty shortcut, which
    // refusedKeyInputAddsNoRow() shows to be turned away.
    QTest::newRow("open app without path") << "Open App"
                                           << ""
                                           << "Open App: "
                                           << "Open App: "
                                           << R"j({"type":"Open App","filePath":""})j";
    QTest::newRow("delay 500") << "Delay"
                               << "500 ms"
                               << "Delay: 500 ms"
                               << "Delay: 500 ms"
                               << R"j({"type":"Delay","delay":500})j";
    QTest::newRow("mouse move") << "Mouse Move"
                                << "-30|12"
                                << "Mouse Move: (-30, 12)"
                                << "Mouse Move: (-30, 12)"
                                << R"j({"type":"Mouse Move","mouseAction":"Mouse Move","x":-30,"y":12})j";
    // Mouse kinds other than a move carry their label twice, as "type" and as "mouseAction", with
    // x and y at 0.
    QTest::newRow("snap")
        << "Snap Cursor - Left Edge"
        << ""
        << "Snap Cursor - Left Edge"
        << "Snap Cursor - Left Edge"
        << R"j({"type":"Snap Cursor - Left Edge","mouseAction":"Snap Cursor - Left Edge","x":0,"y":0})j";
    QTest::newRow("click") << "Mouse Right Click"
                           << ""
                           << "Mouse Right Click"
                           << "Mouse Right Click"
                           << R"j({"type":"Mouse Right Click","mouseAction":"Mouse Right Click","x":0,"y":0})j";
    QTest::newRow("hold")
        << "Left Button Down (Hold)"
        << ""
        << "Left Button Down (Hold)"
        << "Left Button Down (Hold)"
        << R"j({"type":"Left Button Down (Hold)","mouseAction":"Left Button Down (Hold)","x":0,"y":0})j";
}

void TestEditor::macroStepKinds() {
    QFETCH(QString, kind);
    QFETCH(QString, parameter);
    QFETCH(QString, row);
    QFETCH(QString, loadedRow);
    QFETCH(QString, record);
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchTripleTap"));
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    QVERIFY(f.window->macros().pane()->isVisible());
    f.macroUi().cmbMacro->setCurrentText(kind);
    QCOMPARE(f.macroUi().cmbMacro->currentText(), kind);
    // The kind's controls, and only those.
    QCOMPARE(f.macroUi().widgetKeySequenceMacro->isVisible(), kind == QLatin1String("Key Input"));
    QCOMPARE(f.macroUi().cmbMediaControlsM->isVisible(), kind == QLatin1String("Media Controls"));
    QCOMPARE(f.macroUi().widgetFilePathMacro->isVisible(), kind == QLatin1String("Open App"));
    QCOMPARE(f.macroUi().widgetDelayMacro->isVisible(), kind == QLatin1String("Delay"));
    // Whatever is not one of these four kinds is a mouse action. The mouse area is shown for all
    // of those, but the coordinates in it only for Mouse Move.
    const bool mouse = !QStringList{"Key Input", "Media Controls", "Open App", "Delay"}.contains(kind);
    QCOMPARE(f.macroUi().widgetMouseActionMacro->isVisible(), mouse);
    QCOMPARE(f.macroUi().spnXMacro->isVisible(), kind == QLatin1String("Mouse Move"));

    // A parameter without "|" gives a list with one part, so parts[1] may be read only for Key
    // Input and Mouse Move.
    const QStringList parts = parameter.split(QLatin1Char('|'));
    if (kind == QLatin1String("Key Input")) {
        f.macroUi().cmbKeySequenceM1->setCurrentText(parts[0]);
        f.macroUi().keySequenceMacro->setKeySequence(QKeySequence(parts[1]));
    } else if (kind == QLatin1String("Media Controls")) {
        f.macroUi().cmbMediaControlsM->setCurrentText(parameter);
    } else if (kind == QLatin1String("Open App")) {
        // Takes the place of the file dialog, which would block the test. The text is captured by
        // value, as the function stays with the editor after this block.
        f.window->macros().fileChooser = [parameter] { return parameter; };
        QTest::mouseClick(f.macroUi().toolButtonMacro, Qt::LeftButton);
    } else if (kind == QLatin1String("Delay")) {
        // The delay is picked by its text in the list, so only values that the list offers can be
        // used here.
        f.window->macros().delayChooser()->setCurrentText(parameter);
    } else if (kind == QLatin1String("Mouse Move")) {
        f.macroUi().spnXMacro->setValue(parts[0].toInt());
        f.macroUi().spnYMacro->setValue(parts[1].toInt());
    }
    QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QCOMPARE(rowTexts(f.macroUi().listMacro), QStringList{row});
    // The controls keep their values: the same step again at once.
    QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QCOMPARE(rowTexts(f.macroUi().listMacro), QStringList({row, row}));
    f.save();
    const Json step = Json::parse(record.toStdString());
    // The JSON library reads a list of pairs that each start with a string as an object, so this
    // gives {"selected": ..., "macros": [...]}. The steps need Json::array(), which keeps them a
    // list in every case.
    const Json expected = {{"selected", "radioMacro"}, {"macros", Json::array({step, step})}};
    QCOMPARE(QString::fromStdString(f.record("Work", "actionTouchTripleTap").dump()),
             QString::fromStdString(expected.dump()));
    // Reloaded rows carry the stored form of the label.
    f.selectGesture(QStringLiteral("actionTouchTap"));
    // A gesture without a record has to empty the list. Steps that stayed would be doubled when
    // the macro is loaded again.
    QCOMPARE(f.macroUi().listMacro->count(), 0);
    f.selectGesture(QStringLiteral("actionTouchTripleTap"));
    QCOMPARE(rowTexts(f.macroUi().listMacro), QStringList({loadedRow, loadedRow}));
    // Loading also sets the kind chooser back to its first entry, whatever kind was added last.
    QCOMPARE(f.macroUi().cmbMacro->currentIndex(), 0);
}

void TestEditor::refusedKeyInputAddsNoRow() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchTripleTap"));
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    f.macroUi().cmbMacro->setCurrentText(QStringLiteral("Key Input"));
    // Both choosers are set to None explicitly, so the step has no key at all. The second attempt
    // has only Shift, which is refused for another reason and with another message.
    f.macroUi().cmbKeySequenceM1->setCurrentText(QStringLiteral("None"));
    f.macroUi().cmbKeySequenceM2->setCurrentText(QStringLiteral("None"));
    QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QCOMPARE(f.toastText(), QStringLiteral("Please choose a key or shortcut."));
    QCOMPARE(f.macroUi().listMacro->count(), 0);
    f.macroUi().cmbKeySequenceM1->setCurrentText(QStringLiteral("Shift"));
    QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QCOMPARE(f.toastText(), QString::fromLatin1(KEY_SEQUENCE_MODIFIER_ONLY_MESSAGE));
    // Still no row: a refused step must leave nothing in the list, since a save would store what
    // is listed.
    QCOMPARE(f.macroUi().listMacro->count(), 0);
}

// Delays are limited to 0 to 1000 ms at two points: when a record is loaded, which corrects the
// document in memory, and when a step is added, which tells the user with a toast.
void TestEditor::storedDelayIsClampedOnLoad() {
    EditorFixture f;
    Json doc = parseJson(TWO_PROFILES);
    doc["Work"]["actionTouchTap"] =
        Json::parse(R"j({"selected": "radioMacro", "macros": [{"type": "Delay", "delay": 5000},
                        {"type": "Delay", "delay": -20}, {"type": "Media Controls", "action": "Home"}]})j");
    f.useDocument(doc);
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchTap"));
    // The limit works both ways: 5000 becomes 1000 and -20 becomes 0. The media step between the
    // same brackets is left alone.
    QCOMPARE(rowTexts(f.macroUi().listMacro), QStringList({"Delay: 1000 ms", "Delay: 0 ms", "Media Controls: Home"}));
    QCOMPARE(f.record("Work", "actionTouchTap")["macros"][0]["delay"].get<int>(), 1000);
    QCOMPARE(f.record("Work", "actionTouchTap")["macros"][1]["delay"].get<int>(), 0);
    // Only in memory until a save.
    QCOMPARE(f.onDisk()["Work"]["actionTouchTap"]["macros"][0]["delay"].get<int>(), 5000);
    // With the chooser not in use, an out-of-range pending delay is clamped with a toast.
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    f.macroUi().cmbMacro->setCurrentText(QStringLiteral("Delay"));
    // The box normally stops at 1000 and would not take 4000. The wider range lets the value reach
    // the check made when the step is added.
    f.macroUi().spnDelayMacro->setRange(0, 99999);
    f.macroUi().spnDelayMacro->setValue(4000);
    QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QCOMPARE(f.toastText(), QStringLiteral("Firmware macro delays are limited to 1000 ms"));
    // Rows 0 to 2 came from the stored record, so the new step is row 3. It is added with the
    // limited value and not refused, and the box is corrected as well.
    QCOMPARE(rowText(f.macroUi().listMacro, 3), QStringLiteral("Delay: 1000 ms"));
    QCOMPARE(f.macroUi().spnDelayMacro->value(), 1000);
}

void TestEditor::trashRemovesOnlyItsRow() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionTouchTripleTap"));
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    f.macroUi().cmbMacro->setCurrentText(QStringLiteral("Mouse Left Click"));
    // The three steps are the same, so their texts cannot tell which row was removed. The widgets'
    // addresses are kept for that.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    QListWidget* list = f.macroUi().listMacro;
    QWidget* first = rowWidget(list, 0);
    QWidget* second = rowWidget(list, 1);
    QWidget* third = rowWidget(list, 2);
    auto* trash = second->findChild<QPushButton*>();
    QVERIFY(trash);
    QCOMPARE(trash->size(), QSize(24, 24));
    QVERIFY(trash->text().isEmpty());
    // The middle row is the one to remove: a handler that always took the first or the last row
    // would be caught. `second` and `trash` must not be used after this click, as their row is
    // gone.
    QTest::mouseClick(trash, Qt::LeftButton);
    QCOMPARE(list->count(), 2);
    QCOMPARE(rowWidget(list, 0), first);
    // The third widget has moved up to index 1. A trash button must find its row anew at each
    // click, because an index stored when the row was made would now be wrong.
    QCOMPARE(rowWidget(list, 1), third);
}

void TestEditor::twentyStepsSavedSixteenCompiled() {
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    f.macroUi().cmbMacro->setCurrentText(QStringLiteral("Mouse Move"));
    for (int i = 0; i < 20; ++i) {
        // Each step has its own x, so the check that step 19 holds 19 proves that the order was
        // kept and the end was not cut off.
        f.macroUi().spnXMacro->setValue(i);
        QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    }
    f.save();
    const Json macros = f.onDisk()["Work"]["actionSwipeUp"]["macros"];
    QCOMPARE(int(macros.size()), 20);
    QCOMPARE(macros[19]["x"].get<int>(), 19);
    // Sends the saved profile through the compiler and back through the decoder. The limit of 16
    // steps applies to the ring's image only: the file has all 20, and the last four are missing
    // from the decoded one.
    const QByteArray image = jsonToBinaryProfile(f.onDisk()["Work"]);
    const std::optional<Json> decoded = updateSettingsFromProfile(image);
    QVERIFY(decoded);
    QCOMPARE(int((*decoded)["actionSwipeUp"]["macros"].size()), 16);
}

// The delay is chosen from a list, while the spin box remains as the holder of the value. Code
// that reads the delay uses the box, so the two must agree.
void TestEditor::delayChooserIsBuilt() {
    EditorFixture f;
    f.selectGesture(QStringLiteral("actionSwipeUp")); // builds the editor's controls
    QComboBox* chooser = f.window->macros().delayChooser();
    QVERIFY(chooser);
    QCOMPARE(chooser->objectName(), QStringLiteral("cmbDelayMacro"));
    QCOMPARE(chooser->parentWidget(), f.macroUi().spnDelayMacro->parentWidget());
    QStringList texts;
    QList<int> values;
    for (int i = 0; i < chooser->count(); ++i) {
        texts << chooser->itemText(i);
        // The item data holds the delay as a number, so the value need not be read out of the text
        // "500 ms".
        values << chooser->itemData(i).toInt();
    }
    QCOMPARE(texts, QStringList({"50 ms", "100 ms", "200 ms", "500 ms", "1000 ms"}));
    QCOMPARE(values, QList<int>({50, 100, 200, 500, 1000}));
    // Index 1 is 100 ms, and the hidden box starts with the same value. A step added without
    // touching the list is therefore a 100 ms delay.
    QCOMPARE(chooser->currentIndex(), 1);
    QCOMPARE(f.macroUi().spnDelayMacro->value(), 100);
    QVERIFY(f.macroUi().spnDelayMacro->isHidden());
    QCOMPARE(f.macroUi().spnDelayMacro->maximum(), 1000);
    QCOMPARE(f.macroUi().spnDelayMacro->singleStep(), 50);
    QCOMPARE(chooser->toolTip(),
             QStringLiteral("On-ring macro delay supports 0-1000 ms. Use short delays for sequencing actions."));
    QVERIFY(f.macroUi().widgetDelayMacro->layout()->indexOf(chooser) >= 0);
    // The box has been taken out of the layout but still has the same parent as the list, so it
    // lives on without taking up room.
    QCOMPARE(f.macroUi().widgetDelayMacro->layout()->indexOf(f.macroUi().spnDelayMacro), -1);
    // Index 4 is the entry for 1000 ms; the change has to reach the box at once.
    chooser->setCurrentIndex(4);
    QCOMPARE(f.macroUi().spnDelayMacro->value(), 1000);
}

// ----------------------------------------------------------- selectors ----

void TestEditor::applicationRecordsInTheirMember() {
    // The function runs before the window is built, so the application is registered when the
    // selectors are first filled. Its key is the file name without folder and ending: "firefox".
    EditorFixture f([] { prefs::setApps({QStringLiteral("/usr/lib/firefox/firefox.sh")}); });
    f.useDocument(parseJson(TWO_PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeDown"));
    QVERIFY(f.actionUi().radioMediaControls->isChecked());
    // The application's (absent) record, over the selected profile.
    f.ui().cmbApp->setCurrentIndex(1);
    QCOMPARE(f.window->jsonKey(), QStringLiteral("firefox"));
    // Two keys are in play: jsonKey() is the member being edited, now the application, while
    // selectedProfileKey() remains the profile chosen on its side.
    QCOMPARE(f.window->selector().selectedProfileKey(), QStringLiteral("Work"));
    QVERIFY(f.actionUi().radioDisable->isChecked());
    QTest::mouseClick(f.actionUi().radioMediaControls, Qt::LeftButton);
    f.actionUi().cmbMediaControls->setCurrentText(QStringLiteral("Play/Pause"));
    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Changes Saved"));
    // The application's records lie at the top level of the document, next to the profiles and not
    // inside "Work". The same gesture under "Work" must keep its old action.
    QCOMPARE(jtext(f.onDisk()["firefox"]["actionSwipeDown"]["action"]), QStringLiteral("\"Play/Pause\""));
    QCOMPARE(jtext(f.record(QStringLiteral("Work"), QStringLiteral("actionSwipeDown"))["action"]),
             QStringLiteral("\"Next Track\""));
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("Work"));
    // Item 0 is the profile again.
    f.ui().cmbApp->setCurrentIndex(0);
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Work"));
    QCOMPARE(f.actionUi().cmbMediaControls->currentText(), QStringLiteral("Next Track"));
    // Under a protected profile an application's records stay editable.
    f.selectProfile(QStringLiteral("Default"));
    QVERIFY(f.actionUi().btnSave->isHidden());
    // Protection follows the member being edited: with the application chosen the save button
    // returns, although the profile is still "Default".
    f.ui().cmbApp->setCurrentIndex(1);
    QVERIFY(f.actionUi().btnSave->isVisible());
    QCOMPARE(f.window->selector().selectedProfileKey(), QStringLiteral("Default"));
}

void TestEditor::refillKeepsTheSelection() {
    EditorFixture f;
    f.useDocument(parseJson(R"j({"A": {}, "B": {}})j"));
    QStringList items;
    for (int i = 0; i < f.ui().cmbProfile->count(); ++i)
        items << f.ui().cmbProfile->itemText(i);
    // "Default" is offered first even though the document has no such member; the others follow in
    // the order of the document.
    QCOMPARE(items, QStringList({"Default", "A", "B"}));
    f.selectProfile(QStringLiteral("B"));
    QVERIFY(!f.actionUi().btnSave->isHidden());
    // An application registered elsewhere: the selectors refill.
    prefs::setApps({QStringLiteral("/usr/bin/gimp-2.10"), QStringLiteral("/opt/Tool.app")});
    // A false key makes the refill's work visible. "B" stays selected, so without a renewed run of
    // the change handling the key would remain "stale".
    f.window->jsonKey() = QStringLiteral("stale");
    f.window->selector().initComboBoxes();
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("B"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("B")); // the change handling ran once more
    QVERIFY(!f.actionUi().btnSave->isHidden());
    QVERIFY(f.actionUi().radioKeyboard->isEnabled());
    QCOMPARE(f.ui().cmbApp->count(), 3);
    // Item 0 bears the name of the selected profile. The other names lose the folder and
    // everything from the last dot on: "gimp-2.10" becomes "gimp-2", and "Tool.app" becomes
    // "Tool".
    QCOMPARE(f.ui().cmbApp->itemText(0), QStringLiteral("B"));
    QCOMPARE(f.ui().cmbApp->itemText(1), QStringLiteral("gimp-2"));
    QCOMPARE(f.ui().cmbApp->itemText(2), QStringLiteral("Tool"));
    QVERIFY(f.ui().cmbApp->isVisible());
    // A profile that disappeared yields Default.
    f.document().json().erase("B");
    // The profile is removed and saved before the refill, so the selection meets a document in
    // which "B" no longer exists, in memory or on disk.
    QVERIFY(f.document().save());
    f.window->selector().initComboBoxes();
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("Default"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Default"));
    QVERIFY(f.actionUi().btnSave->isHidden());
    // A member literally named Default is listed once.
    f.useDocument(parseJson(R"j({"Default": {}, "A": {}})j"));
    // Two entries, "Default" and "A". Putting "Default" in front must not add it a second time
    // when the document lists it too.
    QCOMPARE(f.ui().cmbProfile->count(), 2);
}

void TestEditor::ringViewHoldsOnlyTheSnapshot() {
    EditorFixture f;
    // The ring has to be registered and connected first; the ring view is opened on it further
    // down.
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    f.useDocument(parseJson(TWO_PROFILES));
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QVERIFY(f.window->views().isRingView());
    QCOMPARE(f.ui().cmbProfile->count(), 1);
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("Ring Snapshot"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Ring Snapshot"));
    QVERIFY(!f.ui().cmbProfile->isEnabled());
    QVERIFY(f.actionUi().btnSave->isHidden());
    // A refill in the ring view must not bring the document's profiles back into the selector.
    f.window->selector().initComboBoxes();
    QCOMPARE(f.ui().cmbProfile->count(), 1);
    // Back in the local view the profiles return, Default first.
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    // "Default", "Work" and "Play": the document was not touched while the ring view was open.
    QCOMPARE(f.ui().cmbProfile->count(), 3);
    QCOMPARE(f.ui().cmbProfile->itemText(0), QStringLiteral("Default"));
}

void TestEditor::protectedProfilesGreyTheEditor_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("editable");
    QTest::newRow("Default") << "Default" << false;
    QTest::newRow("Ring Snapshot") << "Ring Snapshot" << false;
    QTest::newRow("user profile") << "Work" << true;
}

void TestEditor::protectedProfilesGreyTheEditor() {
    QFETCH(QString, profile);
    QFETCH(bool, editable);
    EditorFixture f;
    f.useDocument(parseJson(TWO_PROFILES));
    // The snapshot is not in the local selector; it can be reached only through the ring view, and
    // that needs a ring.
    if (profile == QLatin1String(RING_SNAPSHOT_KEY)) {
        f.registerRing();
        QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
        QCOMPARE(f.window->jsonKey(), profile);
        // The selector takes the profile on the next turn.
        QTRY_COMPARE(f.window->selector().selectedProfileKey(), profile);
    } else {
        // "Play" comes first so that the next selection is a real change. "Default" may already be
        // current, and setting the same index again sends no signal.
        f.selectProfile(QStringLiteral("Play"));
        f.selectProfile(profile);
    }
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    auto& ui = f.ui();
    auto& action = f.actionUi();
    auto& macro = f.macroUi();
    // Lists the controls one by one, also those hidden at this moment. A new input has to be added
    // here by hand to be covered.
    QWidget* const inputs[] = {action.radioDisable,
                               action.radioKeyboard,
                               action.radioMediaControls,
                               action.radioMouse,
                               action.radioOpenApp,
                               action.radioMacro,
                               action.cmbKeySequence1,
                               action.cmbKeySequence2,
                               action.keySequence,
                               action.cmbMediaControls,
                               action.cmbMouseAction,
                               action.spnX,
                               action.spnY,
                               action.edtFilePath,
                               action.toolButton,
                               macro.listMacro,
                               macro.cmbMacro,
                               macro.cmbMediaControlsM,
                               macro.spnXMacro,
                               macro.spnYMacro,
                               macro.edtFilePathMacro,
                               macro.toolButtonMacro,
                               macro.spnDelayMacro,
                               macro.cmbKeySequenceM1,
                               macro.cmbKeySequenceM2,
                               macro.keySequenceMacro,
                               macro.btnSetMacro,
                               f.window->macros().delayChooser()};
    // isEnabled() is also false when a parent is disabled, so it makes no difference whether
    // single controls or a whole area were greyed.
    for (QWidget* w : inputs)
        QVERIFY2(w->isEnabled() == editable, qPrintable(w->objectName()));
    QCOMPARE(action.btnSave->isVisible(), editable);
    // Cancel stays usable under a protected profile, since it only shows the stored record again.
    QVERIFY(action.btnClear->isEnabled());
    // One line says why, and how to get a profile that can be changed.
    auto* note = ui.wdgBoard->findChild<QLabel*>(QStringLiteral("labelReadOnlyProfile"));
    QVERIFY(note);
    // The note is the counterpart of the save button: exactly one of the two is visible.
    QCOMPARE(note->isVisible(), !editable);
    QCOMPARE(note->text(), QStringLiteral("This profile cannot be changed. Settings \u203A Profile Management \u203A "
                                          "Duplicate makes an editable copy."));
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QCOMPARE(note->accessibleName(), QStringLiteral("Profile cannot be changed"));
    // A click on a greyed radio changes nothing.
    const bool checked = action.radioKeyboard->isChecked();
    QTest::mouseClick(action.radioKeyboard, Qt::LeftButton);
    // An editable profile lets the click select the radio, so true is expected. For a protected
    // one the state from before must remain: "Default" has Disable selected, so false || false
    // gives false.
    QCOMPARE(action.radioKeyboard->isChecked(), editable || checked);
}

QTEST_MAIN(TestEditor)
#include "test_editor.moc"
