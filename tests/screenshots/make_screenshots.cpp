// Saves the README's pictures of the main window: the action editor showing
// a macro, and the flash dialog while a flash runs.  The real window on
// the virtual ring, with its own preferences and settings file in a
// temporary folder.
//
//   make_screenshots [OUTPUT_DIR]     (default: docs/screenshots)

#include "editor/editorfixture.h"

#include "onringui/flashdialog.h"
#include "transfer/transfer.h"
#include "ui_flashdialog.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

using namespace varek;
using namespace varek::testing;

namespace {

// The profiles on show. The Work profile's actionSwipeUp macro mixes several step types so that
// the editor has a varied list to display.
const char* PROFILES = R"j({
    "Work": {
        "actionSwipeUp": {"selected": "radioMacro", "macros": [
            {"type": "Key Input", "keySequence": "Ctrl+C"},
            {"type": "Delay", "delay": 200},
            {"type": "Snap Cursor - Top-Right Corner", "mouseAction": "Snap Cursor - Top-Right Corner", "x": 0, "y": 0},
            {"type": "Mouse Move", "mouseAction": "Mouse Move", "x": -120, "y": 40},
            {"type": "Key Input", "keySequence": "Ctrl+V"},
            {"type": "Media Controls", "action": "Play/Pause"}],
            "gestureAlias": "Copy and paste"},
        "actionSwipeDown": {"selected": "radioKeyboard", "keySequence": "Meta+D"},
        "actionTouchTap": {"selected": "radioMediaControls", "action": "Play/Pause"}
    },
    "Presentation": {}
})j";

// Logs the outcome and returns it, so that main() can turn a failed write into its exit code.
bool savePicture(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        qWarning("could not write %s", qPrintable(path));
        return false;
    }
    qInfo("wrote %s (%dx%d)", qPrintable(path), picture.width(), picture.height());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The environment is filled in before the application and the window exist, so that both start
    // with these values.
    qputenv("VAREK_SETTINGS_PASSPHRASE", "screenshot-passphrase-not-secret");
    qputenv("VAREK_SETTINGS_SALT", "screenshot-salt!!");
    // Keeps a platform chosen by the caller and otherwise renders without a display. Qt reads this
    // when the QApplication is constructed, so setting it later would have no effect.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    bool ok = true;
    {
        EditorFixture f;
        f.useDocument(parseJson(PROFILES));
        f.registerRing();
        // 0x78 is the keepalive opcode 120 and 0x57 is 87.
        f.ring().sendRaw(QByteArray::fromHex("78570003")); // battery 87 %
        ShellFixture::settle(50);
        QTest::mouseClick(f.ui().btnLocal, Qt::LeftButton);
        f.selectProfile(QStringLiteral("Work"));
        f.selectGesture(QStringLiteral("actionSwipeUp"));
        // Code 21 is actionSwipeUp, the gesture just selected in the editor.
        f.ring().sendGesture(21);
        ShellFixture::settle(50);
        f.window->menu().widgetMenu->raise();
        // savePicture() stands before the && so that it runs even after an earlier failure.
        ok = savePicture(f.window->grab(), out + QStringLiteral("/action-editor-macro.png")) && ok;

        // The flash dialog half-way through writing the profile.
        bool grabbed = false;
        // Replaces the window's way of running the dialog, so it must be set before btnFlash is
        // clicked below. The lambda starts the flash itself, waits for it and closes the dialog.
        f.window->views().runFlashDialog = [&](FlashDialog& d) {
            d.show();
            QObject::connect(&f.window->core().transfer, &ProfileTransfer::flashProgress, &d,
                             [&](int chunk, int chunks, int, int) {
                                 // Takes the first report at or past the middle and ignores later
                                 // ones: with 10 chunks, that is chunk 5. The chunk > 0 test
                                 // matters for a single chunk, where 1 / 2 is 0 and the picture
                                 // would show no progress.
                                 if (!grabbed && chunk >= chunks / 2 && chunk > 0) {
                                     grabbed = true;
                                     ok = savePicture(d.grab(), out + QStringLiteral("/flash-dialog.png")) && ok;
                                 }
                             });
            // Created before the click so that the finish signal can't be missed. The wait runs
            // the event loop, which lets the flash proceed, and gives up after 20 seconds.
            QSignalSpy finished(&d, &FlashDialog::flashFinished);
            QTest::mouseClick(d.form()->btnFlash, Qt::LeftButton);
            finished.wait(20000);
            d.accept();
        };
        QTest::mouseClick(f.ui().btnFlash, Qt::LeftButton);
        // A flash that never reached the middle leaves no picture, and that counts as a failure
        // too.
        ok = ok && grabbed;
    }
    return ok ? 0 : 1;
}
