// Varek Studio: the desktop companion of the Varek Ring.  No command-line
// options are read.  VAREK_STUDIO_DEMO=1 in the environment (set by
// `scripts/run --demo`) runs against the in-process virtual ring with its
// own preferences and settings file.

#include "app/shell/demo.h"
#include "app/shell/mainwindow.h"
#include "app/shell/singleinstance.h"
#include "app/shell/terminationsignals.h"
#include "ui/windowchrome.h"
#include "store/settings_crypto.h"

#include <QApplication>
#include <QIcon>

#include <qcoro/qcorotask.h>

int main(int argc, char* argv[]) {
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);

    const bool demo = varek::demo_requested();
    varek::SingleInstance guard(demo ? QStringLiteral("VarekStudio-demo") : QStringLiteral("VarekStudio"));
    if (!guard.acquire())
        return -1;

    varek::prewarm_settings_key();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/app.png")));
    // The installed desktop entry's name: lets Wayland compositors and task
    // bars match the windows to the launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orbelune.VarekStudio"));
    varek::register_embedded_fonts();

    varek::AppCoreOptions options;
    std::unique_ptr<varek::DemoSession> session;
    if (demo)
        session = std::make_unique<varek::DemoSession>(options);

    varek::MainWindow window(std::move(options));
    window.show();
    if (session)
        session->showPanel(&window);
    varek::quit_after_from_environment();
    varek::on_termination_request([&window] { window.handleExitApplication(); });
    return app.exec();
}
