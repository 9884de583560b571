#!/usr/bin/env bash
# Runs a timing test with every core busy: a load generator beside it (more
# spinning threads than cores) and several copies of the test at once, round
# after round, so that a fault that shows in one run of two cannot pass.
# The load lasts for this script only; it is stopped by its pid.
# usage: under_load.sh LOAD_PROGRAM COPIES ROUNDS TEST_PROGRAM [TEST_FUNCTION...]
set -u
load=$1 copies=$2 rounds=$3 test=$4
shift 4
work=$(mktemp -d)
"$load" --seconds 1800 &
load_pid=$!
trap 'kill "$load_pid" 2>/dev/null; wait "$load_pid" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
runs=0 failures=0
for round in $(seq "$rounds"); do
    pids=()
    for copy in $(seq "$copies"); do
        dir="$work/$round.$copy"
        mkdir -p "$dir/state" "$dir/runtime"
        SORVANE_TEST_BUSY_PC=1 XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
            "$test" "$@" >"$dir/out" 2>&1 &
        pids+=($!)
    done
    for i in "${!pids[@]}"; do
        runs=$((runs + 1))
        if ! wait "${pids[$i]}"; then
            failures=$((failures + 1))
            echo "== round $round, copy $((i + 1)) failed:"
            grep -E -A1 '^(FAIL!|QFATAL)' "$work/$round.$((i + 1))/out"
        fi
    done
    echo "round $round of $rounds: $copies copies at once beside $("$load" --count) spinning threads"
done
echo "$(basename "$test") ${*:-}: $((runs - failures)) of $runs runs passed under load"
[ "$failures" -eq 0 ]
