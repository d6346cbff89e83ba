#!/bin/sh
# The settings store when OpenSSL's libcrypto, loaded at its first use, has
# not the functions it needs (a library of that name without them comes
# first in LD_LIBRARY_PATH): saving and showing the settings fail with the
# reason and status 1, and no file is written; a command that never uses
# the key (paths) answers as before.
#
#   varekctl_libcrypto.sh VAREKCTL DIR_OF_THE_STAND_IN
set -u
ctl=$1
stand_in=$2
. "$(dirname "$0")/../checks.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export VAREK_SETTINGS_PASSPHRASE=libcrypto-test VAREK_SETTINGS_SALT=libcrypto-test-salt
file="$work/settings.json"
check_input="$work/in"
echo '{"Default": {}}' >"$check_input"
missing="^ERROR: OpenSSL's library has no EVP_sha256$"

check "save without the functions" 1 "$missing" env LD_LIBRARY_PATH="$stand_in" "$ctl" settings save --file "$file"
[ ! -e "$file" ] && pass "nothing written" || fail "a settings file was written"
"$ctl" paths >"$work/paths" 2>&1
if env LD_LIBRARY_PATH="$stand_in" "$ctl" paths 2>&1 | cmp -s - "$work/paths"; then
    pass "paths, which needs no key, unchanged without the functions"
else
    fail "paths differs without the functions"
fi

check "save with the real library" 0 "" "$ctl" settings save --file "$file"
check "show without the functions" 1 "$missing" env LD_LIBRARY_PATH="$stand_in" "$ctl" settings show --file "$file"
check "show with the real library" 0 '"Default"' "$ctl" settings show --file "$file"

finish_checks
