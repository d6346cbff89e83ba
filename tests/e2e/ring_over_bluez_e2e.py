#!/usr/bin/env python3
"""End to end: the real varek-studio against the virtual BlueZ over
QtBluetooth, driven from outside through the accessibility bus (AT-SPI).

Run under `virtual-bluez --private-bus --ring "C4:5A:00:00:05:02,VAREK APP
RING" -- ring_over_bluez_e2e.py APP`: the system bus of this process
(DBUS_SYSTEM_BUS_ADDRESS) is the private bus where virtual-bluez owns
org.bluez with its default ring and that second one.

The test starts its own Xvfb display and session bus; the app runs with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, so it registers on the accessibility bus
that the session bus starts on demand.  Widgets are found by their
accessible names (buttons, the "Rings found" table) and labels by their
text; the status row's value labels are read as the label that follows
their caption ("| Battery:", "| Mode:", "| Last:") in the row.

Steps: Settings -> Device Management -> Find Device -> select the row of
the ring the scan did not preselect -> Add Device; the status row says
"Connected" and that ring (only) has the link; close the settings window;
once the app's settings read is over, the ring sends a keepalive reply (raw
bytes 120, battery, 0, mode) and a gesture (code 21) through the service's
control interface; the status row shows the battery, the mode and
"Touch > Swipe Up".
"""

import os
import re
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import TestFailure, check, log, run_test, wait_until  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
# virtual-bluez's default ring and the second one the test command adds.
RINGS = ("C4:5A:00:00:05:01", "C4:5A:00:00:05:02")
RING_ROW_NAME = "Varek App Ring"
BATTERY = 42  # the virtual ring itself reports 87
MODE, MODE_TEXT = 4, "Air"
GESTURE, GESTURE_TEXT = 21, "Touch > Swipe Up"

START_TIMEOUT = 45   # a debug build on a busy two-core machine
STEP_TIMEOUT = 20    # one window reacting to one action
SCAN_TIMEOUT = 30    # the app scans for 5 s
CONNECT_TIMEOUT = 40  # connect (15 s limit) and the settings read
QUIET_SECONDS = 2    # the settings read pauses 0.1 s between requests


def control(method, *args):
    """Calls a method of the virtual BlueZ control interface."""
    argv = ["dbus-send", "--system", "--print-reply", "--reply-timeout=10000", "--dest=org.bluez",
            "/org/varek/VirtualBluez", "org.varek.VirtualBluez1." + method, *args]
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    check(done.returncode == 0, "%s failed: %s" % (" ".join(argv), done.stderr.decode(errors="replace").strip()))
    return done.stdout.decode(errors="replace")


def ring_state(address):
    """RingState of the virtual ring as {key: value text} (dbus-send's
    print-out: 'string "Key"' then 'variant  TYPE VALUE')."""
    state = {}
    key = None
    for line in control("RingState", "string:" + address).splitlines():
        words = line.split()
        if len(words) == 2 and words[0] == "string":
            key = words[1].strip('"')
        elif key and words and words[0] == "variant":
            state[key] = " ".join(words[2:]).strip('"')
            key = None
    return state


def command_opcodes(address):
    """The first byte of every packet the app wrote to the ring's command
    characteristic, in order (dbus-send prints a byte array as hex bytes in
    brackets, or as a quoted string when every byte is printable)."""
    text = control("CommandPackets", "string:" + address)
    opcodes = []
    for m in re.finditer(r'array of bytes (?:\[\s*([0-9a-fA-F]{2})[^\]]*\]|"(.))', text, re.S):
        opcodes.append(int(m.group(1), 16) if m.group(1) else ord(m.group(2)))
    return opcodes


def start_session_bus(session):
    bus = session.spawn("dbus-session", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                        stdout=subprocess.PIPE)
    ready, _, _ = select.select([bus.stdout], [], [], 20)
    check(ready, "the session bus did not report its address")
    address = bus.stdout.readline().decode().strip()
    check(address, "the session bus ended before reporting its address")
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    log("session bus at", address)
    return bus


class Ui:
    """Reads and drives the app's accessible objects."""

    def __init__(self, pyatspi, app_pid):
        self.pyatspi = pyatspi
        self.pid = app_pid
        self.app = None

    def application(self):
        if self.app is None:
            desktop = self.pyatspi.Registry.getDesktop(0)
            desktop.clear_cache()
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.get_process_id() == self.pid:
                    self.app = candidate
                    break
        return self.app

    def showing(self, node):
        return node.getState().contains(self.pyatspi.STATE_SHOWING)

    def sensitive(self, node):
        node.clear_cache()
        return node.getState().contains(self.pyatspi.STATE_SENSITIVE)

    def name(self, node):
        node.clear_cache()
        return node.name

    def windows(self):
        """The app's top-level windows that are on screen."""
        app = self.application()
        if app is None:  # not registered yet
            return []
        app.clear_cache()
        found = []
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and self.showing(child):
                found.append(child)
        return found

    def find(self, root, role, name, hidden_leaves=False):
        """The first showing descendant of root with that role and name.
        Hidden pages and panels are not searched; with hidden_leaves a
        hidden widget in a showing parent is found too."""
        root.clear_cache()
        todo = [root]
        while todo:
            node = todo.pop(0)
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is None:
                    continue
                showing = self.showing(child)
                if (showing or hidden_leaves) and child.getRole() == role and child.name == name:
                    return child
                if showing:
                    todo.append(child)
        return None

    @staticmethod
    def same(a, b):
        # libatspi keeps one object per remote object path.
        return a == b

    def window_with(self, role, name):
        """The top-level window holding a showing widget role/name."""
        for window in self.windows():
            if self.find(window, role, name) is not None:
                return window
        return None

    def press(self, button):
        check(self.sensitive(button), "button %r is disabled" % button.name)
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check("Press" in names, "button %r has no Press action (%s)" % (button.name, names))
        action.doAction(names.index("Press"))
        log("pressed %r" % button.name)

    def children(self, row):
        row.clear_cache()
        return [row.getChildAtIndex(i) for i in range(row.childCount)]

    def label_after(self, row, caption):
        """The label that follows the label `caption` among row's children."""
        children = self.children(row)
        names = [c.name for c in children]
        check(caption in names, "no %r label in the status row (%s)" % (caption, names))
        found = children[names.index(caption) + 1]
        check(found.getRole() == self.pyatspi.ROLE_LABEL, "%r is not followed by a label" % caption)
        return found

    def label_before(self, row, role, name):
        """The label just before the widget role/name among row's children."""
        children = self.children(row)
        for i, child in enumerate(children):
            if i > 0 and child.getRole() == role and child.name == name:
                check(children[i - 1].getRole() == self.pyatspi.ROLE_LABEL, "%r follows no label" % name)
                return children[i - 1]
        raise TestFailure("no %r in the status row" % name)

    def row_text(self, row):
        """The status row as a user sees it: the texts of its showing labels."""
        return " ".join(self.name(c) for c in self.children(row)
                        if c.getRole() == self.pyatspi.ROLE_LABEL and self.showing(c))


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: ring_over_bluez_e2e.py PATH/TO/varek-studio")
    check(os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"), "run me under virtual-bluez --private-bus")
    for address in RINGS:
        check(ring_state(address).get("Connected") == "false", "ring %s is linked before the test" % address)

    app_path = session.install_app(APP)
    session.start_xvfb()
    start_session_bus(session)

    # The test's side of the accessibility bus: found from the session bus.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ["DISPLAY"] = session.display
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    import pyatspi
    from gi.repository import Atspi
    Atspi.set_timeout(10000, 30000)  # calls may be slow on a loaded machine
    ROLE_BUTTON = pyatspi.ROLE_PUSH_BUTTON
    ROLE_LABEL = pyatspi.ROLE_LABEL

    env = dict(session.env)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    app = session.spawn("varek-studio", [app_path], env=env)
    ui = Ui(pyatspi, app.pid)

    def app_alive():
        check(app.poll() is None, "varek-studio ended with status %s" % app.returncode)

    def main_window():
        app_alive()
        return ui.window_with(ROLE_BUTTON, "Settings")

    main = wait_until("the main window on the accessibility bus", main_window, START_TIMEOUT, 0.2)
    log("main window %r is on screen" % main.name)
    # The status row is the row that holds the "| Battery:" caption (hidden
    # while no ring is connected).
    caption = ui.find(main, ROLE_LABEL, "| Battery:", hidden_leaves=True)
    check(caption is not None, "no \"| Battery:\" label in the main window")
    status_row = caption.parent
    ring_status = ui.label_before(status_row, ROLE_BUTTON, "Connect")
    battery = ui.label_after(status_row, "| Battery:")
    mode = ui.label_after(status_row, "| Mode:")
    last = ui.label_after(status_row, "| Last:")

    # Settings window -> Device Management -> Find Device.
    ui.press(ui.find(main, ROLE_BUTTON, "Settings"))

    def settings_window():
        app_alive()
        return ui.window_with(ROLE_BUTTON, "Device Management")

    settings = wait_until("the settings window", settings_window, STEP_TIMEOUT, 0.2)
    check(not ui.same(settings, main), "the settings window is the main window")
    ui.press(ui.find(settings, ROLE_BUTTON, "Device Management"))
    find_button = wait_until("the Find Device button", lambda: ui.find(settings, ROLE_BUTTON, "Find Device"),
                             STEP_TIMEOUT, 0.2)
    ui.press(find_button)

    # The scan fills the table "Rings found", one row per ring.
    table = wait_until("the ring table", lambda: ui.find(settings, pyatspi.ROLE_TABLE, "Rings found"),
                       STEP_TIMEOUT, 0.2)

    def ring_rows():
        """{address: row} once both rings are listed."""
        app_alive()
        table.clear_cache()
        cells = table.queryTable()
        rows = {}
        for row in range(cells.nRows):
            name = cells.getAccessibleAt(row, 0)
            address = cells.getAccessibleAt(row, 1)
            if name is not None and address is not None:
                check(name.name == RING_ROW_NAME, "row %d is named %r" % (row, name.name))
                rows[address.name] = row
        return rows if set(RINGS) <= set(rows) else None

    rows = wait_until("both rings in the table", ring_rows, SCAN_TIMEOUT, 0.25)
    log("the scan listed %s" % rows)

    def selected(row):
        table.clear_cache()
        return table.queryTable().isRowSelected(row)

    # Register the ring whose row is not selected yet, so the choice is
    # really made here and Add Device has to follow it.
    target = next(address for address in RINGS if not selected(rows[address]))
    other = next(address for address in RINGS if address != target)
    table.queryTable().addRowSelection(rows[target])
    wait_until("the row of %s selected" % target,
               lambda: selected(rows[target]) and not selected(rows[other]), STEP_TIMEOUT)
    log("selected row %d (%s)" % (rows[target], target))

    add_button = ui.find(settings, ROLE_BUTTON, "Add Device")
    check(add_button is not None, "no Add Device button on the page")
    wait_until("Add Device enabled", lambda: ui.sensitive(add_button), STEP_TIMEOUT)
    ui.press(add_button)

    # Connected: the ring status in the main window's status row, and the
    # ring's own answer to the app's keepalive in the battery label.
    def connected():
        app_alive()
        return ui.name(ring_status) == "Connected" and ui.showing(battery)

    wait_until("\"Connected\" in the status row", connected, CONNECT_TIMEOUT, 0.2)
    log("status row: %r" % ui.row_text(status_row))
    check(ring_state(target).get("Connected") == "true",
          "the selected ring has no link although the app says \"Connected\"")
    check(ring_state(other).get("Connected") == "false", "the ring that was not selected got linked")
    wait_until("the ring's own keepalive answer (87%)", lambda: ui.name(battery) == "87%", STEP_TIMEOUT, 0.2)

    # Close the settings window.
    ui.press(ui.find(settings, ROLE_BUTTON, "Close"))
    wait_until("the settings window to close",
               lambda: not any(ui.same(w, settings) for w in ui.windows()), STEP_TIMEOUT, 0.2)

    # After registering, the app reads the ring's settings and profile; its
    # replies set the battery and reset the mode label.  Let that
    # conversation end (the ring's command log stops growing) before the
    # ring speaks on its own.
    quiet = {"count": -1, "since": time.monotonic()}

    def app_done_talking():
        app_alive()
        count = len(command_opcodes(target))
        now = time.monotonic()
        if count != quiet["count"]:
            quiet.update(count=count, since=now)
        return count > 0 and now - quiet["since"] >= QUIET_SECONDS

    wait_until("the app's settings read to end", app_done_talking, CONNECT_TIMEOUT, 0.25)
    log("the app wrote opcodes %s" % command_opcodes(target))

    # The ring sends a keepalive reply and a gesture.  Should one still
    # cross a reply the app asked for (a keepalive of its 30 s timer), it is
    # sent again until the status row shows it.
    def ring_sends(what, args, expected):
        for attempt in range(4):
            control(*args)
            try:
                wait_until("%s in the status row" % what,
                           lambda: all(ui.name(label) == text for label, text in expected), 8, 0.2)
                log("%s: status row %r" % (what, ui.row_text(status_row)))
                return
            except TestFailure as e:
                log("attempt %d: %s; status row %r" % (attempt + 1, e, ui.row_text(status_row)))
                app_alive()
        raise TestFailure("the status row never showed %s (shows %r)"
                          % ([text for _, text in expected], ui.row_text(status_row)))

    keepalive = "array:byte:%d,%d,0,%d" % (120, BATTERY, MODE)
    ring_sends("the keepalive reply", ("SendRaw", "string:" + target, keepalive),
               [(battery, "%d%%" % BATTERY), (mode, MODE_TEXT)])
    ring_sends("the gesture", ("SendGesture", "string:" + target, "byte:%d" % GESTURE), [(last, GESTURE_TEXT)])

    for label in (ring_status, battery, mode, last):
        check(ui.showing(label), "status label %r is not on screen" % ui.name(label))
    check(ui.name(ring_status) == "Connected", "ring status went to %r" % ui.name(ring_status))
    log("final status row: %r" % ui.row_text(status_row))
    session.stop(app)


if __name__ == "__main__":
    run_test("ring-over-bluez", body)
