// The ring and local views of the real main window (offscreen) against the
// virtual ring: the toggle, the Flash state, Copy, Refresh, Rename, the
// flash dialog with its progress, and the whole road of a gesture and of a
// profile onto the ring and back.

#include "editorfixture.h"

#include "onring/profile_compiler.h"
#include "onringui/flashdialog.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "transfer/transfer.h"
#include "ui_flashdialog.h"

#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>

#include <cstring>
#include <new>

using namespace varek;
using namespace varek::testing;

namespace {

const char* PROFILES = R"j({
    "Work": {"actionSwipeUp": {"selected": "radioKeyboard", "keySequence": "Ctrl+C"},
             "actionTouchTap": {"selected": "radioMediaControls", "action": "Play/Pause"}},
    "Play": {}
})j";

// An image holding one shortcut entry for gesture 21 (Swipe Up): Ctrl+A.
QByteArray oneKeyImage(uint8_t key) {
    // The bytes add up to 4 + 2 + 2 + 2 + 1 = 11. 0x15 is 21, the gesture number, and 0300 agrees
    // with the three bytes that follow it. The key byte sets the letter: the tests below read 4
    // back as Ctrl+A, 5 as Ctrl+B and 6 as Ctrl+C.
    return QByteArray::fromHex("01000100") + QByteArray::fromHex("1501") + QByteArray::fromHex("0300") +
           QByteArray::fromHex("0101") + QByteArray(1, char(key));
}

// Pads to eight digits with zeros, so 0xab12cd becomes "00AB12CD". The callers put "0x" in front
// themselves, because toUpper() here would turn a prefix into "0X".
QString crcHex(const QByteArray& data) {
    return QStringLiteral("%1").arg(profileCrc32(data), 8, 16, QLatin1Char('0')).toUpper();
}

// Clicks Flash in the dialog and waits for the attempt to end.
void flashInDialog(FlashDialog& dialog) {
    // The spy has to exist before the click, since an attempt that ends within the click would
    // otherwise go uncounted. If the wait fails, the macro returns from this helper alone and the
    // caller goes on, so callers still check the outcome themselves.
    QSignalSpy finished(&dialog, &FlashDialog::flashFinished);
    QTest::mouseClick(dialog.form()->btnFlash, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 10000);
}

} // namespace

// The class has no data members: each test that needs the window builds its own EditorFixture, so
// no document, ring or view state passes from one test to the next. Qt Test runs the private slots
// in the order declared and calls a slot once for each row of its _data partner.
class TestOnRingViews : public QObject {
    Q_OBJECT
private slots:
    void onRingWithoutRing();
    void flashEnabledOnlyLocalWithRing();
    void onRingGreyAfterTheLinkIsLost_data();
    void onRingGreyAfterTheLinkIsLost();
    void copyTwiceInOneMinute();
    void refreshInTheRingView();
    void renameRefusals_data();
    void renameRefusals();
    void renameMovesTheProfile();
    void flashDialogFace();
    void flashDialogErrors_data();
    void flashDialogErrors();
    void flashDialogShowsProgress();
    void flashDialogClosedDuringReconnect();
    void viewsGoneDuringTheReadback_data();
    void viewsGoneDuringTheReadback();
    void readButtonDumpsTheImage();
    void hexDumpLine_data();
    void hexDumpLine();
    void gestureAndProfileEndToEnd();
};

// No ring is registered here, so the click on the ring button must be refused with a toast. The
// refusal still reloads the document, and the selected profile has to survive that reload.
void TestOnRingViews::onRingWithoutRing() {
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    // A change only in memory; the switch reloads the file.
    f.document().json()["Scratch"] = Json::object();
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QCOMPARE(f.toastText(), QStringLiteral("Connect Varek Ring to display On-Ring Profile"));
    QVERIFY(f.window->views().isLocalView());
    // "Scratch" was put into the JSON without a save, so its absence shows that the document was
    // read from disk again.
    QVERIFY(!f.document().contains(QStringLiteral("Scratch")));
    QCOMPARE(f.ui().btnFlash->text(), QStringLiteral("Flash"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Work"));
}

void TestOnRingViews::flashEnabledOnlyLocalWithRing() {
    EditorFixture f;
    // Flash needs both a connected ring and the local view. This is the state before any ring is
    // there; the steps below add the link, change the view and then take the link away.
    QVERIFY(!f.ui().btnFlash->isEnabled());
    QCOMPARE(f.ui().btnFlash->styleSheet(), viewstyle::flashButton(false));
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    QVERIFY(f.window->views().isLocalView());
    QVERIFY(f.ui().btnFlash->isEnabled());
    QCOMPARE(f.ui().btnFlash->styleSheet(), viewstyle::flashButton(true));
    // The ring view turns Flash into Copy and leaves it alone.
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    // One button serves both views: it reads Copy in the ring view and Flash in the local view. A
    // change to its text, style or enabled state therefore has to take the current view into
    // account.
    QCOMPARE(f.ui().btnFlash->text(), QStringLiteral("Copy"));
    QCOMPARE(f.ui().btnFlash->styleSheet(), viewstyle::copyButton());
    QCOMPARE(f.ui().btnEdit->styleSheet(), viewstyle::editButton(true));
    // The icon-only edit button says what it does in each view.
    QCOMPARE(f.ui().btnEdit->accessibleName(), QStringLiteral("Refresh ring profile"));
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    // The edit button is shared in the same way: it refreshes in the ring view and renames in the
    // local one, so its style and accessible name are checked again after the return.
    QCOMPARE(f.ui().btnEdit->styleSheet(), viewstyle::editButton(false));
    QCOMPARE(f.ui().btnEdit->accessibleName(), QStringLiteral("Rename profile"));
    // Disconnecting greys it.
    QCoro::waitFor(f.registration().handleDisconnect());
    // Losing the ring while in the local view leaves the view where it is and changes the state of
    // the button.
    QVERIFY(f.window->views().isLocalView());
    QVERIFY(!f.ui().btnFlash->isEnabled());
    QVERIFY(f.ui().btnFlash->styleSheet().contains(QStringLiteral("#493f4d")));
}

// The link is lost once from each view, because both must end in the local view with the ring
// button greyed: one row has to switch the view, the other has to stay.
void TestOnRingViews::onRingGreyAfterTheLinkIsLost_data() {
    QTest::addColumn<bool>("ringView");
    QTest::newRow("from the ring view") << true;
    QTest::newRow("from the local view") << false;
}

void TestOnRingViews::onRingGreyAfterTheLinkIsLost() {
    QFETCH(bool, ringView);
    EditorFixture f;
    f.registerRing();
    QTest::mouseClick(ringView ? f.ui().btnOnRing : f.ui().btnLocal, Qt::LeftButton);
    QCOMPARE(f.window->views().isRingView(), ringView);
    // The grey must be absent beforehand, or finding it after the loss would prove nothing.
    QVERIFY(!f.ui().btnOnRing->styleSheet().contains(QStringLiteral("#888")));
    // The ring goes away unannounced; the status tick notices.
    f.ring().dropLink();
    // The loss reaches the link through the event loop, so the test waits for it before running
    // the status tick. A tick that ran earlier would still find the ring connected and change
    // nothing.
    QTRY_VERIFY(!f.window->core().link.isConnected());
    f.registration().handleBluetoothStatus();
    QVERIFY(f.window->views().isLocalView());
    QCOMPARE(f.ui().btnOnRing->styleSheet(), viewstyle::onRingNoRing());
    // The style sheet and the palette are checked separately, since a widget can carry one without
    // the other; 0x88 three times is the same grey as #888.
    QCOMPARE(f.ui().btnOnRing->palette().color(QPalette::ButtonText), QColor(0x88, 0x88, 0x88));
    // A connection makes it available again.
    QCoro::waitFor(f.registration().handleReconnect());
    QVERIFY(f.window->core().link.isConnected());
    // The style expected next belongs to a ring button whose view is not the one shown, so the
    // local view is selected explicitly after the reconnect.
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    QCOMPARE(f.ui().btnOnRing->styleSheet(), viewstyle::onRingAvailable());
}

// Copy names the new profile after the hour and minute. With the clock fixed at 9:41:05 both
// copies are called "From Ring-09:41", so the second must overwrite the first instead of adding a
// numbered twin or failing.
void TestOnRingViews::copyTwiceInOneMinute() {
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    // The image is set before the ring is registered, because connecting already reads the ring's
    // profile.
    f.ring().setStoredImage(oneKeyImage(4)); // Ctrl+A
    f.registerRing();
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QVERIFY(f.window->views().isRingView());
    f.window->views().now = [] { return QTime(9, 41, 5); };

    // The first copy awaits the handler's task directly, so everything it does is finished when
    // the checks begin. The second goes through the button and has to be waited for.
    QCoro::waitFor(f.window->views().handleBtnFlashAsync());
    QCOMPARE(f.toastText(), QStringLiteral("Profile 'From Ring-09:41' created successfully"));
    QVERIFY(f.window->views().isLocalView());
    QVERIFY(f.ui().btnFlash->isEnabled());
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("From Ring-09:41"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("From Ring-09:41"));
    QVERIFY(f.ui().wdgBoard->isVisible()); // the last gesture is shown again
    // The file is read as well as the window: the copy must have been saved, with key 4 decoded to
    // the text Ctrl+A.
    QCOMPARE(QString::fromStdString(f.onDisk()["From Ring-09:41"]["actionSwipeUp"]["keySequence"].get<std::string>()),
             QStringLiteral("Ctrl+A"));

    // The ring's profile changes; the second copy of the minute replaces the first.
    f.ring().setStoredImage(oneKeyImage(5)); // Ctrl+B
    // The first copy ended in the local view, where this same button means Flash. The ring view
    // must come back before the next click can mean Copy.
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QTest::mouseClick(f.ui().btnFlash, Qt::LeftButton); // Copy
    QTRY_COMPARE(f.toastText(), QStringLiteral("Profile 'From Ring-09:41' created successfully"));
    QTRY_VERIFY(f.window->views().isLocalView());
    int copies = 0;
    // Counting by prefix also catches a second copy saved under a slightly different name, which a
    // lookup of the exact name would miss.
    for (const QString& name : f.document().getProfilesFromSettings())
        copies += name.startsWith(QLatin1String("From Ring-")) ? 1 : 0;
    QCOMPARE(copies, 1);
    QCOMPARE(QString::fromStdString(f.onDisk()["From Ring-09:41"]["actionSwipeUp"]["keySequence"].get<std::string>()),
             QStringLiteral("Ctrl+B"));
    // findText() gives -1 for a missing entry, so any index from 0 up means that the replaced
    // profile is still listed.
    QCOMPARE(f.ui().cmbProfile->findText(QStringLiteral("From Ring-09:41")) >= 0, true);
}

void TestOnRingViews::refreshInTheRingView() {
    EditorFixture f;
    f.registerRing();
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    // The image changes after the connection has read the old one, so Ctrl+C can reach the file
    // only through a new readback by Refresh.
    f.ring().setStoredImage(oneKeyImage(6)); // Ctrl+C
    QCoro::waitFor(f.window->views().handleBtnEdit());
    QCOMPARE(f.toastText(), QStringLiteral("Ring Snapshot profile updated successfully"));
    QCOMPARE(QString::fromStdString(f.onDisk()["Ring Snapshot"]["actionSwipeUp"]["keySequence"].get<std::string>()),
             QStringLiteral("Ctrl+C"));
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("Ring Snapshot"));
    // The ring stops answering READBACK.
    VirtualRingFault fault;
    fault.kind = VirtualRingFault::Kind::DropReply;
    fault.opcode = OPCODE_FLASH_PROFILE_READBACK;
    fault.persistent = true;
    f.ring().addFault(fault);
    // The same handler runs again after a refresh that worked, so the failure toast must replace
    // the success toast of the first run.
    QCoro::waitFor(f.window->views().handleBtnEdit());
    QCOMPARE(f.toastText(), QStringLiteral("Failed to update Ring Snapshot profile"));
}

// Each row gives the profile selected, the name typed and the toast expected. The refusals fall
// into three groups: profiles that may not be renamed, answers that quietly do nothing, and names
// that may not be taken.
void TestOnRingViews::renameRefusals_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("answer"); // "<cancel>" for Cancel
    QTest::addColumn<QString>("toast");  // empty: nothing shown
    QTest::newRow("Default") << "Default"
                             << "X"
                             << "Default profile cannot be renamed";
    // The selected profile is compared with the protected name regardless of letter case, so "ring
    // snapshot" is refused just like "Ring Snapshot".
    QTest::newRow("protected name in other case") << "ring snapshot"
                                                  << "X"
                                                  << "Cannot rename protected profile";
    QTest::newRow("cancelled") << "Work"
                               << "<cancel>"
                               << "";
    // The answer is trimmed first. Three spaces become an empty name, which ends the rename as
    // silently as Cancel does.
    QTest::newRow("blank answer") << "Work"
                                  << "   "
                                  << "";
    QTest::newRow("to Ring Snapshot") << "Work"
                                      << "Ring Snapshot"
                                      << "Cannot rename to protected profile name";
    // Trimming comes before the check for protected names, so spaces around "Default" do not get
    // it through.
    QTest::newRow("to Default") << "Work"
                                << " Default "
                                << "Cannot rename to protected profile name";
    // Keeping the old name is no special case: "Work" is in the document, so it counts as a
    // duplicate.
    QTest::newRow("own name") << "Work"
                              << "Work"
                              << "Profile name already exists";
    QTest::newRow("another profile") << "Work"
                                     << "Play"
                                     << "Profile name already exists";
    // For the new name, letter case does matter. "default" is not refused as protected but because
    // the document already holds it; renameMovesTheProfile has no such profile and there the same
    // name is accepted.
    QTest::newRow("lower-case default that exists") << "Work"
                                                    << "default"
                                                    << "Profile name already exists";
}

void TestOnRingViews::renameRefusals() {
    QFETCH(QString, profile);
    QFETCH(QString, answer);
    QFETCH(QString, toast);
    EditorFixture f;
    Json doc = parseJson(PROFILES);
    // The two lower-case profiles must exist for the rows that select "ring snapshot" or type
    // "default".
    doc["ring snapshot"] = Json::object();
    doc["default"] = Json::object();
    f.useDocument(doc);
    f.selectProfile(profile);
    bool asked = false;
    // Stands in for the name prompt and notes that it was called. If the prompt were offered
    // another name than the selected one, the odd answer would pass as a free new name, the rename
    // would go through and the checks below would fail.
    f.window->views().askProfileName = [&](const QString& current) -> std::optional<QString> {
        asked = true;
        if (current != profile)
            return QStringLiteral("<wrong prefill>");
        if (answer == QLatin1String("<cancel>"))
            return std::nullopt;
        return answer;
    };
    const Json before = f.onDisk();
    // A marker text tells "no toast was shown" apart from an older toast that happens to be left
    // over.
    f.window->toast().showMessage(QStringLiteral("-"));
    QCoro::waitFor(f.window->views().handleBtnEdit());
    QCOMPARE(f.toastText(), toast.isEmpty() ? QStringLiteral("-") : toast);
    // Profiles that cannot be renamed are refused before the prompt appears; in the other rows the
    // prompt must have come first.
    QCOMPARE(asked, profile != QLatin1String("Default") && profile != QLatin1String("ring snapshot"));
    QCOMPARE(jtext(f.onDisk()), jtext(before));
    QCOMPARE(f.ui().cmbProfile->currentText(), profile);
}

// The accepted case: the spaces are trimmed and lower-case "default" is a permitted name as long
// as no profile has it. The record must arrive under the new key with its contents intact.
void TestOnRingViews::renameMovesTheProfile() {
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    QSignalSpy listChanged(&f.window->views(), &ViewSwitch::profileListChanged);
    f.window->views().askProfileName = [](const QString&) {
        return std::optional<QString>(QStringLiteral("  default "));
    };
    QCoro::waitFor(f.window->views().handleBtnEdit());
    QCOMPARE(f.toastText(), QStringLiteral("Profile renamed successfully"));
    const Json disk = f.onDisk();
    QVERIFY(!disk.contains("Work"));
    QCOMPARE(QString::fromStdString(disk["default"]["actionSwipeUp"]["keySequence"].get<std::string>()),
             QStringLiteral("Ctrl+C"));
    // Moved to the end of the document order.
    QCOMPARE(QString::fromStdString((--disk.end()).key()), QStringLiteral("default"));
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("default"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("default"));
    // The removal and the insertion must be announced together, as one change of the list.
    QCOMPARE(listChanged.size(), 1);
}

void TestOnRingViews::flashDialogFace() {
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    FlashDialog* seen = nullptr;
    // This callback takes the place of running the dialog and receives it built but not yet shown.
    // It must call show() before the checks of size and visibility mean anything. A failing check
    // inside leaves the callback, not the test.
    f.window->views().runFlashDialog = [&](FlashDialog& d) {
        seen = &d;
        d.show();
        // The width is exact, but the height has only a lower bound, because the wrapped notice
        // decides how tall the dialog must grow.
        QCOMPARE(d.width(), 388);
        QVERIFY(d.height() >= 166);
        // The whole notice fits.
        QVERIFY(d.form()->labelContent->height() >=
                d.form()->labelContent->heightForWidth(d.form()->labelContent->width()));
        QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(d.windowTitle(), QStringLiteral("Flash"));
        QVERIFY(d.isModal());
        QCOMPARE(d.form()->labelTitle->text(), QStringLiteral("Flash Profile to Ring?"));
        QCOMPARE(d.form()->labelContent->text(), FlashDialog::contentText(QStringLiteral("Work")));
        QVERIFY(d.form()->labelContent->text().startsWith(
            QStringLiteral("You are about to flash Profile \"Work\" to your Varek Ring.\n")));
        QCOMPARE(d.form()->labelDynamic->text(), QString());
        QVERIFY(d.form()->btnLoad->isHidden());
        QVERIFY(d.form()->btnAccept->isHidden());
        QVERIFY(d.form()->btnFlash->isVisible());
        QVERIFY(d.form()->btnReject->isVisible());
        QVERIFY(d.progressBar()->isHidden());
        QVERIFY(!d.mask().isEmpty());
        QTest::mouseClick(d.form()->btnReject, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    };
    // The Flash button itself is greyed without a ring; the dialog still
    // opens through the handler.
    f.window->views().handleBtnFlash();
    // Without this the test would pass even if the dialog had never been opened, as its checks sit
    // inside the callback. The pointer is compared with null and not followed, since the dialog
    // may be gone by now.
    QVERIFY(seen);
}

// The rows stop the attempt at successive points: no link, no name, a name without a profile, a
// profile that does not compile. The first three leave Flash and Cancel in place for another try,
// while the last ends the attempt and offers OK.
void TestOnRingViews::flashDialogErrors_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("ended"); // OK shown, Flash and Cancel hidden
    // "Work" is a valid profile, so the missing ring is the one reason this row can fail.
    QTest::newRow("no ring") << false << "Work" << PROFILES
                             << "Error: Device not connected. Please connect to the ring first." << false;
    QTest::newRow("no profile selected") << true << "" << PROFILES << "Error: No profile selected." << false;
    QTest::newRow("Default not in the document")
        << true << "Default" << PROFILES << "Error: Profile 'Default' not found in settings." << false;
    // Here Default is in the document, so the lookup succeeds and the empty profile gets as far as
    // the compiler, which refuses it.
    QTest::newRow("empty Default fails to compile") << true << "Default"
                                                    << R"j({"Default": {}})j"
                                                    << "Flash failed. Please try again." << true;
    QTest::newRow("a name with markup") << true << "<h1>Gone</h1>" << PROFILES
                                        << "Error: Profile '<h1>Gone</h1>' not found in settings." << false;
}

void TestOnRingViews::flashDialogErrors() {
    QFETCH(bool, connected);
    QFETCH(QString, selected);
    QFETCH(QString, document);
    QFETCH(QString, status);
    QFETCH(bool, ended);
    EditorFixture f;
    f.useDocument(Json::parse(document.toStdString()));
    if (connected)
        f.registerRing();
    // Registering the ring sends commands of its own. Clearing them leaves just the dialog's
    // commands for the check at the end.
    f.ring().clearWrites();
    const QByteArray imageBefore = f.ring().storedImage();
    // The dialog asks for the profile's name through a function, so a row can give it a name that
    // the selector does not list.
    FlashDialog dialog(
        f.window->core().link, f.window->core().transfer, f.document(), [selected] { return selected; },
        f.window.get());
    dialog.show();
    QTest::mouseClick(dialog.form()->btnFlash, Qt::LeftButton);
    QTRY_COMPARE(dialog.form()->labelDynamic->text(), status);
    QCOMPARE(dialog.statusColor(), QStringLiteral("#dc3545"));
    // The profile's name is shown as it is, never as markup.
    QCOMPARE(dialog.form()->labelDynamic->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.form()->labelContent->textFormat(), Qt::PlainText);
    // isVisible() is true only inside a shown window, which is why the dialog was shown before the
    // click.
    QCOMPARE(dialog.form()->btnAccept->isVisible(), ended);
    QCOMPARE(dialog.form()->btnFlash->isVisible(), !ended);
    QCOMPARE(dialog.form()->btnReject->isVisible(), !ended);
    // Nothing was written to the ring.
    QVERIFY(f.ring().commandPackets().isEmpty());
    // The compile failure must come before the first command too: a ring that had started a flash
    // could lose the profile it holds.
    QCOMPARE(f.ring().storedImage(), imageBefore);
}

void TestOnRingViews::flashDialogShowsProgress() {
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.selectProfile(QStringLiteral("Work"));
    f.registerRing();
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    // Work is selected again after the connection and the change of view, because the image
    // compared below is compiled from it and the button flashes whatever is selected.
    f.selectProfile(QStringLiteral("Work"));
    const QByteArray image = jsonToBinaryProfile(*f.document().profile(QStringLiteral("Work")));
    // Rounds up to whole chunks of 17 bytes: 17 bytes give 33 / 17 = 1 chunk, and 18 bytes give 34
    // / 17 = 2.
    const int chunks = (int(image.size()) + 16) / 17;
    QStringList statuses;
    QList<int> bars;
    bool barShown = true;
    bool stayedOpen = true;
    bool ok = false;
    f.window->views().runFlashDialog = [&](FlashDialog& d) {
        d.show();
        // The dialog is the connection's context, so the connection ends with it. The readings
        // match the step being reported only if the dialog has updated its label and bar before
        // this slot runs.
        connect(&f.window->core().transfer, &ProfileTransfer::flashProgress, &d, [&](int, int, int, int) {
            statuses << d.form()->labelDynamic->text();
            bars << d.progressBar()->value();
            // Each step is joined to the result so far, so a single bad step leaves the flag false
            // to the end.
            barShown = barShown && d.progressBar()->isVisible() && d.progressBar()->maximum() == chunks;
            // Escape or closing cannot take the dialog away mid-flash.
            QTest::keyClick(&d, Qt::Key_Escape);
            d.close();
            stayedOpen = stayedOpen && d.isVisible();
        });
        QSignalSpy finished(&d, &FlashDialog::flashFinished);
        QTest::mouseClick(d.form()->btnFlash, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 10000);
        // The first argument of the first signal is the outcome. It is copied out to the test,
        // because a failed check in here would not stop the test itself.
        ok = finished.first().first().toBool();
        QCOMPARE(d.form()->labelDynamic->text(), QStringLiteral("Profile flashed successfully!"));
        QCOMPARE(d.statusColor(), QStringLiteral("#28a745"));
        QVERIFY(d.progressBar()->isHidden());
        QVERIFY(d.form()->btnAccept->isVisible());
        QVERIFY(d.form()->btnFlash->isHidden());
        QVERIFY(d.form()->btnReject->isHidden());
        QTest::mouseClick(d.form()->btnAccept, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    };
    // This goes through the real button, which works because a ring is connected and the local
    // view is shown.
    QTest::mouseClick(f.ui().btnFlash, Qt::LeftButton);
    QVERIFY(ok);
    QCOMPARE(f.ring().storedImage(), image);
    // There is one report before anything is written and one after each chunk. An image of 22
    // bytes would take 2 chunks and give 3 reports: 0, 17 and 22 bytes.
    QCOMPARE(statuses.size(), chunks + 1);
    QCOMPARE(statuses.first(), QStringLiteral("Writing 0 of %1 bytes…").arg(image.size()));
    QCOMPARE(statuses.at(1), QStringLiteral("Writing 17 of %1 bytes…").arg(image.size()));
    // The last report gives the true size rather than a multiple of 17. A single arg() fills both
    // places marked %1.
    QCOMPARE(statuses.last(), QStringLiteral("Writing %1 of %1 bytes…").arg(image.size()));
    // The bar counts chunks while the text counts bytes, so the bar ends at the number of chunks.
    QCOMPARE(bars.last(), chunks);
    QVERIFY(barShown);
    QVERIFY(stayedOpen);
}

void TestOnRingViews::flashDialogClosedDuringReconnect() {
    // The ring drops the link at COMMIT; the dialog reports the failure,
    // offers OK and reconnects.  OK is pressed while the reconnect is still
    // under way and the dialog goes; the reconnect finishes without it.
    // The dialog lives in storage of the test's own, which is overwritten
    // once the dialog is destroyed: anything still using the dialog then
    // fails at once instead of reading whatever the memory still holds.
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.registerRing();
    f.ring().addFault(VirtualRingFault::dropLink(OPCODE_FLASH_PROFILE_COMMIT));
    RingLink& link = f.window->core().link;
    // Plain storage separates the end of the dialog from the release of its memory, so the memory
    // can be overwritten and still be examined. The destructor is called by hand, and ::operator
    // delete then frees the bytes without running it again.
    void* storage = ::operator new(sizeof(FlashDialog));
    // The window is the parent, but the destructor takes the dialog off the parent's list of
    // children, so the window does not delete it a second time.
    auto* dialog = new (storage) FlashDialog(
        link, f.window->core().transfer, f.document(), [] { return QStringLiteral("Work"); }, f.window.get());
    dialog->show();
    QString statusAtOk;
    bool closedMidReconnect = false;
    // The link going down also raises this signal, and so could a connection made before OK is
    // offered; both are passed over. Destroying the dialog ends this connection, as the dialog is
    // its context.
    connect(&link, &RingLink::connectionChanged, dialog, [&](bool up) {
        if (!up || !dialog->form()->btnAccept->isVisible())
            return;
        // The text and the result must be read before the destructor runs. After it the lambda
        // touches nothing but the test's own variables.
        statusAtOk = dialog->form()->labelDynamic->text();
        QTest::mouseClick(dialog->form()->btnAccept, Qt::LeftButton);
        closedMidReconnect = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
        dialog->~FlashDialog();
        std::memset(storage, 0xA5, sizeof(FlashDialog));
    });
    // The spy watches the commands object, which outlives the dialog, so the end of the reconnect
    // can be seen without it.
    QSignalSpy infoDone(&f.window->core().commands, &DeviceCommands::flashButtonUpdateRequested);
    QTest::mouseClick(dialog->form()->btnFlash, Qt::LeftButton);
    // Waits on the test's flag and not on the dialog, which no longer exists once the flag is
    // true.
    QTRY_VERIFY_WITH_TIMEOUT(closedMidReconnect, 5000);
    QCOMPARE(statusAtOk, QStringLiteral("Flash failed. Please try again."));
    // The reconnect ends with the settings read; the program lives on.
    QTRY_VERIFY_WITH_TIMEOUT(!infoDone.isEmpty(), 5000);
    // Nothing touches the destroyed dialog later, and the link stays up.
    QVERIFY(nothingHappensWithin(100, [&] { return !link.isConnected(); }));
    ::operator delete(storage);
}

// Copy and Refresh are separate coroutines that both wait for the readback, so each has to cope
// with losing its object there.
void TestOnRingViews::viewsGoneDuringTheReadback_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("Copy") << true;
    QTest::newRow("Refresh") << false;
}

void TestOnRingViews::viewsGoneDuringTheReadback() {
    // The view switch goes while Copy or Refresh waits for the ring's
    // profile; the readback ends without it and nothing is saved or shown
    // afterwards.  The switch lives in storage of the test's own,
    // overwritten once it is destroyed, as the dialog above.
    QFETCH(bool, copy);
    EditorFixture f;
    f.useDocument(parseJson(PROFILES));
    f.ring().setStoredImage(oneKeyImage(4));
    f.registerRing();
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QVERIFY(f.window->views().isRingView());
    AppCore& core = f.window->core();
    void* storage = ::operator new(sizeof(ViewSwitch));
    // A second view switch on the same buttons, document and toast as the window's own. It can be
    // destroyed early while the window keeps a working one for the final check.
    auto* views = new (storage)
        ViewSwitch(ViewWidgets{f.ui().btnOnRing, f.ui().btnLocal, f.ui().cmbProfile, f.ui().btnFlash, f.ui().btnEdit},
                   core.link, core.transfer, f.window->selector(), f.document(), f.window->jsonKey(), f.window->toast(),
                   &core.mouse(), f.window.get());
    // With the clock fixed, the name that Copy would have used is known, so its absence can be
    // checked.
    views->now = [] { return QTime(9, 41, 5); };
    const QString toastBefore = f.toastText();
    QSignalSpy readDone(&core.transfer, &ProfileTransfer::ringSnapshotUpdated);
    // A QCoro task starts running at once and returns here at its first real wait. The switch is
    // therefore destroyed while the handler is suspended, which the next line confirms.
    QCoro::Task<void> task = copy ? views->handleBtnFlashAsync() : views->handleBtnEdit();
    QVERIFY(readDone.isEmpty()); // the readback waits for the ring
    views->~ViewSwitch();
    std::memset(storage, 0xA5, sizeof(ViewSwitch));
    // Runs the event loop until the suspended handler has finished. It resumes with its object
    // already overwritten, so it must notice that before using any member.
    QCoro::waitFor(std::move(task));
    // The readback did complete, so the handler really went past its wait; without this the checks
    // below could pass because nothing had happened.
    QCOMPARE(readDone.size(), 1);
    QVERIFY(!f.document().contains(QStringLiteral("From Ring-09:41")));
    QVERIFY(!f.onDisk().contains("From Ring-09:41"));
    QCOMPARE(f.toastText(), toastBefore);
    // The window's own view switch has not been moved by the end of the other one.
    QVERIFY(f.window->views().isRingView());
    ::operator delete(storage);
}

void TestOnRingViews::readButtonDumpsTheImage() {
    EditorFixture f;
    f.registerRing();
    const QByteArray image = oneKeyImage(4);
    f.ring().setStoredImage(image);
    FlashDialog dialog(
        f.window->core().link, f.window->core().transfer, f.document(), [] { return QStringLiteral("Work"); },
        f.window.get());
    LogCapture log;
    // The handler is called directly because the dialog keeps its Read button hidden, as
    // flashDialogFace checks.
    QCoro::waitFor(dialog.handleBtnLoad());
    // 11 is the whole length of the one-key image, header included.
    QCOMPARE(dialog.form()->labelDynamic->text(),
             QStringLiteral("Profile loaded: 11 bytes, CRC32: 0x") + crcHex(image));
    QCOMPARE(dialog.statusColor(), QStringLiteral("#28a745"));
    QVERIFY(log.contains(QStringLiteral("=== Profile Data (Hex) ===")));
    QVERIFY(log.contains(QStringLiteral("Length: 11 bytes")));
    // Sixteen bytes fit on a line, so the 11-byte image makes a single line at offset 0.
    QVERIFY(log.contains(profileHexDumpLine(0, image)));
    // Without a ring.
    QCoro::waitFor(f.registration().handleDisconnect());
    // The same dialog is used again after the disconnect, so the link has to be checked at each
    // press and not once when the dialog is built.
    QCoro::waitFor(dialog.handleBtnLoad());
    QCOMPARE(dialog.form()->labelDynamic->text(),
             QStringLiteral("Error: Device not connected. Please connect to the ring first."));
}

// The hex part of a line fills 16 × 3 = 48 columns, and one more space leads to the text. Five
// bytes take 5 × 2 + 4 = 14 characters, which leaves 34 spaces of padding and keeps the text
// column aligned on short lines.
void TestOnRingViews::hexDumpLine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("line");
    QTest::newRow("five bytes") << QByteArray::fromHex("0100020041") << 0
                                << QStringLiteral("0000: 01 00 02 00 41") + QString(48 - 14, QLatin1Char(' ')) +
                                       QStringLiteral(" ....A");
    // Sixteen bytes take 47 characters, so one space of padding and the separator make the two
    // spaces before the text. The offset is written as four upper-case hex digits.
    QTest::newRow("full line") << QByteArray("0123456789abcdef") << 0x1a0
                               << QStringLiteral("01A0: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  "
                                                 "0123456789abcdef");
    // Tests both ends of the printable range: 0x20 and 0x7E are shown as they are, while 0x1F,
    // 0x7F and 0xFF become dots.
    QTest::newRow("edges of printable") << QByteArray::fromHex("1f207e7fff") << 16
                                        << QStringLiteral("0010: 1F 20 7E 7F FF") + QString(34, QLatin1Char(' ')) +
                                               QStringLiteral(" . ~..");
}

void TestOnRingViews::hexDumpLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(QString, line);
    QCOMPARE(profileHexDumpLine(offset, bytes), line);
    const QStringList dump = profileHexDump(QByteArray::fromHex("0100020041"));
    QCOMPARE(dump.mid(0, 4), QStringList({QString(), QStringLiteral("=== Profile Data (Hex) ==="),
                                          QStringLiteral("CRC32: 0x") + crcHex(QByteArray::fromHex("0100020041")),
                                          QStringLiteral("Length: 5 bytes")}));
    // An empty line, the title, the CRC and the length make four lines, and five bytes add one
    // line of hex.
    QCOMPARE(dump.size(), 5);
}

void TestOnRingViews::gestureAndProfileEndToEnd() {
    EditorFixture f;
    f.useDocument(parseJson(R"j({"Work": {}})j"));
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    // The readback of the connection stored the ring's profile; the local
    // view's selector lists the user profiles only.
    QVERIFY(f.onDisk().contains("Ring Snapshot"));
    // -1 means not found: the snapshot is in the file but is kept out of this list.
    QCOMPARE(f.ui().cmbProfile->findText(QStringLiteral("Ring Snapshot")), -1);
    QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
    f.selectProfile(QStringLiteral("Work"));

    // Touch › Swipe Up gets Ctrl+C, chosen as a user does.
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QTest::mouseClick(f.actionUi().radioKeyboard, Qt::LeftButton);
    f.actionUi().cmbKeySequence1->setCurrentText(QStringLiteral("Ctrl"));
    f.actionUi().keySequence->setFocus();
    QTest::keyClick(f.actionUi().keySequence, Qt::Key_C);
    // The modifier and the letter come from two separate controls. The key field therefore holds
    // just "C", and saving joins it with "Ctrl".
    QCOMPARE(f.actionUi().keySequence->keySequence().toString(QKeySequence::PortableText), QStringLiteral("C"));
    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Changes Saved"));

    // The ring reports gesture 21; the host presses Control+C.
    f.input->clear();
    f.ring().sendGesture(21);
    QTRY_COMPARE(f.ui().labelLastGestureReceived->text(), QStringLiteral("Touch > Swipe Up"));
    // The gesture crosses the link and the events arrive through the event loop, so the test waits
    // for four of them before comparing. The keys must be released in the reverse order of being
    // pressed.
    QTRY_VERIFY(f.input->events().size() >= 4);
    QCOMPARE(f.input->events().mid(0, 4),
             QStringList({"press Control", "press 'C'", "release 'C'", "release Control"}));

    // Flash that profile from the dialog.
    bool flashed = false;
    f.window->views().runFlashDialog = [&](FlashDialog& d) {
        d.show();
        flashInDialog(d);
        // The outcome is carried out in a variable, since a failed check inside the callback would
        // not stop the test.
        flashed = d.form()->labelDynamic->text() == QLatin1String("Profile flashed successfully!");
        QTest::mouseClick(d.form()->btnAccept, Qt::LeftButton);
    };
    QTest::mouseClick(f.ui().btnFlash, Qt::LeftButton);
    QVERIFY(flashed);
    // The ring must hold exactly what compiling the saved profile gives, byte for byte.
    QCOMPARE(f.ring().storedImage(), jsonToBinaryProfile(*f.document().profile(QStringLiteral("Work"))));

    // Read it back in the ring view: "Ring Snapshot" holds the same records.
    QTest::mouseClick(f.ui().btnOnRing, Qt::LeftButton);
    QVERIFY(f.window->views().isRingView());
    QCoro::waitFor(f.window->views().handleBtnEdit());
    QCOMPARE(f.toastText(), QStringLiteral("Ring Snapshot profile updated successfully"));
    QCOMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("Ring Snapshot"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("Ring Snapshot"));
    // Both members are compared as text, so the trip through the binary image must restore the
    // same names, values and order of members.
    QCOMPARE(QString::fromStdString(f.onDisk()["Ring Snapshot"].dump()),
             QString::fromStdString(f.onDisk()["Work"].dump()));
    // Live mode now runs the snapshot: the same gesture, the same keys.
    f.input->clear();
    f.ring().sendGesture(21);
    QTRY_VERIFY(f.input->events().size() >= 4);
    // The source of the keys is now "Ring Snapshot", the selected key checked above. The two
    // presses are enough to show that its record ran.
    QCOMPARE(f.input->events().mid(0, 2), QStringList({"press Control", "press 'C'"}));
}

// Creates a full QApplication, which the widgets of these tests need.
QTEST_MAIN(TestOnRingViews)
#include "test_onringviews.moc"
