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
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import TestFailure, check, log, run_test, wait_until  # noqa: E402
from bluez_app import App, control, ring_state  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
# virtual-bluez's default ring and the second one the test command adds.
RINGS = ("C4:5A:00:00:05:01", "C4:5A:00:00:05:02")
BATTERY = 42  # the virtual ring itself reports 87
MODE, MODE_TEXT = 4, "Air"
GESTURE, GESTURE_TEXT = 21, "Touch > Swipe Up"


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: ring_over_bluez_e2e.py PATH/TO/varek-studio")
    check(os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"), "run me under virtual-bluez --private-bus")
    for address in RINGS:
        check(ring_state(address).get("Connected") == "false", "ring %s is linked before the test" % address)

    app_path = session.install_app(APP)
    session.start_xvfb()
    app = App(session, app_path)
    ui = app.ui

    # Register the ring whose row the scan did not preselect, so the choice
    # is really made here and Add Device has to follow it.
    settings = app.open_settings()
    target = app.register_ring(settings, RINGS,
                               choose=lambda rows, selected: next(a for a in RINGS if not selected(rows[a])))
    other = next(address for address in RINGS if address != target)
    check(ring_state(other).get("Connected") == "false", "the ring that was not selected got linked")
    app.close_settings(settings)

    # After registering, the app reads the ring's settings and profile; its
    # replies set the battery and reset the mode label.  Let that
    # conversation end before the ring speaks on its own.
    app.wait_quiet(target)

    # The ring sends a keepalive reply and a gesture.  Should one still
    # cross a reply the app asked for (a keepalive of its 30 s timer), it is
    # sent again until the status row shows it.
    def ring_sends(what, args, expected):
        for attempt in range(4):
            control(*args)
            try:
                wait_until("%s in the status row" % what,
                           lambda: all(ui.name(label) == text for label, text in expected), 8, 0.2)
                log("%s: status row %r" % (what, ui.row_text(app.status_row)))
                return
            except TestFailure as e:
                log("attempt %d: %s; status row %r" % (attempt + 1, e, ui.row_text(app.status_row)))
                app.alive()
        raise TestFailure("the status row never showed %s (shows %r)"
                          % ([text for _, text in expected], ui.row_text(app.status_row)))

    keepalive = "array:byte:%d,%d,0,%d" % (120, BATTERY, MODE)
    ring_sends("the keepalive reply", ("SendRaw", "string:" + target, keepalive),
               [(app.battery, "%d%%" % BATTERY), (app.mode, MODE_TEXT)])
    ring_sends("the gesture", ("SendGesture", "string:" + target, "byte:%d" % GESTURE), [(app.last, GESTURE_TEXT)])

    for label in (app.ring_status, app.battery, app.mode, app.last):
        check(ui.showing(label), "status label %r is not on screen" % ui.name(label))
    check(ui.name(app.ring_status) == "Connected", "ring status went to %r" % ui.name(app.ring_status))
    log("final status row: %r" % ui.row_text(app.status_row))
    session.stop(app.proc)


if __name__ == "__main__":
    run_test("ring-over-bluez", body)
