#!/usr/bin/env python3
"""The real varek-studio and logind, on an Xvfb display, under fake-desktop
(logind on a private system bus, notifications on a private session bus).

1. Once its window is up the program holds one "delay" sleep lock.
2. PrepareForSleep(true): with no ring to close it lets the lock go.
3. PrepareForSleep(false): it takes the lock again for the next sleep.
4. When the program ends the lock goes with it.

Usage: fake-desktop --private-buses -- sleep_e2e.py PATH/TO/varek-studio
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import XWatch, check, log, run_test, wait_until  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
WINDOW_TIMEOUT = 45  # a debug build on a busy two-core machine
LOCK_TIMEOUT = 20


def logind_control(method, args=None, reply="()"):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    return bus.call_sync("org.freedesktop.login1", "/org/varek/FakeLogind", "org.varek.FakeLogind1", method, args,
                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10000, None).unpack()


def delay_locks():
    return logind_control("DelayLocks", reply="(u)")[0]


def emit_prepare_for_sleep(start):
    from gi.repository import GLib
    logind_control("EmitPrepareForSleep", GLib.Variant("(b)", (start,)))


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: sleep_e2e.py PATH/TO/varek-studio")
    check(os.environ.get("DBUS_SYSTEM_BUS_ADDRESS") and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
          "run me under fake-desktop --private-buses")
    app_path = session.install_app(APP)
    session.start_xvfb()
    session.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    watch = XWatch(session.display)
    try:
        check(delay_locks() == 0, "a sleep lock is held before the program started")
        app = session.spawn("app", [app_path])
        watch.wait_window(app.pid, app, WINDOW_TIMEOUT)
        wait_until("the program's sleep lock", lambda: delay_locks() == 1, LOCK_TIMEOUT, 0.1)
        log("the window is up and the program holds one delay lock")

        emit_prepare_for_sleep(True)
        wait_until("the lock let go before the sleep", lambda: delay_locks() == 0, LOCK_TIMEOUT, 0.1)
        emit_prepare_for_sleep(False)
        wait_until("the lock taken again after the wake-up", lambda: delay_locks() == 1, LOCK_TIMEOUT, 0.1)
        check(app.poll() is None, "the program ended during the sleep and wake-up")
        log("PrepareForSleep: the lock was let go, then taken again")

        session.stop(app)
        wait_until("the lock gone with the program", lambda: delay_locks() == 0, LOCK_TIMEOUT, 0.1)
        log("the lock ended with the program")
    finally:
        watch.close()


if __name__ == "__main__":
    run_test("sleep", body, budget=100)
