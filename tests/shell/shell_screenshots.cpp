// Writes the README's pictures of the main window and the settings window in
// a known state: the virtual ring registered and connected, a battery and a
// gesture reported.  Not a test; run by scripts/screenshots.
//
//   shell_screenshots OUTPUT_DIR

#include "shellfixture.h"

#include "ui/windowchrome.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

using namespace varek;
using namespace varek::testing;

namespace {

bool save(QWidget* w, const QString& path) {
    QApplication::processEvents();
    const bool ok = w->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_screenshots OUTPUT_DIR\n");
        return 2;
    }
    registerEmbeddedFonts();
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    ShellFixture f;
    f.window->show();
    f.registerRing();
    f.ring().sendRaw(QByteArray::fromHex("78570002"));
    f.ring().sendGesture(21);
    ShellFixture::settle(100);
    f.settings().registration().handleBluetoothStatus();

    bool ok = save(f.window.get(), out + QStringLiteral("/main-window.png"));
    f.settings().show();
    f.sui().tabRemove->click();
    f.settings().registration().handleBluetoothStatus();
    ok = save(&f.settings(), out + QStringLiteral("/settings-device-management.png")) && ok;
    f.settings().hide();
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    return ok ? 0 : 1;
}
