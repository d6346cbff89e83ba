// Start-up benchmark: time from exec to the first window mapped on the X
// server, resident memory after an idle spell (in total and by kind of
// mapping), and CPU used while idle, for the app and for a bare Qt Widgets
// floor program, run alternately; then, in runs of the app of their own,
// the first opening of the settings window and of the action editor, driven
// by XTest clicks.
//
//   bench_startup [--runs N] [--idle SECONDS] APP FLOOR
//
// Needs DISPLAY (an Xvfb started with -noreset) with the XTest extension.
// Each run gets a fresh HOME and XDG folders under a temporary directory, so
// nothing of the user's is read or written, and fixed settings-key
// variables, so no key file is generated.
//
// The opening runs find the buttons by object name through the app's
// VAREK_PAINT_PROBE, which also reports when a listed widget first paints:
// settings window: click on btnSettings → the new top-level window mapped,
// and → SettingsWindow painted; gesture menu: click on btnTouch → its Swipe
// Up button painted; editor: click on btnTouch, then on the
// Swipe Up button of the menu (actionSwipeUp) → the editor pane (wdgBoard)
// painted.  Each click comes a while after the window settled, as a user's
// would.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory by kind of mapping, from /proc/PID/smaps.
enum MapClass { Heap, Anon, Program, QtLibs, QtPlugins, OtherLibs, Fonts, SharedMem, Stack, OtherFiles, ClassCount };
constexpr std::array<const char*, ClassCount> CLASS_NAMES = {
    "heap (brk)", "anonymous mmap",      "program", "Qt libraries", "Qt plugins", "other libraries",
    "font files", "shared memory (X11)", "stack",   "other files"};

struct Sample {
    double startMs = 0;
    double rssMiB = 0;
    double idleCpuPercent = 0;
    std::array<double, ClassCount> classMiB{};
};

struct OpenSample {
    double settingsMappedMs = 0;
    double settingsPaintedMs = 0;
    double editorPaintedMs = 0;
    double menuPaintedMs = 0;
};

long rssKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

MapClass classify(const std::string& path, const std::string& exe) {
    if (path.empty())
        return Anon;
    if (path == "[heap]")
        return Heap;
    if (path == "[stack]")
        return Stack;
    if (path == exe)
        return Program;
    if (path.find("/SYSV") == 0 || path.find("/dev/shm/") == 0 || path.find("/memfd:") == 0 || path.find("memfd:") == 0)
        return SharedMem;
    if (path.find("/qt6/plugins/") != std::string::npos || path.find("/plugins/") != std::string::npos)
        return QtPlugins;
    if (path.find("/libQt6") != std::string::npos)
        return QtLibs;
    if (path.find(".so") != std::string::npos)
        return OtherLibs;
    if (ends_with(path, ".ttf") || ends_with(path, ".otf") || ends_with(path, ".pfb") || ends_with(path, ".pcf.gz") ||
        path.find("fontconfig") != std::string::npos)
        return Fonts;
    return OtherFiles;
}

// Rss of each class in MiB.
std::array<double, ClassCount> smapsByClass(pid_t pid) {
    std::array<double, ClassCount> out{};
    char exeBuf[4096] = {};
    const std::string proc = "/proc/" + std::to_string(pid);
    const ssize_t n = readlink((proc + "/exe").c_str(), exeBuf, sizeof exeBuf - 1);
    const std::string exe = n > 0 ? std::string(exeBuf, static_cast<size_t>(n)) : std::string();
    std::ifstream in(proc + "/smaps");
    std::string line;
    MapClass current = OtherFiles;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        // A mapping's header: "start-end perms offset dev inode [path]".
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode;
            fields >> range >> perms >> offset >> dev >> inode;
            std::string path;
            std::getline(fields >> std::ws, path);
            if (ends_with(path, " (deleted)"))
                path.resize(path.size() - 10);
            current = classify(path, exe);
        } else if (line.rfind("Rss:", 0) == 0) {
            out[current] += std::strtol(line.c_str() + 4, nullptr, 10) / 1024.0;
        }
    }
    return out;
}

// utime + stime in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// A started program; its standard output is a pipe when `probe` was given.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string buffer;
};

bool freshHome(const std::string& home) {
    const std::string cmd = "rm -rf '" + home + "' && mkdir -p '" + home + "'";
    return std::system(cmd.c_str()) == 0;
}

Child launch(const std::string& program, const std::string& home, const char* probe) {
    Child child;
    int fds[2] = {-1, -1};
    if (probe && pipe(fds) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("VAREK_SETTINGS_PASSPHRASE", "startup-benchmark-passphrase", 1);
        setenv("VAREK_SETTINGS_SALT", "startup-bench-salt", 1);
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("VAREK_PAINT_PROBE");
        if (probe) {
            setenv("VAREK_PAINT_PROBE", probe, 1);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        } else {
            freopen("/dev/null", "w", stdout);
        }
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (probe) {
        close(fds[1]);
        child.out = fds[0];
        fcntl(child.out, F_SETFL, fcntl(child.out, F_GETFL) | O_NONBLOCK);
    }
    return child;
}

void stop(Child& child) {
    if (child.pid <= 0)
        return;
    kill(child.pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(child.pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(child.pid, &status, WNOHANG) == 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    if (child.out >= 0)
        close(child.out);
    child = Child();
}

// Waits for the next MapNotify of a top-level window (the root's
// SubstructureNotify).  The time it was seen, or nothing after `timeout`.
std::optional<Clock::time_point> waitMap(Display* dpy, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify)
                return Clock::now();
        }
        usleep(200);
    }
    return std::nullopt;
}

// One probe line of the app: "painted NAME NS X Y".
struct Painted {
    long long ns = 0;
    int x = 0;
    int y = 0;
};

std::optional<Painted> waitPainted(Child& child, const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string prefix = "painted " + name + " ";
    for (;;) {
        size_t eol;
        while ((eol = child.buffer.find('\n')) != std::string::npos) {
            const std::string line = child.buffer.substr(0, eol);
            child.buffer.erase(0, eol + 1);
            if (line.rfind(prefix, 0) == 0) {
                Painted p;
                std::istringstream rest(line.substr(prefix.size()));
                if (rest >> p.ns >> p.x >> p.y)
                    return p;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd pfd{child.out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[4096];
        const ssize_t got = read(child.out, buf, sizeof buf);
        if (got == 0)
            return std::nullopt; // the program ended
        if (got > 0)
            child.buffer.append(buf, static_cast<size_t>(got));
    }
}

double msSince(Clock::time_point from, long long steadyNs) {
    const long long fromNs = std::chrono::duration_cast<std::chrono::nanoseconds>(from.time_since_epoch()).count();
    return (steadyNs - fromNs) / 1e6;
}

// A left click at (x, y) on the screen; the time just before it was sent.
Clock::time_point click(Display* dpy, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    usleep(50000); // the pointer rests on the button before the press
    XSync(dpy, True);
    const auto t = Clock::now();
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    return t;
}

bool runOnce(Display* dpy, const std::string& program, int idleSeconds, const std::string& scratch, Sample& out) {
    const std::string home = scratch + "/home";
    if (!freshHome(home))
        return false;

    // Drain old events, then watch the root for new top-level windows.
    XSync(dpy, True);
    const auto t0 = Clock::now();
    Child child = launch(program, home, nullptr);
    if (child.pid < 0)
        return false;
    const auto mapped = waitMap(dpy, std::chrono::seconds(30));
    if (!mapped) {
        stop(child);
        return false;
    }
    out.startMs = std::chrono::duration<double, std::milli>(*mapped - t0).count();

    // Let start-up work settle for a second, then measure the idle spell.
    sleep(1);
    const long ticks0 = cpuTicks(child.pid);
    sleep(static_cast<unsigned>(std::max(1, idleSeconds - 1)));
    const long ticks1 = cpuTicks(child.pid);
    out.rssMiB = rssKib(child.pid) / 1024.0;
    out.classMiB = smapsByClass(child.pid);
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    out.idleCpuPercent = 100.0 * (ticks1 - ticks0) / hz / std::max(1, idleSeconds - 1);
    stop(child);
    return true;
}

constexpr auto WAIT = std::chrono::seconds(30);

// The app on a fresh HOME with the probe on `names`, the X events so far
// dropped; pid -1 when it could not be started.
Child launchProbed(Display* dpy, const std::string& program, const std::string& scratch, const char* names) {
    const std::string home = scratch + "/home";
    if (!freshHome(home))
        return Child();
    XSync(dpy, True);
    return launch(program, home, names);
}

bool openSettingsOnce(Display* dpy, const std::string& program, const std::string& scratch, OpenSample& out) {
    Child child = launchProbed(dpy, program, scratch, "btnSettings,SettingsWindow");
    if (child.pid < 0)
        return false;
    const auto button = waitPainted(child, "btnSettings", WAIT);
    bool ok = false;
    if (button) {
        sleep(1);
        const auto t0 = click(dpy, button->x, button->y);
        const auto mapped = waitMap(dpy, WAIT);
        const auto painted = mapped ? waitPainted(child, "SettingsWindow", WAIT) : std::nullopt;
        if (painted) {
            out.settingsMappedMs = std::chrono::duration<double, std::milli>(*mapped - t0).count();
            out.settingsPaintedMs = msSince(t0, painted->ns);
            ok = true;
        }
    }
    stop(child);
    return ok;
}

bool openEditorOnce(Display* dpy, const std::string& program, const std::string& scratch, OpenSample& out) {
    Child child = launchProbed(dpy, program, scratch, "btnTouch,actionSwipeUp,wdgBoard");
    if (child.pid < 0)
        return false;
    bool ok = false;
    if (const auto mode = waitPainted(child, "btnTouch", WAIT)) {
        sleep(1);
        const auto menuClicked = click(dpy, mode->x, mode->y);
        if (const auto gesture = waitPainted(child, "actionSwipeUp", WAIT)) {
            out.menuPaintedMs = msSince(menuClicked, gesture->ns);
            usleep(300000);
            const auto t0 = click(dpy, gesture->x, gesture->y);
            if (const auto board = waitPainted(child, "wdgBoard", WAIT)) {
                out.editorPaintedMs = msSince(t0, board->ns);
                ok = true;
            }
        }
    }
    stop(child);
    return ok;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double idx = p * (v.size() - 1);
    const auto lo = static_cast<size_t>(idx);
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (idx - lo);
}

template <typename T> double medianOf(const std::vector<T>& s, double T::*field) {
    std::vector<double> v;
    for (const T& x : s)
        v.push_back(x.*field);
    return percentile(v, 0.5);
}

double classMedian(const std::vector<Sample>& s, int c) {
    std::vector<double> v;
    for (const Sample& x : s)
        v.push_back(x.classMiB[c]);
    return percentile(v, 0.5);
}

void report(const char* name, const std::vector<Sample>& s) {
    std::vector<double> start;
    for (const Sample& x : s)
        start.push_back(x.startMs);
    std::printf("%-6s runs %2zu  start median %7.1f ms  p90 %7.1f ms  min %7.1f ms  RSS median %6.1f MiB  "
                "idle CPU median %.2f %%\n",
                name, s.size(), percentile(start, 0.5), percentile(start, 0.9), percentile(start, 0.0),
                medianOf(s, &Sample::rssMiB), medianOf(s, &Sample::idleCpuPercent));
}

void reportOpen(const char* what, const std::vector<OpenSample>& s, double OpenSample::*field) {
    std::vector<double> v;
    for (const OpenSample& x : s)
        v.push_back(x.*field);
    std::printf("%-34s runs %2zu  median %7.1f ms  p90 %7.1f ms  min %7.1f ms\n", what, v.size(), percentile(v, 0.5),
                percentile(v, 0.9), percentile(v, 0.0));
}

} // namespace

int main(int argc, char* argv[]) {
    int runs = 15;
    int idle = 5;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idle = std::atoi(argv[++i]);
        else
            programs.emplace_back(argv[i]);
    }
    if (programs.size() != 2 || runs < 1 || idle < 2) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--idle SECONDS>=2] APP FLOOR\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_startup: cannot open the X display (set DISPLAY; run Xvfb -noreset)\n");
        return 2;
    }
    int xtestEvent, xtestError, xtestMajor, xtestMinor;
    if (!XTestQueryExtension(dpy, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) {
        std::fprintf(stderr, "bench_startup: the X server has no XTest extension\n");
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    char tmpl[] = "/tmp/varek-startup-XXXXXX";
    const char* scratch = mkdtemp(tmpl);
    if (!scratch)
        return 2;

    std::vector<Sample> app, floor;
    std::vector<OpenSample> settings, editor;
    // One unmeasured run of each warms the page cache.
    Sample warm;
    runOnce(dpy, programs[0], 2, scratch, warm);
    runOnce(dpy, programs[1], 2, scratch, warm);
    for (int r = 0; r < runs; ++r) {
        Sample a, f;
        OpenSample s, e;
        if (!runOnce(dpy, programs[0], idle, scratch, a) || !runOnce(dpy, programs[1], idle, scratch, f)) {
            std::fprintf(stderr, "bench_startup: run %d: a program showed no window within 30 s\n", r + 1);
            return 1;
        }
        if (!openSettingsOnce(dpy, programs[0], scratch, s) || !openEditorOnce(dpy, programs[0], scratch, e)) {
            std::fprintf(stderr, "bench_startup: run %d: the settings window or the editor did not show\n", r + 1);
            return 1;
        }
        app.push_back(a);
        floor.push_back(f);
        settings.push_back(s);
        editor.push_back(e);
    }
    report("app", app);
    report("floor", floor);
    std::printf("start ratio app/floor (medians): %.2fx   idle RSS app - floor: %+.1f MiB\n",
                medianOf(app, &Sample::startMs) / medianOf(floor, &Sample::startMs),
                medianOf(app, &Sample::rssMiB) - medianOf(floor, &Sample::rssMiB));

    std::printf("\nfirst opening, from the click:\n");
    reportOpen("settings window mapped", settings, &OpenSample::settingsMappedMs);
    reportOpen("settings window painted", settings, &OpenSample::settingsPaintedMs);
    reportOpen("gesture menu painted", editor, &OpenSample::menuPaintedMs);
    reportOpen("editor pane painted", editor, &OpenSample::editorPaintedMs);

    std::printf("\nRSS after the idle spell by mapping (medians, MiB):\n");
    std::printf("%-22s %8s %8s %8s\n", "", "app", "floor", "app-floor");
    for (int c = 0; c < ClassCount; ++c) {
        const double a = classMedian(app, c), f = classMedian(floor, c);
        std::printf("%-22s %8.1f %8.1f %+8.1f\n", CLASS_NAMES[c], a, f, a - f);
    }
    std::string cleanup = std::string("rm -rf '") + scratch + "'";
    (void)std::system(cleanup.c_str());
    XCloseDisplay(dpy);
    return 0;
}
