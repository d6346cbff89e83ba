#!/usr/bin/env bash
# Installs the build tree into a temporary DESTDIR and checks what lands
# there: the file list, the desktop entry, the AppStream metadata, the icon
# sizes, and that the installed varekctl and varek-studio start from the
# installed tree and find their data in <prefix>/share/varek-studio.
#
#   check_install.sh BUILD_DIR SOURCE_DIR APP_ID VERSION SIZE...
set -euo pipefail
build=$1 source=$2 id=$3 version=$4
shift 4
sizes=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" \
    || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
prefix="$work/root/usr"
data="$prefix/share/varek-studio"

# --- the file list ------------------------------------------------------------
top=$(cd "$work/root" && ls -A)
[ "$top" = usr ] && pass "everything under the prefix" || fail "outside the prefix: $top"
bins=$(cd "$prefix/bin" && ls -A | tr '\n' ' ')
[ "$bins" = "varek-studio varekctl " ] && pass "bin: $bins" || fail "bin holds: $bins"
shares=$(cd "$prefix/share" && ls -A | tr '\n' ' ')
[ "$shares" = "applications icons kwin metainfo varek-studio " ] && pass "share: $shares" \
    || fail "share holds: $shares"
for exe in varek-studio varekctl; do
    [ -x "$prefix/bin/$exe" ] || fail "$exe not executable"
    if readelf -d "$prefix/bin/$exe" | grep -qE 'RPATH|RUNPATH'; then
        fail "$exe keeps a build-tree run path"
    fi
done

shipped=0
for gif in "$source"/assets/*.gif; do
    shipped=$((shipped + 1))
    cmp -s "$gif" "$data/assets/$(basename "$gif")" || fail "animation $(basename "$gif") missing or different"
done
installed=$(find "$data/assets" -type f | wc -l)
[ "$shipped" -gt 0 ] && [ "$installed" = "$shipped" ] && pass "$installed animations" \
    || fail "$installed animations installed, $shipped in assets/"

# --- desktop entry, metadata, icons -------------------------------------------
desktop="$prefix/share/applications/$id.desktop"
if desktop-file-validate "$desktop"; then pass "desktop-file-validate"; else fail "desktop-file-validate"; fi
grep -qx "Icon=$id" "$desktop" || fail "desktop entry does not name the icon $id"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_name" ] || fail "desktop entry runs '$exec_name', not an installed program"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
if appstreamcli validate --no-net "$metainfo"; then pass "appstreamcli validate"; else fail "appstreamcli validate"; fi
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

for size in "${sizes[@]}"; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA"; then
        pass "icon ${size}x${size}"
    else
        fail "icon ${size}x${size}: $(file "$icon" 2>&1)"
    fi
done

# --- the installed programs -------------------------------------------------
snapshot() { (cd "$work/root" && find . ! -name settings-key.conf | sort && find . -type f -exec md5sum {} + | sort); }
snapshot >"$work/tree-before"
# A home of their own, no settings key from the environment, the offscreen
# platform, and a temporary directory of their own for the single-instance
# segment (an app the user runs does not stop this one, nor the other way).
run_installed() {
    local home=$1
    shift
    mkdir -p "$home/tmp" && chmod 700 "$home/tmp"
    env -u VAREK_SETTINGS_PASSPHRASE -u VAREK_SETTINGS_SALT -u APPIMAGE -u APPDIR -u VAREK_STUDIO_DEMO \
        HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/tmp" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen "$@"
}
expect_line() { # FILE LINE
    if grep -qxF -- "$2" "$1"; then pass "$2"; else fail "expected '$2' in:"; cat "$1"; fi
}

home="$work/home-a"
if run_installed "$home" "$prefix/bin/varekctl" --help >"$work/help.txt" 2>&1; then
    grep -q '^  paths ' "$work/help.txt" && pass "varekctl --help" || fail "varekctl --help lists no paths command"
else
    fail "installed varekctl --help"; cat "$work/help.txt"
fi

user_key="$home/config/Orbelune/VarekStudio/settings-key.conf"
run_installed "$home" "$prefix/bin/varekctl" paths >"$work/paths.txt" 2>&1 || fail "varekctl paths: status $?"
# varekctl's ring commands load the Bluetooth module from the installed
# library directory (no system bus here: the scan itself fails at once).
run_installed "$home" env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent timeout 60 \
    "$prefix/bin/varekctl" ring scan >"$work/ring.txt" 2>&1 || true
if grep -q 'Bluetooth module cannot be loaded' "$work/ring.txt"; then
    fail "installed varekctl finds no Bluetooth module"; cat "$work/ring.txt"
else
    pass "varekctl ring loads its Bluetooth module"
fi
# ... and "varekctl action" its host input module (no display here: the X11
# input's own error comes back).
run_installed "$home" env -u DISPLAY -u WAYLAND_DISPLAY VAREK_INPUT=x11 timeout 60 \
    "$prefix/bin/varekctl" action report 030a00000000 >"$work/action.txt" 2>&1 || true
if grep -q 'Cannot open X display' "$work/action.txt"; then
    pass "varekctl action loads its host input module"
else
    fail "installed varekctl action finds no host input module"; cat "$work/action.txt"
fi
expect_line "$work/paths.txt" "resources: $data"
expect_line "$work/paths.txt" "assets: $data/assets ($shipped animations)"
expect_line "$work/paths.txt" "settings: $home/data/Orbelune/VarekStudio/settings.json"
expect_line "$work/paths.txt" "settings key: $user_key (per-user file, not created yet)"

# The app itself, without a deployment key: it makes the per-user key.
status=0
run_installed "$home" env VAREK_STUDIO_QUIT_AFTER_MS=500 timeout 60 "$prefix/bin/varek-studio" \
    >"$work/app-a.log" 2>&1 || status=$?
[ "$status" = 0 ] && pass "varek-studio started and quit" || { fail "varek-studio: status $status"; cat "$work/app-a.log"; }
[ -f "$user_key" ] && pass "without a deployment key the app made the per-user key" \
    || fail "no per-user key after the first start"

# With the packager's key in <prefix>/share/varek-studio the app uses that
# one and makes no per-user key: it looked into its installed data directory.
printf '# shared by every installation\npassphrase=install-test-passphrase-001\nsalt=install-test-salt\n' \
    >"$data/settings-key.conf"
home="$work/home-b"
status=0
run_installed "$home" env VAREK_STUDIO_QUIT_AFTER_MS=500 timeout 60 "$prefix/bin/varek-studio" \
    >"$work/app-b.log" 2>&1 || status=$?
[ "$status" = 0 ] && pass "varek-studio started and quit" || { fail "varek-studio: status $status"; cat "$work/app-b.log"; }
[ ! -e "$home/config/Orbelune/VarekStudio/settings-key.conf" ] \
    && pass "with the deployment key the app made no per-user key" \
    || fail "the app made a per-user key although $data/settings-key.conf is there"
run_installed "$home" "$prefix/bin/varekctl" paths >"$work/paths-b.txt" 2>&1 || fail "varekctl paths: status $?"
expect_line "$work/paths-b.txt" "settings key: $data/settings-key.conf (deployment file)"

# The programs wrote nothing into the installed tree.
rm "$data/settings-key.conf"
snapshot >"$work/tree-after"
if diff "$work/tree-before" "$work/tree-after" >"$work/tree.diff"; then
    pass "nothing written into the installed tree"
else
    fail "the installed tree changed:"; cat "$work/tree.diff"
fi

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all install checks passed"
