# Shared by the shell tests: sourced after their arguments are read.
#   $work            a scratch directory, removed on exit
#   pass/fail TEXT   one line each; fail counts
#   check NAME EXPECTED_STATUS PATTERN COMMAND...
#                    runs COMMAND (standard input from $check_input, else
#                    /dev/null) and wants that status and, unless PATTERN is
#                    empty, a line of its output (stdout and stderr) that
#                    matches it (extended regular expression)
#   finish_checks    the summary, and status 1 after any failure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {
    name=$1 want=$2 pattern=$3
    shift 3
    "$@" <"${check_input:-/dev/null}" >"$work/out" 2>&1
    status=$?
    if [ "$status" = "$want" ] && { [ -z "$pattern" ] || grep -qE -- "$pattern" "$work/out"; }; then
        pass "$name"
    else
        fail "$name: status $status (expected $want), output:"
        cat "$work/out"
    fi
}
finish_checks() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}
