// Writes the README's screenshots of the settings window's General and
// Advanced pages, with the virtual ring connected:
//   settings_screenshots OUTPUT_DIR
// Run it on a display (Xvfb will do); it is not a test.

#include "pagesfixture.h"

#include "ui/windowchrome.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>

using namespace varek;
using namespace varek::testing;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: settings_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    registerEmbeddedFonts();

    ShellFixture f;
    f.registerRing();
    ShellFixture::settle(300);
    SettingsWindow& w = f.settings();
    w.show();
    f.registration().handleBluetoothStatus();

    w.form()->tabGeneral->click();
    ShellFixture::settle(300);
    bool ok = w.grab().save(out + QStringLiteral("/settings-general.png"));

    QSignalSpy refreshed(&w.advanced(), &AdvancedPage::refreshFinished);
    w.form()->tabMode->click();
    refreshed.wait(5000);
    ShellFixture::settle(300);
    ok = w.grab().save(out + QStringLiteral("/settings-advanced.png")) && ok;
    // The rest of the page: the gesture card and the buttons.
    QScrollBar* bar = w.advanced().form().scrollAreaMode->verticalScrollBar();
    bar->setValue(bar->maximum());
    ShellFixture::settle(200);
    ok = w.grab().save(out + QStringLiteral("/settings-advanced-2.png")) && ok;

    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    return ok ? 0 : 1;
}
