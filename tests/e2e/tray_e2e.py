#!/usr/bin/env python3
"""The real varek-studio in the tray, on an Xvfb display, under
fake-sni-watcher (a StatusNotifierWatcher on a private session bus).

1. --help and --version print and exit 0; an unknown option prints the
   usage on standard error and exits 2.
2. `--background` with a tray: the item registers with the watcher and no
   window is mapped.
3. A garbage message on the instance's socket is dropped unanswered and
   changes nothing.
4. A second start exits 255, and the first instance's window shows.
5. With "Keep Running in the Background" off (the default), closing the
   window (WM_DELETE_WINDOW, as a window manager's close button) ends the
   program with status 0 and removes its socket.
6. Quit in the tray menu (com.canonical.dbusmenu "clicked", as a desktop
   sends it) ends the program with status 0 and frees its guard.
7. `--background` without a tray shows the window and says so in one
   WARNING line.

Usage: fake-sni-watcher --private-bus -- tray_e2e.py PATH/TO/varek-studio
"""

import glob
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import XWatch, check, log, run_test, wait_until  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
WINDOW_TIMEOUT = 45  # a debug build on a busy two-core machine
EXIT_TIMEOUT = 30


def run_options(session, app_path):
    def run(*args):
        done = subprocess.run([app_path, *args], env=session.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=EXIT_TIMEOUT)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    status, out, err = run("--help")
    check(status == 0 and "Usage: varek-studio" in out and "--background" in out and not err,
          "--help: status %r, stdout %r, stderr %r" % (status, out, err))
    status, out, err = run("--version")
    check(status == 0 and out.startswith("varek-studio ") and not err,
          "--version: status %r, stdout %r, stderr %r" % (status, out, err))
    status, out, err = run("--no-such-option")
    check(status == 2 and not out and "--no-such-option" in err and "Usage: varek-studio" in err,
          "unknown option: status %r, stdout %r, stderr %r" % (status, out, err))
    log("--help, --version and an unknown option answer as they should")


def session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def bus_call(name, path, interface, method, args, reply):
    from gi.repository import Gio, GLib
    return session_bus().call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                                   Gio.DBusCallFlags.NONE, 10000, None).unpack()


def bus_property(name, path, interface, prop):
    from gi.repository import GLib
    return bus_call(name, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (interface, prop)),
                    "(v)")[0]


def registered_items():
    """The items the watcher lists ("<bus name>/StatusNotifierItem")."""
    return bus_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                        "RegisteredStatusNotifierItems")


def click_tray_menu(label):
    """Clicks the item `label` of the registered tray item's menu over the
    session bus, as a desktop's tray does."""
    from gi.repository import GLib
    items = registered_items()
    check(len(items) == 1, "expected one tray item, the watcher lists %r" % (items,))
    service, _, path = items[0].partition("/")
    menu = bus_property(service, "/" + path, "org.kde.StatusNotifierItem", "Menu")
    _, layout = bus_call(service, menu, "com.canonical.dbusmenu", "GetLayout",
                         GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    ids = {props.get("label"): item_id for item_id, props, _ in layout[2]}
    check(label in ids, "no %r in the tray menu %r" % (label, sorted(k for k in ids if k)))
    bus_call(service, menu, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (ids[label], "clicked", GLib.Variant("i", 0), 0)), "()")
    log("clicked %r in the tray menu" % label)


def main_window(watch, pid):
    for window in watch.viewable_windows(pid):
        if window.get_wm_name() == "Varek Studio":
            return window
    return None


def close_window(watch, window):
    """What a window manager's close button does: WM_DELETE_WINDOW."""
    from Xlib import X
    from Xlib.protocol import event
    protocols = watch.d.intern_atom("WM_PROTOCOLS")
    delete = watch.d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=0)
    watch.d.sync()


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: tray_e2e.py PATH/TO/varek-studio")
    check(os.environ.get("DBUS_SESSION_BUS_ADDRESS"), "run me under fake-sni-watcher --private-bus")
    app_path = session.install_app(APP)
    session.start_xvfb()
    run_options(session, app_path)
    session.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    watch = XWatch(session.display)
    try:
        # 2. In the tray, no window.
        check(not registered_items(), "an item is registered before the app started")
        first = session.spawn("first", [app_path, "--background"])
        wait_until("the tray item to register", lambda: first.poll() is None and registered_items(),
                   WINDOW_TIMEOUT, 0.2)
        socket_path = os.path.join(session.env["XDG_RUNTIME_DIR"], "VarekStudio.socket")
        wait_until("the instance's socket", lambda: os.path.exists(socket_path), WINDOW_TIMEOUT, 0.1)
        check(not watch.viewable_windows(first.pid), "--background mapped a window")
        log("--background: tray item registered, no window")

        # 3. Garbage on the socket: dropped, nothing shows.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(socket_path)
            s.sendall(b"\x00garbage, not the message\n")
            check(s.recv(64) == b"", "the instance answered a garbage message")
        check(first.poll() is None, "the instance ended after a garbage message")
        check(not watch.viewable_windows(first.pid), "a garbage message showed the window")
        log("a garbage message was dropped")

        # 4. A second start shows the first one's window.
        second = session.spawn("second", [app_path])
        status = session.wait_exit(second, EXIT_TIMEOUT)
        check(status == 255, "the second start exited with status %r, expected 255" % status)
        window = wait_until("the first instance's main window", lambda: main_window(watch, first.pid), 20, 0.1)
        check(not watch.viewable_windows(second.pid), "the second start mapped a window")
        log("second start exited 255; the first instance shows window %s" % hex(window.id))

        # 5. Background mode is off: closing ends the program.
        close_window(watch, window)
        status = session.wait_exit(first, EXIT_TIMEOUT)
        check(status == 0, "closing the window ended the program with status %r, expected 0" % status)
        check(not os.path.exists(socket_path), "the socket stayed after the program ended")
        log("closing the window: exit 0, socket removed")

        # 6. Quit from the tray menu.
        fourth = session.spawn("quit", [app_path, "--background"])
        wait_until("the tray item to register again", lambda: fourth.poll() is None and registered_items(),
                   WINDOW_TIMEOUT, 0.2)
        click_tray_menu("Quit")
        status = session.wait_exit(fourth, EXIT_TIMEOUT)
        check(status == 0, "Quit ended the program with status %r, expected 0" % status)
        check(not glob.glob(os.path.join(session.tmpdir, "qipc_sharedmemory_VarekStudio*")),
              "the guard's key file stayed after Quit")
        log("Quit: exit 0, guard freed")

        # 7. No tray (no session bus here): the window shows, with a warning.
        env = dict(session.env)
        env.pop("DBUS_SESSION_BUS_ADDRESS")
        third = session.spawn("no-tray", [app_path, "--background"], env=env)
        watch.wait_window(third.pid, third, WINDOW_TIMEOUT)
        session.stop(third)
        with open(session.log_path("no-tray.log"), errors="replace") as f:
            warnings = [line for line in f if line.startswith("WARNING:") and "tray" in line]
        check(len(warnings) == 1, "expected one WARNING line about the tray, got %r" % warnings)
        log("without a tray --background shows the window: %s" % warnings[0].strip())
    finally:
        watch.close()


if __name__ == "__main__":
    run_test("tray", body, budget=150)
