// The notification path: one notification of the command characteristic
// through the router, as the link hands it over, with the main window's
// label slots connected.  Host actions run against the recording host input
// (nothing reaches this machine's keyboard or mouse) or against runners
// that do nothing.
#include "bench_support.h"

#include "actions/host_actions.h"
#include "actions/recording/recording_host_input.h"
#include "focus/appoverride.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/gestures.h"
#include "protocol/platform.h"
#include "store/preferences.h"
#include "store/settings_document.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

struct NoopRunner final : GestureActionRunner {
    long long runs = 0;
    Result<void> runGesture(const QString&) override {
        ++runs;
        return Result<void>::success();
    }
};

struct NoopPointer final : PointerReportHandler {
    long long reports = 0;
    Result<void> handlePointerReport(const QByteArray&) override {
        ++reports;
        return Result<void>::success();
    }
};

// A fake desktop opener (no profile record of these benchmarks opens a path,
// but nothing may be started by accident).
struct NoOpener final : DesktopOpener {
    bool openPath(const QString&) override { return false; }
};

// The link (never connected), the router and counters standing in for the
// main window's labels.
struct RouterRig {
    VirtualBleCentral central;
    RingLink link{central};
    NotificationRouter router{link, nullptr, nullptr};
    long long labelUpdates = 0;

    RouterRig() {
        link.batTimer().stop();
        QObject::connect(&router, &NotificationRouter::batteryText, [this](const QString&) { ++labelUpdates; });
        QObject::connect(&router, &NotificationRouter::currentModeText, [this](const QString&) { ++labelUpdates; });
        QObject::connect(&router, &NotificationRouter::lastGestureText, [this](const QString&) { ++labelUpdates; });
    }
};

// The host actions of the app with the recording host input; waits are
// written down instead of slept.
struct HostRig {
    SettingsDocument document{QStringLiteral("/nonexistent/settings.json")};
    RecordingHostInput* input = nullptr;
    std::unique_ptr<HostActions> actions;

    explicit HostRig(json profile) {
        document.json()["Default"] = std::move(profile);
        auto recording = std::make_unique<RecordingHostInput>();
        input = recording.get();
        HostActionsOptions options;
        options.sleep = input->sleeper();
        options.opener = std::make_unique<NoOpener>();
        options.virtualKeys = input;
        options.input = std::move(recording);
        actions = std::make_unique<HostActions>([this]() -> const json* { return &document.json()["Default"]; },
                                                std::move(options));
        input->clear();
    }
};

std::vector<uint8_t> allGestureCodes() {
    std::vector<uint8_t> codes;
    for (auto it = gestureMap().cbegin(); it != gestureMap().cend(); ++it)
        codes.push_back(it.key());
    std::sort(codes.begin(), codes.end());
    return codes;
}

} // namespace

// Every gesture code in turn; the runner does nothing.
static void BM_RouterGesture_NoopRunner(benchmark::State& state) {
    bench::QuietLog quiet;
    RouterRig rig;
    NoopRunner runner;
    rig.router.setGestureActionRunner(&runner);
    std::vector<QByteArray> notes;
    for (uint8_t code : allGestureCodes())
        notes.push_back(QByteArray(1, char(code)));
    std::size_t i = 0;
    for (auto _ : state) {
        rig.router.notificationHandler(notes[i]);
        i = (i + 1) % notes.size();
    }
    if (runner.runs != state.iterations())
        state.SkipWithError("not every notification reached the runner");
    state.counters["label_updates"] = benchmark::Counter(double(rig.labelUpdates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RouterGesture_NoopRunner);

// A shortcut, a mouse click and a six-step macro, run by the app's action
// runner on the recording host input.  With `appOverride`, an application
// is in focus whose member holds the shortcut (the same one) and nothing
// else: one record from the member, two from the profile.
static void routerGestureActionRunner(benchmark::State& state, bool appOverride) {
    ScopedPlatform platform(QStringLiteral("Linux"));
    bench::QuietLog quiet;
    json profile = json::object();
    profile["actionSwipeUp"] = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+Shift+T"}};
    profile["actionSwipeDown"] = {{"selected", "radioMouse"}, {"mouseAction", "Mouse Left Click"}, {"x", 0}, {"y", 0}};
    profile["actionSwipeRight"] = {{"selected", "radioMacro"},
                                   {"macros",
                                    {{{"type", "Key Input"}, {"keySequence", "Ctrl+C"}},
                                     {{"type", "Delay"}, {"delay", 100}},
                                     {{"type", "Mouse Move"}, {"x", 12}, {"y", -7}},
                                     {{"type", "Mouse Left Click"}},
                                     {{"type", "Snap Cursor - Left Edge"}},
                                     {{"type", "Key Input"}, {"keySequence", "Ctrl+V"}}}}};
    HostRig host(profile);
    QTemporaryDir preferences;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, preferences.path());
    prefs::setApps({QStringLiteral("/usr/bin/slides")});
    FixedFocusTracker focus;
    AppOverride apps(host.document, &focus);
    if (appOverride) {
        host.document.json()["slides"] = {{"actionSwipeUp", profile["actionSwipeUp"]}};
        focus.set(FocusedApp{{QStringLiteral("slides")}, 1});
        host.actions->runner().setOverride([&apps] { return apps.member(); });
        if (apps.activeApp().isEmpty()) {
            state.SkipWithError("the override is not in effect");
            return;
        }
    }
    RouterRig rig;
    rig.router.setGestureActionRunner(&host.actions->runner());
    const std::vector<QByteArray> notes{QByteArray(1, char(GESTURE_TOUCH_SWIPE_UP)),
                                        QByteArray(1, char(GESTURE_TOUCH_SWIPE_DOWN)),
                                        QByteArray(1, char(GESTURE_TOUCH_SWIPE_RIGHT))};
    for (const QByteArray& n : notes) {
        const auto key = gestureKeyForCode(uint8_t(n.at(0)));
        if (!key || !profile.contains(key->toStdString())) {
            state.SkipWithError("a benchmark gesture code has no record in the profile");
            return;
        }
    }
    // One pass outside the loop: every action must succeed and send input
    // (one "RECEIVED OPCODE" line each, no error line).
    quiet.reset();
    for (const QByteArray& n : notes)
        rig.router.notificationHandler(n);
    if (quiet.lines() != qsizetype(notes.size()) || host.input->events().isEmpty()) {
        quiet.reset();
        for (const QByteArray& n : notes)
            rig.router.notificationHandler(n);
        state.SkipWithError(("an action failed or sent nothing; lines " + std::to_string(quiet.lines())).c_str());
        return;
    }
    const long long eventsPerPass = host.input->events().size();
    host.input->clear();
    std::size_t i = 0;
    for (auto _ : state) {
        rig.router.notificationHandler(notes[i]);
        i = (i + 1) % notes.size();
        if (i == 0)
            host.input->clear();
    }
    state.counters["host_events_per_3"] = double(eventsPerPass);
}

static void BM_RouterGesture_ActionRunner(benchmark::State& state) {
    routerGestureActionRunner(state, false);
}
BENCHMARK(BM_RouterGesture_ActionRunner);

static void BM_RouterGesture_ActionRunner_AppOverride(benchmark::State& state) {
    routerGestureActionRunner(state, true);
}
BENCHMARK(BM_RouterGesture_ActionRunner_AppOverride);

// The keepalive status: battery and mode labels.
static void BM_RouterKeepalive(benchmark::State& state) {
    bench::QuietLog quiet;
    RouterRig rig;
    const QByteArray note = bench::bytes({120, 87, 0, 2});
    for (auto _ : state)
        rig.router.notificationHandler(note);
    if (rig.labelUpdates != 2 * state.iterations())
        state.SkipWithError("the keepalive did not update both labels");
}
BENCHMARK(BM_RouterKeepalive);

// Pointer reports (move, scroll, pan, press, release) to a handler that
// does nothing.
static void BM_RouterPointer_Noop(benchmark::State& state) {
    bench::QuietLog quiet;
    RouterRig rig;
    NoopPointer pointer;
    rig.router.setPointerReportHandler(&pointer);
    const std::vector<QByteArray> notes{bench::bytes({3, 0, 5, 0xFD, 0, 0}), bench::bytes({4, 0, 0, 0, 0xFF, 0}),
                                        bench::bytes({5, 0, 0, 0, 0, 2}), bench::bytes({1, 1, 0, 0, 0, 0}),
                                        bench::bytes({2, 0, 0, 0, 0, 0})};
    std::size_t i = 0;
    for (auto _ : state) {
        rig.router.notificationHandler(notes[i]);
        i = (i + 1) % notes.size();
    }
    if (pointer.reports != state.iterations())
        state.SkipWithError("not every report reached the handler");
}
BENCHMARK(BM_RouterPointer_Noop);

// The same reports replayed by the app's mouse controller on the recording
// host input.
static void BM_RouterPointer_Mouse(benchmark::State& state) {
    ScopedPlatform platform(QStringLiteral("Linux"));
    bench::QuietLog quiet;
    HostRig host(json::object());
    RouterRig rig;
    rig.router.setPointerReportHandler(&host.actions->mouse());
    const std::vector<QByteArray> notes{bench::bytes({3, 0, 5, 0xFD, 0, 0}), bench::bytes({4, 0, 0, 0, 0xFF, 0}),
                                        bench::bytes({5, 0, 0, 0, 0, 2}), bench::bytes({1, 1, 0, 0, 0, 0}),
                                        bench::bytes({2, 0, 0, 0, 0, 0})};
    for (const QByteArray& n : notes)
        rig.router.notificationHandler(n);
    if (host.input->events().isEmpty()) {
        state.SkipWithError("the reports sent no input");
        return;
    }
    host.input->clear();
    std::size_t i = 0;
    for (auto _ : state) {
        rig.router.notificationHandler(notes[i]);
        i = (i + 1) % notes.size();
        if (i == 0)
            host.input->clear();
    }
}
BENCHMARK(BM_RouterPointer_Mouse);
