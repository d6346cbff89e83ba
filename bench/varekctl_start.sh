#!/bin/sh
# The start of varekctl's commands that never talk to a ring ("--help",
# "paths"), beside a bare QtCore command-line program (bench_ctl_floor).
# Run on a Release build:
#
#   bench/varekctl_start.sh [BUILD_DIR] [RUNS] [OTHER_VAREKCTL]
#
# OTHER_VAREKCTL, a varekctl built from other code (a copy of the one before
# a change, say), is timed in the same runs.  With python3 the programs run
# in turns, in a new random order each round, so a change of the machine's
# load touches them all alike; it prints the wall-clock median and the mean
# processor time (user + system) of each, and both against the floor.
# Without python3, a loop of RUNS spawns per program timed with date +%s%N.
# The settings key comes from test values in the environment and HOME is a
# fresh directory, so no real key or settings file is read.
set -eu
build=${1:-build-rel}
runs=${2:-200}
other=${3:-}
ctl="$build/tools/varekctl"
floor="$build/bench/bench_ctl_floor"
for p in "$ctl" "$floor" ${other:+"$other"}; do
    [ -x "$p" ] || { echo "missing $p (build the varekctl and bench_ctl_floor targets)" >&2; exit 2; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export VAREK_SETTINGS_PASSPHRASE=bench-passphrase-0000000001 VAREK_SETTINGS_SALT=bench-salt-000001

echo "# load: $(uptime)"
if command -v python3 >/dev/null 2>&1; then
    python3 - "$runs" "$floor" "$ctl" "$other" <<'PY'
import os, random, statistics, sys, time
runs, floor, ctl, other = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
programs = [("floor", [floor])]
for label, exe in (("", ctl), (" (other)", other)):
    if exe:
        programs += [(f"varekctl --help{label}", [exe, "--help"]), (f"varekctl paths{label}", [exe, "paths"])]
quiet = os.open(os.devnull, os.O_WRONLY)
def run(argv):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, quiet, 1), (os.POSIX_SPAWN_DUP2, quiet, 2)])
    _, _, usage = os.wait4(pid, 0)
    return (time.perf_counter_ns() - start) / 1e6, (usage.ru_utime + usage.ru_stime) * 1e3
wall = {name: [] for name, _ in programs}
cpu = {name: [] for name, _ in programs}
for round in range(runs + 10):  # the first 10 rounds warm up
    for name, argv in random.sample(programs, len(programs)):
        w, c = run(argv)
        if round >= 10:
            wall[name].append(w)
            cpu[name].append(c)
floor_wall, floor_cpu = statistics.median(wall["floor"]), statistics.mean(cpu["floor"])
for name, _ in programs:
    w, c = statistics.median(wall[name]), statistics.mean(cpu[name])
    print(f"{name:32s} median {w:7.2f} ms {w / floor_wall:5.2f}x floor   processor {c:6.2f} ms {c / floor_cpu:5.2f}x")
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
    for exe in "$ctl" ${other:+"$other"}; do
        for cmd in "--help" "paths"; do
            t=$(time_runs "$exe" $cmd)
            echo "$exe $cmd: median $t us, floor $f us, $(awk "BEGIN {printf \"%.2f\", $t / $f}")x"
        done
    done
fi
