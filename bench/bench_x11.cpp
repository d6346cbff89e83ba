// Host input on a real X server (run it under Xvfb): from a notification
// handed to the router to the moment its events have been written to the
// X server, for a Ctrl+C shortcut record (the settle pause excluded: the
// sleeper does nothing) and for a pointer report, through the app's router,
// action runner, mouse controller and X11 backend.  Beside each, a raw
// XTest program on its own connection sends the same events (keycodes
// looked up beforehand) and flushes once; for the shortcut also one that
// syncs after every event, as the backend used to.
//
// Each iteration times one run of each, in alternating order; median and
// p99 over all iterations (at least 1000) are reported as counters in
// microseconds, with the ratios of ours to the raw program's.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build-rel/bench/bench_x11
#include "bench_support.h"

#include "actions/host_actions.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/platform.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace varek;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ITERATIONS = 2000;

struct NoOpener final : DesktopOpener {
    bool openPath(const QString&) override { return false; }
};

// The link (never connected), the router, and the app's host actions on
// this display; label slots stand in for the window's.
struct AppRig {
    json profile = json::object();
    VirtualBleCentral central;
    RingLink link{central};
    NotificationRouter router{link, nullptr, nullptr};
    std::unique_ptr<HostActions> actions;
    long long labelUpdates = 0;
    long long pauses = 0;

    HostResult open() {
        LogCapture quiet; // the volume controller's note on missing mixer tools
        auto input = createPlatformHostInput();
        if (!input)
            return HostResult::failure(input.error());
        profile["actionSwipeUp"] = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}};
        HostActionsOptions options;
        options.input = std::move(input).value();
        options.opener = std::make_unique<NoOpener>();
        options.sleep = [this](int) { ++pauses; }; // the settle pause is not timed
        actions = std::make_unique<HostActions>([this]() -> const json* { return &profile; }, std::move(options));
        link.batTimer().stop();
        router.setGestureActionRunner(&actions->runner());
        router.setPointerReportHandler(&actions->mouse());
        auto count = [this](const QString&) { ++labelUpdates; };
        QObject::connect(&router, &NotificationRouter::lastGestureText, count);
        QObject::connect(&actions->mouse(), &MouseController::lastGestureText, count);
        return HostResult::success();
    }
};

// A plain XTest client on its own connection.
struct RawXTest {
    Display* dpy = nullptr;
    KeyCode control = 0;
    KeyCode c = 0;
    ~RawXTest() {
        if (dpy)
            XCloseDisplay(dpy);
    }
    bool open() {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return false;
        control = XKeysymToKeycode(dpy, XK_Control_L);
        c = XKeysymToKeycode(dpy, XK_c);
        return control && c;
    }
    void shortcut(bool syncEach) {
        const KeyCode seq[4] = {control, c, c, control};
        const Bool down[4] = {True, True, False, False};
        for (int i = 0; i < 4; ++i) {
            XTestFakeKeyEvent(dpy, seq[i], down[i], CurrentTime);
            if (syncEach)
                XSync(dpy, False);
        }
        if (!syncEach)
            XFlush(dpy);
    }
    void move(int dx, int dy) {
        XTestFakeRelativeMotionEvent(dpy, dx, dy, CurrentTime);
        XFlush(dpy);
    }
    // Waits until the server has handled everything sent so far.
    void settle() { XSync(dpy, False); }
};

// What a test window on another connection receives, as key names, until
// `count` key events arrived or half a second passed.
std::vector<std::string> keysSeen(Display* dpy, std::size_t count) {
    std::vector<std::string> seen;
    QElapsedTimer timer;
    timer.start();
    while (seen.size() < count && timer.elapsed() < 500) {
        while (XPending(dpy) && seen.size() < count) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MappingNotify)
                XRefreshKeyboardMapping(&ev.xmapping);
            if (ev.type == KeyPress || ev.type == KeyRelease)
                seen.push_back(std::string(ev.type == KeyPress ? "down " : "up ") +
                               XKeysymToString(XLookupKeysym(&ev.xkey, 0)));
        }
    }
    return seen;
}

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

template <typename F> double timed(F&& f) {
    const auto start = Clock::now();
    f();
    return microseconds(Clock::now() - start);
}

void report(benchmark::State& state, const char* name, const std::vector<double>& samples) {
    state.counters[std::string(name) + "_med_us"] = bench::percentile(samples, 0.5);
    state.counters[std::string(name) + "_p99_us"] = bench::percentile(samples, 0.99);
}

void ratios(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& raw) {
    state.counters["ratio_med"] = bench::percentile(ours, 0.5) / bench::percentile(raw, 0.5);
    state.counters["ratio_p99"] = bench::percentile(ours, 0.99) / bench::percentile(raw, 0.99);
}

} // namespace

// Gesture 21 with the record {"selected":"radioKeyboard","keySequence":"Ctrl+C"}.
static void BM_X11_ShortcutGesture(benchmark::State& state) {
    ScopedPlatform platform(QStringLiteral("Linux"));
    AppRig app;
    RawXTest raw;
    const HostResult opened = app.open();
    if (!opened || !raw.open()) {
        state.SkipWithError(("no X display with XTest (run under xvfb-run): " + opened.error()).c_str());
        return;
    }
    const QByteArray gesture(1, char(GESTURE_TOUCH_SWIPE_UP));

    // First check that the shortcut arrives as Ctrl+C and nothing fails.
    {
        Display* watch = XOpenDisplay(nullptr);
        Window win = XCreateSimpleWindow(watch, DefaultRootWindow(watch), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(watch, win, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(watch, win);
        for (XEvent ev; XNextEvent(watch, &ev), ev.type != MapNotify;) {
        }
        XSetInputFocus(watch, win, RevertToPointerRoot, CurrentTime);
        XSync(watch, False);
        LogCapture log;
        app.router.notificationHandler(gesture);
        const std::vector<std::string> seen = keysSeen(watch, 4);
        XDestroyWindow(watch, win);
        XCloseDisplay(watch);
        const std::vector<std::string> expected{"down Control_L", "down c", "up c", "up Control_L"};
        for (const QString& line : log.lines())
            if (line.contains(QLatin1String("Error")) || line.startsWith(QLatin1String("ERROR"))) {
                state.SkipWithError(line.toStdString().c_str());
                return;
            }
        if (seen != expected || app.pauses != 1) {
            state.SkipWithError("the gesture did not type Ctrl+C (or made no settle pause)");
            return;
        }
    }

    bench::QuietLog quiet;
    std::vector<double> ours, flushOnce, syncEach;
    ours.reserve(ITERATIONS);
    for (int i = 0; i < 100; ++i) { // warm up
        app.router.notificationHandler(gesture);
        raw.shortcut(false);
    }
    raw.settle();
    int i = 0;
    for (auto _ : state) {
        double o = 0, f = 0;
        if (i % 2 == 0) {
            o = timed([&] { app.router.notificationHandler(gesture); });
            f = timed([&] { raw.shortcut(false); });
        } else {
            f = timed([&] { raw.shortcut(false); });
            o = timed([&] { app.router.notificationHandler(gesture); });
        }
        const double s = timed([&] { raw.shortcut(true); });
        raw.settle(); // untimed: the server catches up before the next round
        ours.push_back(o);
        flushOnce.push_back(f);
        syncEach.push_back(s);
        state.SetIterationTime(o / 1e6);
        ++i;
    }
    if (quiet.lines() != state.iterations() + 100) { // one "RECEIVED OPCODE" line a gesture
        state.SkipWithError(("unexpected output: " + quiet.first()).c_str());
        return;
    }
    report(state, "ours", ours);
    report(state, "raw_flush", flushOnce);
    report(state, "raw_sync_each", syncEach);
    ratios(state, ours, flushOnce);
}
BENCHMARK(BM_X11_ShortcutGesture)->Iterations(ITERATIONS)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Pointer report 3 (move), alternately (+5, -3) and (-5, +3).
static void BM_X11_PointerReport(benchmark::State& state) {
    ScopedPlatform platform(QStringLiteral("Linux"));
    AppRig app;
    RawXTest raw;
    const HostResult opened = app.open();
    if (!opened || !raw.open()) {
        state.SkipWithError(("no X display with XTest (run under xvfb-run): " + opened.error()).c_str());
        return;
    }
    const QByteArray reports[2] = {bench::bytes({3, 0, 5, 0xFD, 0, 0}), bench::bytes({3, 0, 0xFB, 3, 0, 0})};
    const int dx[2] = {5, -5}, dy[2] = {-3, 3};

    // First check that a report moves the pointer.
    {
        LogCapture log;
        XWarpPointer(raw.dpy, None, DefaultRootWindow(raw.dpy), 0, 0, 0, 0, 400, 300);
        XSync(raw.dpy, False);
        app.router.notificationHandler(reports[0]);
        QElapsedTimer timer;
        timer.start();
        int x = 0, y = 0;
        while (timer.elapsed() < 500) {
            Window root = 0, child = 0;
            int wx = 0, wy = 0;
            unsigned int mask = 0;
            XQueryPointer(raw.dpy, DefaultRootWindow(raw.dpy), &root, &child, &x, &y, &wx, &wy, &mask);
            if (x == 405 && y == 297)
                break;
        }
        if (x != 405 || y != 297) {
            state.SkipWithError("the pointer report did not move the pointer by (5, -3)");
            return;
        }
        app.router.notificationHandler(reports[1]);
    }

    bench::QuietLog quiet;
    std::vector<double> ours, flushOnce;
    ours.reserve(ITERATIONS);
    for (int i = 0; i < 100; ++i) {
        app.router.notificationHandler(reports[i % 2]);
        raw.move(dx[i % 2], dy[i % 2]);
    }
    raw.settle();
    const long long labelsBefore = app.labelUpdates;
    int i = 0;
    for (auto _ : state) {
        const int k = i % 2;
        double o = 0, f = 0;
        if ((i / 2) % 2 == 0) {
            o = timed([&] { app.router.notificationHandler(reports[k]); });
            f = timed([&] { raw.move(dx[k], dy[k]); });
        } else {
            f = timed([&] { raw.move(dx[k], dy[k]); });
            o = timed([&] { app.router.notificationHandler(reports[k]); });
        }
        raw.settle();
        ours.push_back(o);
        flushOnce.push_back(f);
        state.SetIterationTime(o / 1e6);
        ++i;
    }
    // One "RECEIVED OPCODE" line and one label text a report.
    if (quiet.lines() != state.iterations() + 100 || app.labelUpdates - labelsBefore != state.iterations()) {
        state.SkipWithError(("a report failed or set no label: " + quiet.first()).c_str());
        return;
    }
    report(state, "ours", ours);
    report(state, "raw_flush", flushOnce);
    ratios(state, ours, flushOnce);
}
BENCHMARK(BM_X11_PointerReport)->Iterations(ITERATIONS)->UseManualTime()->Unit(benchmark::kMicrosecond);
