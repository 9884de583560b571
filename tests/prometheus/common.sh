# shellcheck shell=bash
# What the monitoring tests share, sourced after `set -euo pipefail`:
#   work                          a folder of their own, removed on exit
#   pids+=($!)                    a process to stop on exit, by its pid
#   fail TEXT...                  says FAIL and exits 1
#   start_box BUILD LINK [SIM-ARGS...]   a simulated box at LINK, once it is there

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

start_box() {
  local build=$1 link=$2
  shift 2
  "$build/bin/sorvane-box-sim" --link "$link" "$@" >/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$link" ] && return 0; sleep 0.1; done
  fail "no simulated box at $link"
}
