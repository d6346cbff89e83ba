#!/bin/sh
# varekctl and its host input module (Linux):
#   - varekctl itself needs none of the display, D-Bus or Bluetooth libraries;
#   - with the module, "action report" reaches the X11 backend (no display
#     here: its error line, status 1), so the module binds to this varekctl;
#   - a copy of varekctl alone in a directory (no module beside it nor in
#     ../lib/varek-studio) still prints its help and records actions, and
#     the actions that need this machine's input fail with a clear message
#     and status 1.
#
#   varekctl_modules.sh VAREKCTL
set -u
ctl=$1
. "$(dirname "$0")/../checks.sh"

needed=$(readelf -d "$ctl" | grep NEEDED | grep -oE 'lib(X[^]]*|xcb[^]]*|Qt6DBus[^]]*|dbus[^]]*|Qt6Bluetooth[^]]*)' | tr '\n' ' ')
[ -z "$needed" ] && pass "varekctl links no display, D-Bus or Bluetooth library" || fail "varekctl links: $needed"

shortcut='{"selected": "radioKeyboard", "keySequence": "Ctrl+C"}'
check "the module's X11 input without a display" 1 "^Notification Handler Error: Cannot open X display" \
    env -u DISPLAY -u WAYLAND_DISPLAY VAREK_INPUT=x11 "$ctl" action report 030a00000000

mkdir "$work/alone" && cp "$ctl" "$work/alone/varekctl"
alone="$work/alone/varekctl"
check "--help without the module" 0 "^  action run" "$alone" --help
check "action run --record without the module" 0 "^EVENT: press Control" "$alone" action run --record "$shortcut"
missing="^varekctl action: the host input module cannot be loaded \(.+\)$"
check "action run without the module" 1 "$missing" "$alone" action run "$shortcut"
check "action report without the module" 1 "$missing" "$alone" action report 030a00000000

finish_checks
