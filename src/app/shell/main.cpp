// Varek Studio: the desktop companion of the Varek Ring.  Options:
// --background, --help, --version (see CommandLine).  VAREK_STUDIO_DEMO=1
// in the environment (set by `scripts/run --demo`) runs against the
// in-process virtual ring with its own preferences and settings file.

#include "actions/create_host_input.h"
#include "app/shell/background.h"
#include "app/shell/commandline.h"
#include "app/shell/demo.h"
#include "app/shell/instancechannel.h"
#include "app/shell/mainwindow.h"
#include "app/shell/singleinstance.h"
#include "app/shell/terminationsignals.h"
#include "app/tray/trayicon.h"
#include "store/resource_path.h"
#include "store/settings_crypto.h"
#include "ui/paintprobe.h"
#include "ui/windowchrome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QIcon>
#include <QTextStream>

#include <future>
#include <optional>

#include <qcoro/qcorotask.h>

namespace {

// Help and version on standard output (status 0), usage on standard error
// (status 2); nothing when the program should run.
std::optional<int> answerCommandLine(const varek::CommandLine& cmd) {
    using Outcome = varek::CommandLine::Outcome;
    if (cmd.outcome == Outcome::Help || cmd.outcome == Outcome::Version) {
        QTextStream(stdout) << (cmd.outcome == Outcome::Help ? varek::CommandLine::usage()
                                                             : varek::CommandLine::version());
        return 0;
    }
    if (cmd.outcome == Outcome::Usage) {
        QTextStream(stderr) << "varek-studio: unknown option '" << cmd.unknownOption << "'\n"
                            << varek::CommandLine::usage();
        return 2;
    }
    return std::nullopt;
}

// Connecting to the session and system buses waits on their daemons (and,
// where no session bus runs, on the attempt to start one).  Done on a worker
// while the window is built, the core's services find them connected.
std::future<void> connectDesktopBuses() {
    return std::async(std::launch::async, [] {
        (void)QDBusConnection::sessionBus().isConnected();
        (void)QDBusConnection::systemBus().isConnected();
    });
}

} // namespace

int main(int argc, char* argv[]) {
    if (const auto status = answerCommandLine(varek::CommandLine::earlyExit(argc, argv)))
        return *status;
    // The host input's display connection is made while Qt starts.
    std::future<std::unique_ptr<varek::HostInput>> hostInput = varek::startHostInput();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    varek::installPaintProbeFromEnvironment();
    const varek::CommandLine cmd = varek::CommandLine::parse(QApplication::arguments().mid(1));
    if (const auto status = answerCommandLine(cmd))
        return *status;

    const bool demo = varek::demoRequested();
    const QString instanceKey = demo ? QStringLiteral("VarekStudio-demo") : QStringLiteral("VarekStudio");
    varek::SingleInstance guard(instanceKey);
    if (!guard.acquire()) {
        // The running instance shows its window; this one ends as before.
        varek::InstanceChannel::requestShow(instanceKey);
        return -1;
    }

    // The bus connections, the fonts and the window icon are made ready on
    // workers while the core is built.
    const std::future<void> buses = connectDesktopBuses();
    varek::EarlyAssets assets;
    // The installed desktop entry's name: lets Wayland compositors and task
    // bars match the windows to the launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orbelune.VarekStudio"));

    varek::AppCoreOptions options;
    std::unique_ptr<varek::DemoSession> session;
    if (demo)
        session = std::make_unique<varek::DemoSession>(options);
    // With a settings file to read, its key is derived on a worker ahead of
    // the first load.  On a first run there is none: the key is only wanted
    // at the first save, so it is derived once the window is up rather than
    // beside the start.
    const bool settingsExist =
        QFileInfo::exists(options.settingsPath.isEmpty() ? varek::getSettingsPath() : options.settingsPath);
    if (settingsExist)
        varek::prewarmSettingsKey();

    options.host.input = hostInput.get();
    varek::AppCore core(std::move(options));
    assets.waitForFonts();
    varek::MainWindow window(core);
    // What the first frame need not wait for: the icon's seven sizes and
    // the copy of them the window manager is given; the sleep watcher's
    // calls to the system bus and logind, which answer when they can; and,
    // without a settings file, the key for the first save, which takes a
    // core for a while.
    const auto afterStart = [&assets, &core, settingsExist] {
        QApplication::setWindowIcon(assets.icon());
        core.sleepWatcher.start();
        if (!settingsExist)
            varek::prewarmSettingsKey();
    };
    if (cmd.background && window.background().tray()) {
        afterStart();
        window.background().startHidden();
    } else {
        if (cmd.background)
            QTextStream(stderr) << "WARNING: --background: the desktop has no tray; showing the window\n";
        window.show();
        varek::afterFirstPaint(&window, afterStart);
    }
    if (session)
        session->showPanel(&window);

    varek::InstanceChannel channel(instanceKey);
    QObject::connect(&channel, &varek::InstanceChannel::showRequested, &window.background(),
                     &varek::BackgroundMode::showWindows);
    if (!channel.listen())
        QTextStream(stderr) << "WARNING: a second start cannot reach this instance: "
                            << varek::InstanceChannel::socketPath(instanceKey) << "\n";

    varek::quitAfterFromEnvironment();
    varek::onTerminationRequest([&window] { window.handleExitApplication(); });
    return app.exec();
}
