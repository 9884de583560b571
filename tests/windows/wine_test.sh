#!/usr/bin/env bash
# Runs one QtTest program under wine and prints its report: wine's standard
# output loses lines, so the report goes to a file. The exit code is the test's.
# WINEPREFIX and WINEPATH come from scripts/windows/test.
set -uo pipefail
program=$1
report=$(mktemp --suffix=.txt)
trap 'rm -f "$report"' EXIT
QT_QPA_PLATFORM=offscreen wine "$program" -o "$(winepath -w "$report" 2>/dev/null)",txt >/dev/null 2>&1
status=$?
cat "$report"
exit "$status"
