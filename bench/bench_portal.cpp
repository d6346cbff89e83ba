// Host input through the desktop portal (Wayland): from a notification
// handed to the router to the moment the fake portal, in a thread of its
// own on its own bus connection, has received the last event: the final
// NotifyKeyboardKeysym (Control released) of a Ctrl+C shortcut record, and
// the NotifyPointerMotion of a pointer move report.  The session is opened
// before timing; the settle pause is not timed (the sleeper does nothing).
// Median and p99 over 2000 runs, in microseconds, as counters.
//
//   dbus-run-session -- build-rel/bench/bench_portal
#include "bench_support.h"

#include "actions/host_actions.h"
#include "actions/portal/portal_host_input.h"
#include "fakeportal.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/platform.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using namespace varek;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ITERATIONS = 2000;

// The fake portal on its own connection in its own thread; it notes when
// the events the benchmark waits for arrive.
struct PortalThread {
    QThread thread;
    fakeportal::FakePortal* portal = nullptr;
    std::atomic<long long> controlUps{0}, motions{0};
    std::atomic<Clock::rep> lastAt{0};
    bool ok = false;

    bool start() {
        thread.start();
        auto* context = new QObject;
        context->moveToThread(&thread);
        QMetaObject::invokeMethod(
            context,
            [this, context] {
                QDBusConnection bus =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-portal"));
                portal = new fakeportal::FakePortal(bus);
                portal->setObserver([this](const QString& line) {
                    if (line == QLatin1String("NotifyKeyboardKeysym 65507 0")) {
                        lastAt = Clock::now().time_since_epoch().count();
                        ++controlUps;
                    } else if (line.startsWith(QLatin1String("NotifyPointerMotion"))) {
                        lastAt = Clock::now().time_since_epoch().count();
                        ++motions;
                    }
                });
                QString error;
                ok = bus.isConnected() && portal->publish(true, &error);
                delete context;
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    ~PortalThread() {
        if (portal)
            QMetaObject::invokeMethod(
                portal, [this] { delete portal; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    // Waits (spinning) until `counter` passes `before`; the arrival time.
    std::optional<Clock::time_point> waitPast(std::atomic<long long>& counter, long long before) {
        const auto limit = Clock::now() + std::chrono::seconds(1);
        while (counter.load() <= before)
            if (Clock::now() > limit)
                return std::nullopt;
        return Clock::time_point(Clock::duration(lastAt.load()));
    }
};

// The link (never connected), the router and the app's host actions on the
// portal input.
struct AppRig {
    json profile = json::object();
    VirtualBleCentral central;
    RingLink link{central};
    NotificationRouter router{link, nullptr, nullptr};
    std::unique_ptr<HostActions> actions;

    AppRig() {
        bench::QuietLog quiet;
        profile["actionSwipeUp"] = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}};
        HostActionsOptions options;
        options.input = std::make_unique<PortalHostInput>(QDBusConnection::sessionBus(),
                                                          PortalTokenStore{[] { return QString(); }, {}});
        options.sleep = [](int) {};
        actions = std::make_unique<HostActions>([this]() -> const json* { return &profile; }, std::move(options));
        link.batTimer().stop();
        router.setGestureActionRunner(&actions->runner());
        router.setPointerReportHandler(&actions->mouse());
    }
};

// Times `kick` until the portal has received what `counter` counts.
template <typename Kick>
void run(benchmark::State& state, PortalThread& fake, std::atomic<long long>& counter, Kick kick) {
    bench::QuietLog quiet;
    for (int i = 0; i < 100; ++i) { // warm up; the first one opens the session
        const long long before = counter.load();
        kick(i);
        if (!fake.waitPast(counter, before)) {
            state.SkipWithError(("the fake portal received nothing: " + quiet.first()).c_str());
            return;
        }
    }
    std::vector<double> samples;
    samples.reserve(ITERATIONS);
    int i = 0;
    for (auto _ : state) {
        const long long before = counter.load();
        const auto start = Clock::now();
        kick(i++);
        const auto arrived = fake.waitPast(counter, before);
        if (!arrived) {
            state.SkipWithError("an event did not reach the fake portal");
            return;
        }
        const double us = std::chrono::duration<double, std::micro>(*arrived - start).count();
        samples.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["med_us"] = bench::percentile(samples, 0.5);
    state.counters["p99_us"] = bench::percentile(samples, 0.99);
}

// The fake portal and the app's rig; the benchmark is skipped without a bus.
template <typename Body> void withPortal(benchmark::State& state, Body body) {
    ScopedPlatform platform(QStringLiteral("Linux"));
    PortalThread fake;
    if (!fake.start()) {
        state.SkipWithError("no session bus (run under dbus-run-session)");
        return;
    }
    AppRig app;
    body(fake, app);
}

} // namespace

static void BM_Portal_ShortcutGesture(benchmark::State& state) {
    withPortal(state, [&](PortalThread& fake, AppRig& app) {
        const QByteArray gesture(1, char(GESTURE_TOUCH_SWIPE_UP));
        run(state, fake, fake.controlUps, [&](int) { app.router.notificationHandler(gesture); });
    });
}
BENCHMARK(BM_Portal_ShortcutGesture)->Iterations(ITERATIONS)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Pointer report 3 (move), alternately (+5, -3) and (-5, +3).
static void BM_Portal_PointerReport(benchmark::State& state) {
    withPortal(state, [&](PortalThread& fake, AppRig& app) {
        const QByteArray reports[2] = {bench::bytes({3, 0, 5, 0xFD, 0, 0}), bench::bytes({3, 0, 0xFB, 3, 0, 0})};
        run(state, fake, fake.motions, [&](int i) { app.router.notificationHandler(reports[i % 2]); });
    });
}
BENCHMARK(BM_Portal_PointerReport)->Iterations(ITERATIONS)->UseManualTime()->Unit(benchmark::kMicrosecond);
