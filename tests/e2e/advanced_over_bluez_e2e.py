#!/usr/bin/env python3
"""End to end: the advanced customization page of the real varek-studio
changes the ring's behaviour flags over QtBluetooth against the virtual
BlueZ, driven from outside (AT-SPI, and XTest for the check box a user
clicks).

Run under `virtual-bluez --private-bus -- advanced_over_bluez_e2e.py APP`.

Steps: register the ring; open "Advanced Customizations": the page reads
the ring (edge scroll on, not inverted, step 32, the factory values);
click "Invert edge scroll", set "Edge Scroll Step" to 57, Save: the page
says "Advanced Customization saved to device" and the ring holds the
cursor flag word with the invert bit added and step 57.  Default puts the
controls back to the factory values; opening the page again reads the
ring's values back into them.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run_test, wait_until  # noqa: E402
from bluez_app import STEP_TIMEOUT, App, Keyboard, ring_state  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
RING = "C4:5A:00:00:05:01"  # virtual-bluez's default ring
PAGE = "Advanced\nCustomizations"
CURSOR_GROUP = 5
EDGE_SCROLL_INVERT = 1 << 8  # bit of the cursor flag word
FACTORY_STEP, NEW_STEP = 32, 57
SAVED = "Advanced Customization saved to device"
REFRESH_TIMEOUT = 30  # five flag groups and the step, 0.1 s apart


def body(session):
    check(APP and os.access(APP, os.X_OK), "usage: advanced_over_bluez_e2e.py PATH/TO/varek-studio")
    check(os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"), "run me under virtual-bluez --private-bus")
    state = ring_state(RING)
    check(state.get("Connected") == "false", "the ring is linked before the test")
    factory_word = int(state["FlagGroup%d" % CURSOR_GROUP])
    check(not factory_word & EDGE_SCROLL_INVERT, "the ring starts with edge scroll inverted")
    check(int(state["EdgeScrollStep"]) == FACTORY_STEP, "the ring starts with step %s" % state["EdgeScrollStep"])

    app_path = session.install_app(APP)
    session.start_xvfb()
    app = App(session, app_path)
    ui, pyatspi = app.ui, app.pyatspi
    keyboard = Keyboard(session.display)

    settings = app.open_settings()
    app.register_ring(settings, [RING])
    app.wait_quiet(RING)

    def control(role, name):
        return wait_until("%r on the page" % name, lambda: app.alive() and ui.find(settings, role, name),
                          STEP_TIMEOUT, 0.2)

    def open_page():
        """Opens the page and waits for its read of the ring to end."""
        app.press(settings, PAGE)
        app.wait_quiet(RING)
        step = control(pyatspi.ROLE_SLIDER, "Edge Scroll Step")
        invert = control(pyatspi.ROLE_CHECK_BOX, "Invert edge scroll")
        return invert, step

    invert, step = open_page()
    check(not ui.checked(invert), "\"Invert edge scroll\" is checked although the ring's word has no invert bit")
    check(ui.value(step) == FACTORY_STEP, "the step slider shows %s, the ring has %d" % (ui.value(step), FACTORY_STEP))

    ui.click(invert, keyboard)
    wait_until("\"Invert edge scroll\" checked", lambda: ui.checked(invert), STEP_TIMEOUT, 0.1)
    ui.set_value(step, NEW_STEP)
    wait_until("the step label", lambda: ui.find(settings, pyatspi.ROLE_LABEL, "Edge Scroll Step (%d)" % NEW_STEP),
               STEP_TIMEOUT, 0.1)
    app.press(settings, "Save")
    wait_until("\"%s\"" % SAVED, lambda: app.alive() and SAVED in ui.toasts(), REFRESH_TIMEOUT, 0.1)

    # The ring holds the new word and step.
    state = ring_state(RING)
    log("ring state after Save: %s" % state)
    check(int(state["FlagGroup%d" % CURSOR_GROUP]) == factory_word | EDGE_SCROLL_INVERT,
          "the ring's cursor word is 0x%04x, expected 0x%04x"
          % (int(state["FlagGroup%d" % CURSOR_GROUP]), factory_word | EDGE_SCROLL_INVERT))
    check(int(state["EdgeScrollStep"]) == NEW_STEP, "the ring's step is %s" % state["EdgeScrollStep"])

    # Default shows the factory values; opening the page reads the ring's.
    app.press(settings, "Default")
    wait_until("Default to clear \"Invert edge scroll\"", lambda: not ui.checked(invert), STEP_TIMEOUT, 0.1)
    invert, step = open_page()
    wait_until("the ring's values back on the page",
               lambda: ui.checked(invert) and ui.value(step) == NEW_STEP, REFRESH_TIMEOUT, 0.2)
    check(ui.find(settings, pyatspi.ROLE_LABEL, "Edge Scroll Step (%d)" % NEW_STEP),
          "the step label does not say %d" % NEW_STEP)
    keyboard.close()
    session.stop(app.proc)


if __name__ == "__main__":
    run_test("advanced-over-bluez", body, budget=150)
