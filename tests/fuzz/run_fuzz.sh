#!/usr/bin/env bash
# Builds libFuzzer targets (clang, ASan, UBSan) in their own build tree and
# runs each for a bounded time.  Fails on any crash, hang, leak, sanitizer
# report or violated property.
#   tests/fuzz/run_fuzz.sh [WORK_DIR [TARGET...]]
# Without targets: every target (the profile codec's and those of the
# readers of outside input).  FUZZ_SECONDS sets the time per target
# (default 25); a soak sets it higher, e.g. FUZZ_SECONDS=600.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$here/../../build-fuzz}
shift || true
seconds=${FUZZ_SECONDS:-25}
cxx=${CXX_FUZZ:-clang++}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_profile_decoder fuzz_profile_roundtrip fuzz_json_reader fuzz_settings_file
             fuzz_exchange_file fuzz_key_file fuzz_router)
fi

mkdir -p "$work"
cmake -S "$here/harness" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j2 --target "${targets[@]}" >"$work/build.log" 2>&1 \
    || { tail -50 "$work/build.log"; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Longest input per target: the text readers get room for real files.
max_len() {
    case $1 in
        fuzz_json_reader|fuzz_settings_file|fuzz_exchange_file) echo 4096 ;;
        *) echo 512 ;;
    esac
}

# Longest time for one input: generous, as a loaded machine slows the wall
# clock; the JSON reader's wide objects take longest.
per_input_timeout() {
    case $1 in
        fuzz_json_reader) echo 60 ;;
        *) echo 30 ;;
    esac
}

status=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    seeds=$here/corpus/${name#profile_}
    found=$work/corpus-$target
    artifacts=$work/artifacts-$target
    rm -rf "$artifacts"
    mkdir -p "$found" "$artifacts"
    echo "== $target: ${seconds}s"
    if ! "$work/build/$target" -max_total_time="$seconds" -timeout="$(per_input_timeout "$target")" -rss_limit_mb=2048 \
            -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$found" "$seeds" >"$work/$target.log" 2>&1; then
        echo "!! $target failed"
        tail -60 "$work/$target.log"
        ls -l "$artifacts"
        status=1
    else
        grep -E "stat::number_of_executed_units|Done" "$work/$target.log" | tail -2 || true
    fi
done
exit $status
