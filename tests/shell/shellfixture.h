#pragma once
// The real main window on the offscreen platform, against the in-process
// virtual ring, with a recording host input, short time values and its
// preferences and settings file in a temporary folder.

#include "actions/recording/recording_host_input.h"
#include "app/shell/mainwindow.h"
#include "editor/actioneditor.h"
#include "editor/macroeditor.h"
#include "link/linkfixture.h"
#include "link/virtualcentral.h"
#include "settingsui/aboutpage.h"
#include "settingsui/advancedpage.h"
#include "settingsui/appspage.h"
#include "settingsui/generalpage.h"
#include "settingsui/profilelistpage.h"
#include "settingsui/registrationpage.h"
#include "settingsui/settingswindow.h"
#include "store/preferences.h"
#include "ui/toast.h"
#include "ui_aboutpage.h"
#include "ui_actioneditor.h"
#include "ui_advancedpage.h"
#include "ui_appspage.h"
#include "ui_generalpage.h"
#include "ui_macroeditor.h"
#include "ui_mainwindow.h"
#include "ui_profilelistpage.h"
#include "ui_registrationpage.h"
#include "ui_settingswindow.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace varek::testing {

// Preferences and the settings file of one test in a temporary folder.
struct IsolatedStore {
    QTemporaryDir dir;
    IsolatedStore() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        prefs::clearRegisteredDevice();
        // Nothing connects by itself unless a test turns it on.
        prefs::setValue(QStringLiteral("AutoReconnect"), false);
    }
    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.json")); }
};

// The core's options on a virtual ring with a recording host input; both
// pointers stay valid as long as the core that takes the options.
inline AppCoreOptions virtualRingOptions(VirtualBleCentral** central, RecordingHostInput** input) {
    AppCoreOptions options;
    auto c = std::make_unique<VirtualBleCentral>();
    *central = c.get();
    options.central = std::move(c);
    auto in = std::make_unique<RecordingHostInput>();
    *input = in.get();
    options.host.virtualKeys = in.get();
    options.host.input = std::move(in);
    options.host.sleep = [](int) {};
    return options;
}

struct ShellFixture {
    IsolatedStore store;
    VirtualBleCentral* central = nullptr; // owned by the window's core
    RecordingHostInput* input = nullptr;  // owned by the window's core
    FixedFocusTracker* focus = nullptr;   // owned by the window's core; the test sets the focus
    std::unique_ptr<AppCore> core;        // built before the window, gone after it
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<UnroutedNotifications> unrouted;

    // `beforeWindow` runs after the preferences are isolated and before the
    // window is built (to register a ring, say).
    explicit ShellFixture(const std::function<void()>& beforeWindow = {}) {
        if (beforeWindow)
            beforeWindow();
        AppCoreOptions options = virtualRingOptions(&central, &input);
        options.settingsPath = store.settingsPath();
        auto tracker = std::make_unique<FixedFocusTracker>();
        focus = tracker.get();
        options.focus = std::move(tracker);
        core = std::make_unique<AppCore>(std::move(options));
        window = std::make_unique<MainWindow>(*core);
        window->core().link.setTimings(fastTimings());
        TransferTimings& t = window->core().transfer.timings();
        t.postWrite = t.chunkPause = 0.0;
        t.timeout = t.commitTimeout = 1.0;
        unrouted = std::make_unique<UnroutedNotifications>(ring(), window->core().router);
    }

    VirtualRingFirmware& ring() { return *central->ring(); }
    Ui::MainWindow& ui() { return *window->form(); }
    // The settings window and its pages, each built on first use.
    SettingsWindow& settings() { return window->settings(); }
    Ui::SettingsWindow& sui() { return *settings().form(); }
    Ui::AboutPage& aboutUi() { return settings().about().form(); }
    Ui::GeneralPage& generalUi() { return settings().general().form(); }
    Ui::AdvancedPage& advancedUi() { return settings().advanced().form(); }
    Ui::ProfileListPage& profilesUi() { return settings().profiles().form(); }
    Ui::AppsPage& appsUi() { return settings().apps().form(); }
    Ui::RegistrationPage& deviceUi() { return settings().registration().form(); }
    RegistrationPage& registration() { return settings().registration(); }
    // The editor's controls (built now when no gesture was chosen yet).
    Ui::ActionEditorPane& actionUi() { return window->editor().controls(); }
    Ui::MacroEditorPane& macroUi() {
        window->editor().controls();
        return window->macros().controls();
    }

    // Registers the first ring through the page, as a user would.
    void registerRing() {
        QCoro::waitFor(registration().handleFindDevice());
        QCoro::waitFor(registration().handleAddDevice());
    }

    // Waits until the router has handled every notification the ring sent.
    [[nodiscard]] bool allRouted() { return unrouted->allRouted(); }

    // Only for the screenshot tools, whose pictures wait for painting; tests
    // wait for conditions.
    static void settle(int ms = 30) { QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(ms))); }
};

} // namespace varek::testing
