#!/usr/bin/env python3
"""End to end: a gesture edited in the real varek-studio runs on the host,
and the profile is flashed onto the ring and read back, over QtBluetooth
against the virtual BlueZ, driven from outside (AT-SPI, and XTest for the
keyboard and pointer input a user gives).

Run under `virtual-bluez --private-bus -- editor_over_bluez_e2e.py APP
VAREKCTL`; varekctl writes the starting settings file and reads the file
the app saved (the test's own settings key is in the environment).

Steps: a settings file with a user profile "Work" and a ring that stores
a profile without entries; register the ring; in
the local view choose "Work" in the profile selector, Touch > Swipe Up,
"Keyboard Shortcut", "Ctrl" and the key C (typed), Save: the file holds the
shortcut record.  A window of the test's own takes the keyboard focus, the
ring sends gesture 21, and that window receives Control then c with Control
held.  Flash in the main window, Flash in the dialog: "Profile flashed
successfully!", and the ring stores the image varekctl compiles from "Work".
On-Ring, then the view's refresh button: the readback lands in "Ring
Snapshot", which holds the same records as "Work".
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, run_test, wait_until  # noqa: E402
from bluez_app import STEP_TIMEOUT, App, Keyboard, KeyTarget, control, ring_bytes, ring_state  # noqa: E402

APP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
VAREKCTL = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
RING = "C4:5A:00:00:05:01"  # virtual-bluez's default ring
GESTURE, GESTURE_KEY, GESTURE_TEXT = 21, "actionSwipeUp", "Touch > Swipe Up"
SHORTCUT_RECORD = {"selected": "radioKeyboard", "keySequence": "Ctrl+C"}
EMPTY_IMAGE = bytes([1, 0, 0, 0])  # version 1, no flags, no entries
FLASH_TIMEOUT = 40  # the flash's mandated pauses take several seconds


def varekctl(session, *args, text=None):
    done = subprocess.run([VAREKCTL, *args], env=session.env, input=(text or "").encode(),
                          capture_output=True, timeout=30)
    check(done.returncode == 0, "varekctl %s exited %d: %s"
          % (" ".join(args), done.returncode, done.stderr.decode(errors="replace").strip()))
    return done.stdout.decode()


def body(session):
    check(APP and os.access(APP, os.X_OK) and VAREKCTL and os.access(VAREKCTL, os.X_OK),
          "usage: editor_over_bluez_e2e.py PATH/TO/varek-studio PATH/TO/varekctl")
    check(os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"), "run me under virtual-bluez --private-bus")
    check(ring_state(RING).get("Connected") == "false", "the ring is linked before the test")
    # The ring starts with a profile of no entries, so only the flash can
    # put the records of "Work" on it.
    control("SetStoredImage", "string:" + RING, "array:byte:" + ",".join(str(b) for b in EMPTY_IMAGE))
    check(ring_bytes("StoredImage", RING) == EMPTY_IMAGE, "the ring did not take the empty profile")

    app_path = session.install_app(APP)
    # A development build keeps its settings file beside the executable.
    settings_file = os.path.join(os.path.dirname(app_path), "settings.json")
    varekctl(session, "settings", "save", "--file", settings_file, text=json.dumps({"Work": {}}))

    def document():
        return json.loads(varekctl(session, "settings", "show", "--file", settings_file))

    session.start_xvfb()
    app = App(session, app_path)
    ui, pyatspi = app.ui, app.pyatspi
    main = app.main
    keyboard = Keyboard(session.display)

    settings = app.open_settings()
    app.register_ring(settings, [RING])
    app.close_settings(settings)
    app.wait_quiet(RING)

    # The local view, with the profile "Work" chosen in the selector.
    local = app.button(main, "Local")
    if ui.sensitive(local):
        ui.press(local)
    # A combo box is named after its current item, and the application
    # selector beside the profile selector shows the same profile first: the
    # profile selector is the one described (its tooltip) as "Profile".
    def profile_selector():
        for node in ui.all_showing(main, pyatspi.ROLE_COMBO_BOX):
            if node.description == "Profile" and ui.name(node) == "Default":
                return node
        return None

    profile = wait_until("the profile selector", profile_selector, STEP_TIMEOUT, 0.2)
    wait_until("the profile selector enabled", lambda: ui.sensitive(profile), STEP_TIMEOUT, 0.2)
    ui.click(profile, keyboard)
    keyboard.tap("w")
    keyboard.tap("Return")
    wait_until("\"Work\" in the profile selector", lambda: ui.name(profile) == "Work", STEP_TIMEOUT, 0.1)

    # Touch > Swipe Up gets "Keyboard Shortcut", Ctrl and the key C.
    app.press(main, "Touch  \u203a")
    app.press(main, "Swipe Up")
    radio = wait_until("the Keyboard Shortcut choice",
                       lambda: ui.find(main, pyatspi.ROLE_RADIO_BUTTON, "Keyboard Shortcut"), STEP_TIMEOUT, 0.2)
    ui.click(radio, keyboard)
    wait_until("Keyboard Shortcut chosen", lambda: ui.checked(radio), STEP_TIMEOUT, 0.1)
    # The first modifier is the left one of the two showing "None".
    modifier = wait_until("the first modifier",
                          lambda: ui.leftmost([c for c in ui.all_showing(main, pyatspi.ROLE_COMBO_BOX)
                                               if ui.name(c) == "None"]), STEP_TIMEOUT, 0.2)
    ui.click(modifier, keyboard)
    keyboard.tap("c")
    keyboard.tap("Return")
    wait_until("\"Ctrl\" as the first modifier", lambda: ui.name(modifier) == "Ctrl", STEP_TIMEOUT, 0.1)
    key_field = wait_until("the shortcut key field",
                           lambda: ui.find(main, None, "shortcut key"), STEP_TIMEOUT, 0.2)
    ui.click(key_field, keyboard)
    keyboard.tap("c")
    app.press(main, "Save")

    def saved_record():
        app.alive()
        return document().get("Work", {}).get(GESTURE_KEY)

    record = wait_until("the shortcut record in the settings file", saved_record, STEP_TIMEOUT, 0.3)
    log("stored record: %s" % json.dumps(record))
    check(record == SHORTCUT_RECORD, "the stored record is %s, not %s" % (record, SHORTCUT_RECORD))

    # Another window has the keyboard focus; the ring reports Swipe Up and
    # that window receives Control+C.
    target = KeyTarget(session.display)
    control("SendGesture", "string:" + RING, "byte:%d" % GESTURE)

    def got_ctrl_c():
        app.alive()
        presses = target.drain()
        names = [name for name, _ in presses]
        if "c" not in names:
            return None
        state = presses[names.index("c")][1]
        return names[:names.index("c")].count("Control_L") == 1 and bool(state & target.X.ControlMask)

    try:
        wait_until("Control+C in the test's window", got_ctrl_c, STEP_TIMEOUT, 0.1)
    except Exception:
        log("keys received: %s; last gesture %r" % (target.presses, ui.name(app.last)))
        raise
    log("keys received: %s" % target.presses)
    wait_until("%r as the last gesture" % GESTURE_TEXT, lambda: ui.name(app.last) == GESTURE_TEXT, STEP_TIMEOUT, 0.2)
    target.close()

    # The readback of the connection stored the ring's empty profile.
    check(document().get("Ring Snapshot") == {}, "\"Ring Snapshot\" is %s before the flash"
          % document().get("Ring Snapshot"))

    # Flash "Work" from the dialog.
    app.press(main, "Flash")

    def flash_dialog():
        app.alive()
        for window in ui.windows():
            if not ui.same(window, main) and ui.find(window, pyatspi.ROLE_PUSH_BUTTON, "Flash"):
                return window
        return None

    dialog = wait_until("the flash dialog", flash_dialog, STEP_TIMEOUT, 0.2)
    app.press(dialog, "Flash")
    wait_until("\"Profile flashed successfully!\"",
               lambda: app.alive() and ui.find(dialog, pyatspi.ROLE_LABEL, "Profile flashed successfully!"),
               FLASH_TIMEOUT, 0.3)
    app.press(dialog, "OK")
    wait_until("the flash dialog to close",
               lambda: not any(ui.same(w, dialog) for w in ui.windows()), STEP_TIMEOUT, 0.2)

    work = document()["Work"]
    profile_file = os.path.join(session.tmpdir, "work.json")
    with open(profile_file, "w") as f:
        json.dump(work, f)
    compiled = varekctl(session, "profile", "compile", profile_file).strip()
    stored = ring_bytes("StoredImage", RING).hex()
    check(stored == compiled, "the ring stores %s, varekctl compiles %s" % (stored, compiled))
    log("the ring stores the image of \"Work\" (%d bytes)" % (len(stored) // 2))

    # Read it back in the ring view.
    app.press(main, "On-Ring")
    app.press(main, "Refresh ring profile")

    def snapshot_is_work():
        app.alive()
        doc = document()
        return doc.get("Ring Snapshot") == doc["Work"]

    wait_until("\"Ring Snapshot\" holding the records of \"Work\"", snapshot_is_work, FLASH_TIMEOUT, 0.5)
    log("Ring Snapshot: %s" % json.dumps(document()["Ring Snapshot"]))
    keyboard.close()
    session.stop(app.proc)


if __name__ == "__main__":
    run_test("editor-over-bluez", body, budget=170)
