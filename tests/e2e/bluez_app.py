"""Driving the real varek-studio against the virtual BlueZ, shared by the
end-to-end tests that run under `virtual-bluez --private-bus`.

- `control()` and friends talk to virtual-bluez's control interface on the
  private system bus (the ring's state, the packets it received, the image
  it stores; making it send gestures and raw notifications).
- `Ui` reads and drives the app's accessible objects (AT-SPI), and sends
  real pointer and key events through XTest where a user's input matters
  (combo boxes, check boxes, the shortcut field).
- `App` starts the app with the accessibility bridge on its own session
  bus and finds its windows; `App.register_ring()` registers a ring
  through the settings window as a user does.
"""

import os
import re
import select
import subprocess
import time

from e2e_support import TestFailure, check, log, wait_until

START_TIMEOUT = 45   # a debug build on a busy two-core machine
STEP_TIMEOUT = 20    # one window reacting to one action
SCAN_TIMEOUT = 30    # the app scans for 5 s
CONNECT_TIMEOUT = 40  # connect (15 s limit) and the settings read
QUIET_SECONDS = 2    # the settings read pauses 0.1 s between requests
RING_ROW_NAME = "Varek App Ring"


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


def ring_bytes(method, address):
    """A byte array the control interface returns (StoredImage), as bytes.
    dbus-send prints it as hex bytes in brackets, or as a quoted string
    when every byte is printable."""
    text = control(method, "string:" + address)
    m = re.search(r'array of bytes \[(.*?)\]', text, re.S)
    if m:
        return bytes(int(b, 16) for b in m.group(1).split())
    m = re.search(r'array of bytes "(.*)"', text, re.S)
    check(m, "no byte array in the reply to %s: %r" % (method, text))
    return m.group(1).encode("latin-1")


class Keyboard:
    """Real pointer and key events on the test's X display (XTest)."""

    def __init__(self, display):
        from Xlib import X, XK
        from Xlib import display as xdisplay
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.d = xdisplay.Display(display)
        check(self.d.has_extension("XTEST"), "the X server has no XTEST")

    def click_at(self, x, y):
        self.xtest.fake_input(self.d, self.X.MotionNotify, x=x, y=y)
        self.d.sync()
        self.xtest.fake_input(self.d, self.X.ButtonPress, 1)
        self.xtest.fake_input(self.d, self.X.ButtonRelease, 1)
        self.d.sync()

    def keycode(self, name):
        code = self.d.keysym_to_keycode(self.XK.string_to_keysym(name))
        check(code, "no keycode for %r" % name)
        return code

    def tap(self, name):
        code = self.keycode(name)
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        self.d.sync()
        log("typed %r" % name)

    def close(self):
        self.d.close()


class KeyTarget:
    """A window of the test's own that holds the keyboard focus and writes
    down the keys it receives, as (keysym name, modifier state)."""

    def __init__(self, display):
        from Xlib import X, XK
        from Xlib import display as xdisplay
        self.X, self.XK = X, XK
        self.d = xdisplay.Display(display)
        root = self.d.screen().root
        self.window = root.create_window(1200, 700, 300, 200, 0, self.d.screen().root_depth,
                                         event_mask=X.KeyPressMask | X.KeyReleaseMask | X.FocusChangeMask
                                         | X.StructureNotifyMask)
        self.window.set_wm_name("key target")
        self.window.map()
        self.d.sync()
        wait_until("the key target window mapped",
                   lambda: self.window.get_attributes().map_state == X.IsViewable, STEP_TIMEOUT)
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        focus = self.d.get_input_focus().focus
        check(focus == self.window, "the key target did not get the keyboard focus")
        self.presses = []

    def keysym_name(self, keysym):
        """"Control_L", "c", ...: the keysym's name without the XK_ prefix."""
        if not hasattr(self, "_names"):
            self._names = {value: name[3:] for name, value in vars(self.XK).items()
                           if name.startswith("XK_") and isinstance(value, int)}
        return self._names.get(keysym, "0x%x" % keysym)

    def drain(self):
        self.d.sync()
        while self.d.pending_events():
            event = self.d.next_event()
            if event.type == self.X.KeyPress:
                keysym = self.d.keycode_to_keysym(event.detail, 0)
                self.presses.append((self.keysym_name(keysym), event.state))
        return self.presses

    def close(self):
        self.d.close()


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
        """The first showing descendant of root with that role (any role
        for None) and name.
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
                if (showing or hidden_leaves) and role in (None, child.getRole()) and child.name == name:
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



    def all_showing(self, root, role):
        """Every showing descendant of root with that role."""
        root.clear_cache()
        found, todo = [], [root]
        while todo:
            node = todo.pop(0)
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None and self.showing(child):
                    if child.getRole() == role:
                        found.append(child)
                    todo.append(child)
        return found

    def leftmost(self, nodes):
        return min(nodes, key=lambda n: self.centre(n)[0]) if nodes else None

    def checked(self, node):
        node.clear_cache()
        return node.getState().contains(self.pyatspi.STATE_CHECKED)

    def centre(self, node):
        """The middle of node on the screen."""
        node.clear_cache()
        box = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        check(box.width > 0 and box.height > 0, "%r has no area on the screen" % node.name)
        return box.x + box.width // 2, box.y + box.height // 2

    def click(self, node, keyboard):
        """A real click in the middle of node (XTest), as a user's."""
        check(self.sensitive(node), "%r is disabled" % node.name)
        x, y = self.centre(node)
        keyboard.click_at(x, y)
        log("clicked %r at (%d, %d)" % (node.name, x, y))

    def toasts(self):
        """The texts of the toasts on screen: each window's toast is a
        small top-level window named "Message" holding one label."""
        texts = []
        for window in self.windows():
            if window.name == "Message":
                window.clear_cache()
                texts += [self.name(c) for c in self.children(window) if c.getRole() == self.pyatspi.ROLE_LABEL]
        return texts

    def set_value(self, node, value):
        node.queryValue().currentValue = value
        log("set %r to %s" % (node.name, value))

    def value(self, node):
        node.clear_cache()
        return node.queryValue().currentValue


class App:
    """The real varek-studio on the session's display, registered on the
    accessibility bus of its own session bus."""

    def __init__(self, session, app_path):
        start_session_bus(session)
        # The test's side of the accessibility bus: found from the session bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = session.display
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import pyatspi
        from gi.repository import Atspi
        Atspi.set_timeout(10000, 30000)  # calls may be slow on a loaded machine
        self.pyatspi = pyatspi
        env = dict(session.env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.proc = session.spawn("varek-studio", [app_path], env=env)
        self.ui = Ui(pyatspi, self.proc.pid)
        self.main = wait_until("the main window on the accessibility bus",
                               lambda: self.alive() and self.ui.window_with(pyatspi.ROLE_PUSH_BUTTON, "Settings"),
                               START_TIMEOUT, 0.2)
        log("main window %r is on screen" % self.main.name)
        # The status row is the row that holds the "| Battery:" caption
        # (hidden while no ring is connected).
        caption = self.ui.find(self.main, pyatspi.ROLE_LABEL, "| Battery:", hidden_leaves=True)
        check(caption is not None, "no \"| Battery:\" label in the main window")
        self.status_row = caption.parent
        self.ring_status = self.ui.label_before(self.status_row, pyatspi.ROLE_PUSH_BUTTON, "Connect")
        self.battery = self.ui.label_after(self.status_row, "| Battery:")
        self.mode = self.ui.label_after(self.status_row, "| Mode:")
        self.last = self.ui.label_after(self.status_row, "| Last:")

    def alive(self):
        check(self.proc.poll() is None, "varek-studio ended with status %s" % self.proc.returncode)
        return True

    def button(self, window, name):
        found = wait_until("the %r button" % name,
                           lambda: self.alive() and self.ui.find(window, self.pyatspi.ROLE_PUSH_BUTTON, name),
                           STEP_TIMEOUT, 0.2)
        return found

    def press(self, window, name):
        self.ui.press(self.button(window, name))

    def open_settings(self):
        """Settings in the main window; returns the settings window."""
        self.press(self.main, "Settings")
        settings = wait_until("the settings window",
                              lambda: self.alive() and self.ui.window_with(self.pyatspi.ROLE_PUSH_BUTTON,
                                                                           "Device Management"),
                              STEP_TIMEOUT, 0.2)
        check(not self.ui.same(settings, self.main), "the settings window is the main window")
        return settings

    def close_settings(self, settings):
        self.press(settings, "Close")
        wait_until("the settings window to close",
                   lambda: not any(self.ui.same(w, settings) for w in self.ui.windows()), STEP_TIMEOUT, 0.2)

    def register_ring(self, settings, rings, choose=None):
        """Device Management -> Find Device -> select the row of `choose`
        (an address, or a function of the listed rows {address: row} and
        `selected(row)` that picks one; the first ring by default) -> Add
        Device, until the status row says "Connected" and the ring's own
        keepalive answer shows.  `rings` are the addresses the scan must
        list; returns the address registered."""
        ui, pyatspi = self.ui, self.pyatspi
        self.press(settings, "Device Management")
        self.press(settings, "Find Device")
        # The scan fills the table "Rings found", one row per ring.
        table = wait_until("the ring table", lambda: ui.find(settings, pyatspi.ROLE_TABLE, "Rings found"),
                           STEP_TIMEOUT, 0.2)

        def ring_rows():
            """{address: row} once every ring is listed."""
            self.alive()
            table.clear_cache()
            cells = table.queryTable()
            rows = {}
            for row in range(cells.nRows):
                name = cells.getAccessibleAt(row, 0)
                address = cells.getAccessibleAt(row, 1)
                if name is not None and address is not None:
                    check(name.name == RING_ROW_NAME, "row %d is named %r" % (row, name.name))
                    rows[address.name] = row
            return rows if set(rings) <= set(rows) else None

        rows = wait_until("%d ring(s) in the table" % len(rings), ring_rows, SCAN_TIMEOUT, 0.25)
        log("the scan listed %s" % rows)

        def selected(row):
            table.clear_cache()
            return table.queryTable().isRowSelected(row)

        target = choose(rows, selected) if callable(choose) else (choose or rings[0])
        if not selected(rows[target]):
            table.queryTable().addRowSelection(rows[target])
            wait_until("the row of %s selected" % target,
                       lambda: all(selected(rows[a]) == (a == target) for a in rings), STEP_TIMEOUT)
            log("selected row %d (%s)" % (rows[target], target))
        check(selected(rows[target]), "the row of %s is not selected" % target)

        add_button = self.button(settings, "Add Device")
        wait_until("Add Device enabled", lambda: ui.sensitive(add_button), STEP_TIMEOUT)
        ui.press(add_button)

        # Connected: the ring status in the main window's status row, and
        # the ring's own answer to the app's keepalive in the battery label.
        wait_until("\"Connected\" in the status row",
                   lambda: self.alive() and ui.name(self.ring_status) == "Connected" and ui.showing(self.battery),
                   CONNECT_TIMEOUT, 0.2)
        log("status row: %r" % ui.row_text(self.status_row))
        check(ring_state(target).get("Connected") == "true",
              "the selected ring has no link although the app says \"Connected\"")
        wait_until("the ring's own keepalive answer (87%)", lambda: ui.name(self.battery) == "87%",
                   STEP_TIMEOUT, 0.2)
        return target

    def wait_quiet(self, address):
        """Waits until the app stops writing to the ring (the ring's command
        log stops growing for QUIET_SECONDS): after registering, the app
        reads the ring's settings and profile."""
        quiet = {"count": -1, "since": time.monotonic()}

        def done_talking():
            self.alive()
            count = len(command_opcodes(address))
            now = time.monotonic()
            if count != quiet["count"]:
                quiet.update(count=count, since=now)
            return count > 0 and now - quiet["since"] >= QUIET_SECONDS

        wait_until("the app's exchanges with the ring to end", done_talking, CONNECT_TIMEOUT, 0.25)
