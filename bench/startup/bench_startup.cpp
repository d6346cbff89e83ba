// Start-up benchmark: time from exec to the first window mapped on the X
// server, resident memory after an idle spell, and CPU used while idle, for
// the app and for a bare Qt Widgets floor program, run alternately.
//
//   bench_startup [--runs N] [--idle SECONDS] APP FLOOR
//
// Needs DISPLAY (an Xvfb started with -noreset).  Each run gets a fresh HOME
// and XDG folders under a temporary directory, so nothing of the user's is
// read or written, and fixed settings-key variables, so no key file is
// generated.

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double startMs = 0;
    double rssMiB = 0;
    double idleCpuPercent = 0;
};

long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// utime + stime in clock ticks.
long cpu_ticks(pid_t pid) {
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

bool run_once(Display* dpy, const std::string& program, int idleSeconds, const std::string& scratch, Sample& out) {
    const std::string home = scratch + "/home";
    std::string cmd = "rm -rf '" + home + "' && mkdir -p '" + home + "'";
    if (std::system(cmd.c_str()) != 0)
        return false;

    // Drain old events, then watch the root for new top-level windows.
    XSync(dpy, True);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("VAREK_SETTINGS_PASSPHRASE", "startup-benchmark-passphrase", 1);
        setenv("VAREK_SETTINGS_SALT", "startup-bench-salt", 1);
        unsetenv("QT_QPA_PLATFORM");
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;

    bool mapped = false;
    const auto deadline = t0 + std::chrono::seconds(30);
    while (!mapped && Clock::now() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify) {
                mapped = true;
                break;
            }
        }
        if (!mapped)
            usleep(200);
    }
    const auto t1 = Clock::now();
    if (!mapped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    out.startMs = std::chrono::duration<double, std::milli>(t1 - t0).count();

    // Let start-up work settle for a second, then measure the idle spell.
    sleep(1);
    const long ticks0 = cpu_ticks(pid);
    sleep(static_cast<unsigned>(std::max(1, idleSeconds - 1)));
    const long ticks1 = cpu_ticks(pid);
    out.rssMiB = rss_kib(pid) / 1024.0;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    out.idleCpuPercent = 100.0 * (ticks1 - ticks0) / hz / std::max(1, idleSeconds - 1);

    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return true;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double idx = p * (v.size() - 1);
    const auto lo = static_cast<size_t>(idx);
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (idx - lo);
}

void report(const char* name, const std::vector<Sample>& s) {
    std::vector<double> start, rss, cpu;
    for (const Sample& x : s) {
        start.push_back(x.startMs);
        rss.push_back(x.rssMiB);
        cpu.push_back(x.idleCpuPercent);
    }
    std::printf("%-6s runs %2zu  start median %7.1f ms  p90 %7.1f ms  min %7.1f ms  RSS median %6.1f MiB  "
                "idle CPU median %.2f %%\n",
                name, s.size(), percentile(start, 0.5), percentile(start, 0.9), percentile(start, 0.0),
                percentile(rss, 0.5), percentile(cpu, 0.5));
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
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    char tmpl[] = "/tmp/varek-startup-XXXXXX";
    const char* scratch = mkdtemp(tmpl);
    if (!scratch)
        return 2;

    std::vector<Sample> app, floor;
    // One unmeasured run of each warms the page cache.
    Sample warm;
    run_once(dpy, programs[0], 2, scratch, warm);
    run_once(dpy, programs[1], 2, scratch, warm);
    for (int r = 0; r < runs; ++r) {
        Sample a, f;
        if (!run_once(dpy, programs[0], idle, scratch, a) || !run_once(dpy, programs[1], idle, scratch, f)) {
            std::fprintf(stderr, "bench_startup: run %d: a program showed no window within 30 s\n", r + 1);
            return 1;
        }
        app.push_back(a);
        floor.push_back(f);
    }
    report("app", app);
    report("floor", floor);
    auto med = [](const std::vector<Sample>& s, double Sample::*field) {
        std::vector<double> v;
        for (const Sample& x : s)
            v.push_back(x.*field);
        return percentile(v, 0.5);
    };
    std::printf("start ratio app/floor (medians): %.2fx   idle RSS app - floor: %+.1f MiB\n",
                med(app, &Sample::startMs) / med(floor, &Sample::startMs),
                med(app, &Sample::rssMiB) - med(floor, &Sample::rssMiB));
    std::string cleanup = std::string("rm -rf '") + scratch + "'";
    (void)std::system(cleanup.c_str());
    XCloseDisplay(dpy);
    return 0;
}
