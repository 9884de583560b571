#!/usr/bin/env bash
# A test program run in parts: every one of its functions and data rows is
# named by one of the parts, so that none is left out when one is added.
# Usage: check_parts.sh PROGRAM SELECTOR... (a function, or function:row)
set -euo pipefail
program=$1
shift
selectors=("$@")
covered() {
  local selector
  for selector in "${selectors[@]}"; do
    if [ "$selector" = "$1" ] || [ "$selector" = "$1:$2" ]; then return 0; fi
  done
  return 1
}
listed=$("$program" -datatags)
[ -n "$listed" ] || { echo "$program listed no tests" >&2; exit 1; }
missing=0
while read -r _class function row; do
  covered "$function" "$row" && continue
  echo "not in any part: $function${row:+:$row}" >&2
  missing=1
done <<<"$listed"
exit "$missing"
