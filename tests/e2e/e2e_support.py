"""Shared plumbing of the end-to-end tests that start the real varek-studio.

A `Session` owns everything a test starts: a scratch directory used as HOME,
XDG directories and TMPDIR (so the single-instance segment, preferences and
key files are the test's own), an Xvfb display picked by the server itself
(-displayfd), and every child process.  The test process makes itself a
child subreaper, so helpers that daemonise or are started by D-Bus
activation stay its descendants; `close()` ends every child it started and
then every descendant still left, each by its own process id, and removes
the scratch directory.  Children also die with SIGKILL if the test process
goes away first (PR_SET_PDEATHSIG).

Every wait polls against a deadline; nothing sleeps a fixed time to let the
program "settle".
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36

# Fixed test key for the settings file (27 and 17 ASCII characters).
TEST_PASSPHRASE = "e2e-passphrase-0123456789ab"
TEST_SALT = "e2e-salt-01234567"


class TestFailure(Exception):
    pass


class Stopped(BaseException):
    """The time budget ran out or a signal asked us to stop: passes through
    every `except Exception` on its way out."""


def log(*parts):
    print("[e2e %7.2f]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_until(what, predicate, timeout, interval=0.05):
    """Polls predicate() until it returns a true value; returns that value.
    Exceptions raised by predicate count as "not yet" until the deadline,
    where the last one is reported."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except TestFailure:
            raise
        except Exception as e:  # a widget not there yet, a busy bus, ...
            last_error = e
        if time.monotonic() >= deadline:
            detail = " (last error: %r)" % (last_error,) if last_error else ""
            raise TestFailure("timed out after %.0f s waiting for %s%s" % (timeout, what, detail))
        time.sleep(interval)


def _child_setup():
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _children_of(pid):
    """Process ids whose parent is pid (from /proc)."""
    result = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid and fields[0] != b"Z":
            result.append(int(entry))
    return result


def _descendants(pid):
    found = []
    todo = [pid]
    while todo:
        for child in _children_of(todo.pop()):
            found.append(child)
            todo.append(child)
    return found


class Session:
    def __init__(self, name):
        if _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            log("note: could not become a child subreaper")
        self.dir = tempfile.mkdtemp(prefix="varek-%s-" % name)
        self.procs = []
        self.display = None
        for sub in ("home", "config", "data", "cache", "runtime", "tmp", "logs"):
            os.makedirs(os.path.join(self.dir, sub), mode=0o700, exist_ok=True)
        env = dict(os.environ)
        for var in ("VAREK_STUDIO_DEMO", "VAREK_STUDIO_QUIT_AFTER_MS", "DBUS_SESSION_BUS_ADDRESS",
                    "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                    "SESSION_MANAGER", "DISPLAY"):
            env.pop(var, None)
        env.update({
            "HOME": os.path.join(self.dir, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
            "TMPDIR": os.path.join(self.dir, "tmp"),
            "VAREK_SETTINGS_PASSPHRASE": TEST_PASSPHRASE,
            "VAREK_SETTINGS_SALT": TEST_SALT,
            "QT_QPA_PLATFORM": "xcb",
            "QT_FORCE_STDERR_LOGGING": "1",
        })
        self.env = env

    def install_app(self, app):
        """A program directory of the test's own holding varek-studio (a hard
        link, else a copy) and its assets: a development build keeps
        settings.json beside the executable, and the test's settings file
        must not land in the build tree."""
        bindir = os.path.join(self.dir, "bin")
        os.makedirs(bindir, exist_ok=True)
        target = os.path.join(bindir, os.path.basename(app))
        try:
            os.link(app, target)
        except OSError:
            shutil.copy2(app, target)
        assets = os.path.join(os.path.dirname(app), "assets")
        if os.path.isdir(assets):
            os.symlink(assets, os.path.join(bindir, "assets"))
        return target

    @property
    def tmpdir(self):
        return self.env["TMPDIR"]

    def log_path(self, name):
        return os.path.join(self.dir, "logs", name)

    def spawn(self, name, argv, env=None, stdout=None):
        """Starts argv in its own process group.  Standard error (and
        standard output unless stdout is given) goes to a log file, printed
        by close() when the test failed."""
        logfile = open(self.log_path(name + ".log"), "ab")
        proc = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                stdout=stdout if stdout is not None else logfile, stderr=logfile,
                                preexec_fn=_child_setup, close_fds=True)
        logfile.close()
        proc.e2e_name = name
        self.procs.append(proc)
        log("started %s (pid %d)" % (name, proc.pid))
        return proc

    def start_xvfb(self, timeout=30):
        """Xvfb on a display it picks itself; sets DISPLAY in self.env."""
        read_fd, write_fd = os.pipe()
        out = open(self.log_path("xvfb.log"), "ab")
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-noreset", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, pass_fds=(write_fd,),
            preexec_fn=_child_setup, env=self.env)
        proc.e2e_name = "Xvfb"
        self.procs.append(proc)
        os.close(write_fd)
        data = b""
        deadline = time.monotonic() + timeout
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                check(left > 0, "Xvfb did not report its display within %d s" % timeout)
                ready, _, _ = select.select([read_fd], [], [], left)
                if ready:
                    chunk = os.read(read_fd, 64)
                    check(chunk, "Xvfb ended before reporting its display")
                    data += chunk
        finally:
            os.close(read_fd)
        self.display = ":" + data.decode().strip()
        self.env["DISPLAY"] = self.display
        log("Xvfb (pid %d) on display %s" % (proc.pid, self.display))
        return proc

    def stop(self, proc, timeout=10):
        """SIGTERM, then SIGKILL after timeout; reaps the process."""
        if proc.poll() is None:
            try:
                os.kill(proc.pid, signal.SIGTERM)
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait(timeout)
            except ProcessLookupError:
                pass
        return proc.returncode

    def wait_exit(self, proc, timeout):
        """The exit status of proc, waiting at most timeout seconds."""
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("%s (pid %d) still runs after %d s" % (proc.e2e_name, proc.pid, timeout))

    def close(self, failed):
        for proc in reversed(self.procs):
            try:
                self.stop(proc, timeout=5)
            except Exception as e:
                log("could not stop %s: %r" % (proc.e2e_name, e))
        # Whatever is left (activated D-Bus services and their helpers are
        # reparented to us): terminate each by its id, then kill.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            left = _descendants(os.getpid())
            if not left:
                break
            log("ending left-over descendants %s with %s" % (left, sig.name))
            for pid in left:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 5
            while _descendants(os.getpid()) and time.monotonic() < deadline:
                self.reap()
                time.sleep(0.05)
        self.reap()
        left = _descendants(os.getpid())
        if failed:
            for name in sorted(os.listdir(os.path.join(self.dir, "logs"))):
                with open(self.log_path(name), "rb") as f:
                    text = f.read().decode(errors="replace")
                tail = text[-6000:]
                print("----- %s (last %d chars) -----\n%s" % (name, len(tail), tail), flush=True)
        shutil.rmtree(self.dir, ignore_errors=True)
        return left

    @staticmethod
    def reap():
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return


def run_test(name, body, budget=95):
    """Runs body(session) and exits 0 on success, 1 on failure; leaves no
    process behind either way.  The whole body gets `budget` seconds."""
    def terminated(signum, frame):
        if signum == signal.SIGALRM:
            raise Stopped("the test took more than %d s" % budget)
        raise Stopped("stopped by signal %d" % signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGALRM):
        signal.signal(sig, terminated)
    signal.alarm(budget)
    session = Session(name)
    failed = True
    try:
        body(session)
        failed = False
    except (TestFailure, Stopped) as e:
        log("FAIL:", e)
    except Exception:
        import traceback
        traceback.print_exc()
    finally:
        signal.alarm(0)
        left = session.close(failed)
        if left:
            log("FAIL: processes left behind:", left)
            failed = True
    log("PASS" if not failed else "test failed")
    sys.exit(1 if failed else 0)


class XWatch:
    """A client of the test's X display that sees every top-level window
    being mapped (SubstructureNotify on the root window) and tells which
    process a window belongs to (_NET_WM_PID, which Qt sets)."""

    def __init__(self, display):
        from Xlib import X
        from Xlib import display as xdisplay
        self.X = X
        self.d = xdisplay.Display(display)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()  # from here on, no map goes unseen
        self.pid_atom = self.d.intern_atom("_NET_WM_PID")
        self.maps = []  # (window id, owning pid or None when already gone)

    def window_pid(self, window):
        try:
            prop = window.get_full_property(self.pid_atom, self.X.AnyPropertyType)
        except Exception:
            return None
        if prop is None or len(prop.value) == 0:
            return None
        return int(prop.value[0])

    def drain(self):
        """Records every MapNotify that reached us so far."""
        self.d.sync()
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type == self.X.MapNotify:
                self.maps.append((event.window.id, self.window_pid(event.window)))
        return self.maps

    def viewable_windows(self, pid):
        """Top-level windows of process pid that are mapped and viewable."""
        self.drain()
        found = []
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state == self.X.IsViewable and self.window_pid(window) == pid:
                    found.append(window)
            except Exception:  # destroyed meanwhile
                continue
        return found

    def wait_window(self, pid, proc, timeout):
        """Waits until process pid shows a window; fails early if it ends."""
        def shown():
            check(proc.poll() is None, "varek-studio (pid %d) ended with status %s before showing a window"
                  % (pid, proc.returncode))
            return self.viewable_windows(pid)
        return wait_until("a window of pid %d" % pid, shown, timeout)

    def close(self):
        self.d.close()
