#!/usr/bin/env bash
# Runs a fuzz target for a bounded time from its seeds; new inputs and any
# crash go to a temporary folder, so the seeds in the repository stay as they are.
set -euo pipefail
target=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
if ! "$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
  "$work/corpus" "$seeds" 2>"$work/log"; then
  tail -n 40 "$work/log"
  for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
    [ -e "$crash" ] && { echo "input:"; od -c "$crash" | head -n 20; }
  done
  exit 1
fi
tail -n 1 "$work/log"
