#!/usr/bin/env python3
"""The single-instance guard of the real varek-studio, on an Xvfb display.

1. A first instance shows its window and holds the guard's shared-memory
   segment.
2. A second start exits with status 255 and maps no window at all (every
   window mapped on the display meanwhile is seen through SubstructureNotify
   on the root window).
3. The first instance is killed with SIGKILL: its segment stays behind with
   nobody attached.  A new start reclaims it and shows its window.
4. SIGTERM (the session ending) ends that instance with status 0, and its
   segment and key file are gone.

Usage: single_instance_x11.py PATH/TO/varek-studio
"""

import ctypes
import glob
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import XWatch, check, log, run_test, wait_until  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
WINDOW_TIMEOUT = 45  # a debug build on a busy two-core machine
EXIT_TIMEOUT = 30

_libc = ctypes.CDLL(None, use_errno=True)
_libc.ftok.restype = ctypes.c_int
_libc.ftok.argtypes = [ctypes.c_char_p, ctypes.c_int]


def guard_segment(tmpdir):
    """(key file, attach count) of the guard's System V segment, or None
    when there is no segment.  QSharedMemory keys its segment by ftok() of
    a file it keeps in the temporary directory (the test's own TMPDIR)."""
    files = glob.glob(os.path.join(tmpdir, "qipc_sharedmemory_VarekStudio*"))
    if not files:
        return None
    check(len(files) == 1, "more than one guard key file: %s" % files)
    key = _libc.ftok(files[0].encode(), ord("Q"))
    if key == -1:
        return None
    with open("/proc/sysvipc/shm") as f:
        next(f)
        for line in f:
            fields = line.split()
            # key shmid perms size cpid lpid nattch ...
            if int(fields[0]) & 0xFFFFFFFF == key & 0xFFFFFFFF:
                return files[0], int(fields[6])
    return None


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: single_instance_x11.py PATH/TO/varek-studio")
    app_path = session.install_app(APP)
    session.start_xvfb()
    watch = XWatch(session.display)
    try:
        # 1. The first instance.
        first = session.spawn("first", [app_path])
        windows = watch.wait_window(first.pid, first, WINDOW_TIMEOUT)
        log("first instance shows window(s) %s" % [hex(w.id) for w in windows])
        segment = guard_segment(session.tmpdir)
        check(segment is not None and segment[1] >= 1,
              "the first instance holds no guard segment (found %r)" % (segment,))

        # 2. A second start while the first runs.
        watch.drain()
        already = len(watch.maps)
        second = session.spawn("second", [app_path])
        status = session.wait_exit(second, EXIT_TIMEOUT)
        maps = watch.drain()[already:]
        foreign = [(hex(w), pid) for w, pid in maps if pid != first.pid]
        check(not foreign, "windows (id, pid) were mapped while the second instance ran: %s" % foreign)
        check(status == 255, "the second start exited with status %r, expected 255" % status)
        check(first.poll() is None, "the first instance ended when the second started")
        check(watch.viewable_windows(first.pid), "the first instance's window went away")
        log("second start exited 255 and mapped no window")

        # 3. Kill the first: its segment stays behind, orphaned.
        os.kill(first.pid, signal.SIGKILL)
        first.wait(EXIT_TIMEOUT)
        wait_until("the killed instance's window to go", lambda: not watch.viewable_windows(first.pid), 10)
        left = guard_segment(session.tmpdir)
        with open("/proc/sys/kernel/shm_rmid_forced") as f:
            forced = f.read().strip() == "1"
        if forced:
            log("note: kernel.shm_rmid_forced=1 removes orphaned segments itself; segment now %r" % (left,))
        else:
            check(left is not None and left[1] == 0,
                  "expected the killed instance's segment left behind unattached, found %r" % (left,))
            log("the killed instance left its segment behind (nattch 0)")

        # A new start reclaims it and shows its window.
        third = session.spawn("third", [app_path])
        windows = watch.wait_window(third.pid, third, WINDOW_TIMEOUT)
        log("new start after SIGKILL shows window(s) %s" % [hex(w.id) for w in windows])
        segment = guard_segment(session.tmpdir)
        check(segment is not None and segment[1] >= 1,
              "the new instance holds no guard segment (found %r)" % (segment,))

        # 4. The session asks it to end (SIGTERM, as at log-out): it exits
        # like the Exit button, with status 0, and releases its segment.
        os.kill(third.pid, signal.SIGTERM)
        status = session.wait_exit(third, EXIT_TIMEOUT)
        check(status == 0, "after SIGTERM the instance exited with status %r, expected 0" % status)
        left = guard_segment(session.tmpdir)
        check(left is None, "after SIGTERM the guard segment is still there: %r" % (left,))
        check(not glob.glob(os.path.join(session.tmpdir, "qipc_sharedmemory_VarekStudio*")),
              "after SIGTERM the guard's key file is still there")
        log("SIGTERM: exit 0, segment released")
    finally:
        watch.close()


if __name__ == "__main__":
    run_test("single-instance", body)
