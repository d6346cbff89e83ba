#!/bin/sh
# The start of varekctl's commands that never talk to a ring ("--help",
# "paths"), beside a bare QtCore command-line program (bench_ctl_floor).
# Run on a Release build:
#
#   bench/varekctl_start.sh [BUILD_DIR] [RUNS]
#
# Uses hyperfine when installed (medians in its JSON export), else a loop of
# RUNS spawns per program timed with date +%s%N.  The settings key comes from
# test values in the environment and HOME is a fresh directory, so no real
# key or settings file is read.
set -eu
build=${1:-build-rel}
runs=${2:-200}
ctl="$build/tools/varekctl"
floor="$build/bench/bench_ctl_floor"
for p in "$ctl" "$floor"; do
    [ -x "$p" ] || { echo "missing $p (build the varekctl and bench_ctl_floor targets)" >&2; exit 2; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export VAREK_SETTINGS_PASSPHRASE=bench-passphrase-0000000001 VAREK_SETTINGS_SALT=bench-salt-000001

echo "# load: $(uptime)"
if command -v hyperfine >/dev/null 2>&1; then
    json="$home/hyperfine.json"
    hyperfine -N -i --warmup 20 --runs "$runs" --export-json "$json" \
        -n floor "$floor" \
        -n "varekctl --help" "$ctl --help" \
        -n "varekctl paths" "$ctl paths" >/dev/null 2>&1 || true
    python3 - "$json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
floor = statistics.median(results[0]["times"])
for r in results:
    m = statistics.median(r["times"])
    print(f"{r['command']:24s} median {m * 1000:7.2f} ms  {m / floor:5.2f}x floor")
PY
else
    median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
    time_runs() {
        i=0
        while [ $i -lt "$runs" ]; do
            s=$(date +%s%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s%N)
            echo $(( (e - s) / 1000 )); i=$((i + 1))
        done | median
    }
    f=$(time_runs "$floor")
    for cmd in "--help" "paths"; do
        t=$(time_runs "$ctl" $cmd)
        echo "varekctl $cmd: median $t us, floor $f us, $(awk "BEGIN {printf \"%.2f\", $t / $f}")x"
    done
fi
