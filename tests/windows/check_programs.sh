#!/usr/bin/env bash
# sorvanectl.exe and the window under wine against the simulator on pseudo-
# terminals mapped as COM ports: ports, read, write (its first byte against
# the second it names), check (the truth within the stated uncertainty, on a
# pty and on a simulated wire), history, the textfile, UTF-8 output, a port
# that goes away; the window's Read and its picture; the portable zip run
# without the build's DLLs, Qt's German found in it; the installer installed
# and removed silently.
# Usage: check_programs.sh SOURCE BUILD RUN (RUN from scripts/windows/test,
# with COM1-COM20 mapped to RUN/ports/comN).
set -euo pipefail
source_dir=$1
build=$2
run=$3
sim=$source_dir/build/bin/sorvane-box-sim
ctl=$build/bin/sorvanectl.exe
work=$run/programs
mkdir -p "$work"
failures=0
passes=0
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
pass() { echo "PASS: $1"; passes=$((passes + 1)); }
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }
win() { winepath -w "$1"; }

# start_box COMn [simulator options]: a box on COMn, logging to RUN/programs/COMn.log
start_box() {
  local com=$1 n=${1#COM}
  shift
  rm -f "$run/ports/com$n"
  "$sim" --link "$run/ports/com$n" --log "$work/$com.log" "$@" >"$work/$com.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$run/ports/com$n" ] && return 0; sleep 0.1; done
  echo "the simulator did not start on $com" >&2
  return 1
}

history=$work/history.sqlite
ini=$work/sorvane-setup.ini
: >"$ini"
ctl_run() { wine "$ctl" --settings "$(win "$ini")" --history "$(win "$history")" "$@"; }

start_box COM3 --offset 1500
start_box COM4 --wire --offset -700

# ports: the boxes free, unmapped ports without a device.
out=$(ctl_run ports 2>&1 | tr -d '\r') || true
echo "$out" | grep -Eq '^COM3 +COM3 +free$' && echo "$out" | grep -Eq '^COM4 +COM4 +free$' &&
  echo "$out" | grep -Eq '^COM7 +COM7 +no device$' && [ "$(echo "$out" | grep -c .)" -eq 20 ] &&
  pass "ports lists COM1-COM20, the boxes free, the others without a device" ||
  fail "ports: $out"

# read
out=$(ctl_run --port COM3 read 2>&1 | tr -d '\r') || true
echo "$out" | grep -Eq '^date +20[0-9][0-9]-[01][0-9]-[0-3][0-9]$' &&
  echo "$out" | grep -Eq '^time +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$' &&
  echo "$out" | grep -Eq '^mode +gps$' && grep -q 'time-query' "$work/COM3.log" &&
  pass "read gives the box's date, time and mode" || fail "read: $out"

# check: the truth (the simulator's offset) within the stated uncertainty.
# A check that a busy PC kept from confirming says so, UNKNOWN with no
# offset, and is no miss; most runs must measure, and none may be wrong.
covered() { # JSON TRUTH_MS
  jq -e --argjson truth "$2" '.offset_ms != null and
    ((.offset_ms - $truth) | fabs) <= .uncertainty_ms' <<<"$1" >/dev/null
}
too_busy() { # JSON
  jq -e '.state == "UNKNOWN" and .offset_ms == null and
    (.message | test("the PC was too busy"))' <<<"$1" >/dev/null
}
for box_and_truth in "COM3 1500" "COM4 -700"; do
  set -- $box_and_truth
  worst=0
  missed=0
  busy=0
  for i in 1 2 3 4 5; do
    json=$(ctl_run --json --port "$1" check --allow-unsynced -t 5 2>/dev/null | tr -d '\r') || true
    if covered "$json" "$2"; then
      worst=$(jq --argjson w "$worst" '[$w, .uncertainty_ms] | max' <<<"$json")
    elif too_busy "$json"; then
      busy=$((busy + 1))
      echo "  $1 run $i, not confirmed: $(jq -r .message <<<"$json")" >&2
    else
      missed=$((missed + 1))
      echo "  $1 run $i: $json" >&2
    fi
  done
  measured=$((5 - missed - busy))
  busy_note=""
  [ "$busy" -eq 0 ] || busy_note=", $busy not confirmed on a busy PC"
  [ "$missed" -eq 0 ] && [ "$measured" -ge 3 ] &&
    pass "check on $1 covers the truth ($2 ms) in $measured of 5 runs, widest ±$worst ms$busy_note" ||
    fail "check on $1 missed the truth in $missed of 5 runs, $busy not confirmed on a busy PC"
done

# The PC clock's state is never "synchronised" without the time service saying so.
json=$(ctl_run --json --port COM3 check -t 5 2>/dev/null | tr -d '\r') || true
jq -e '.pc_clock.state != "synchronised"' <<<"$json" >/dev/null && pass "no time service: the PC clock is not called synchronised (state $(jq -r .pc_clock.state <<<"$json"))" ||
  fail "the PC clock is synchronised under wine: $json"

# write: the first byte of each setting frame against the second it names.
worst_us=0
for i in 1 2 3; do
  ctl_run --port COM3 write --allow-unsynced >/dev/null 2>&1 || fail "write $i"
done
while read -r fraction; do
  us=$((10#$fraction))
  [ "$us" -gt 500000 ] && us=$((1000000 - us))
  [ "$us" -gt "$worst_us" ] && worst_us=$us
done < <(sed -n 's/^[0-9-]*T[0-9:]*\.\([0-9]\{6\}\)Z set .*/\1/p' "$work/COM3.log")
sets=$(grep -c ' set ' "$work/COM3.log" || true)
[ "$sets" -eq 3 ] && [ "$worst_us" -le 5000 ] &&
  pass "write: 3 frames, each first byte within $worst_us µs of its second" ||
  fail "write: $sets frames, worst $worst_us µs from the second"
echo "$worst_us" >"$work/write-worst-us"

# history: every exchange above is there.
out=$(ctl_run history --port COM3 --csv 2>/dev/null | tr -d '\r') || true
[ "$(echo "$out" | grep -c ',write,')" -ge 3 ] && [ "$(echo "$out" | grep -c ',check,')" -ge 5 ] &&
  pass "history keeps the writes and checks" || fail "history: $(echo "$out" | head -3)"

# the textfile for windows_exporter, accepted by promtool.
mkdir -p "$work/textfile"
ctl_run --port COM3 check --allow-unsynced --textfile "$(win "$work/textfile")" >/dev/null 2>&1 || true
prom=$(ls "$work/textfile"/*.prom 2>/dev/null | head -1)
[ -n "$prom" ] && promtool check metrics <"$prom" >/dev/null 2>&1 && grep -q '^sorvane_up' "$prom" &&
  ! ls "$work/textfile" | grep -qv '\.prom$' &&
  pass "check --textfile writes $(basename "$prom"), promtool accepts it" || fail "textfile: $prom"

# UTF-8 on the console: the ± comes out as UTF-8, not the ANSI code page.
out=$(ctl_run --port COM3 check --allow-unsynced 2>/dev/null) || true
printf '%s' "$out" | grep -q $'\xc2\xb1' && pass "check's ± comes out in UTF-8" ||
  fail "no UTF-8 ± in: $out"

# a port that goes away mid-exchange: the box vanishes (its pseudo-terminal
# closes) once the setting frame reached it, before the write is read back.
start_box COM6
box6=${pids[-1]}
(
  for _ in $(seq 500); do grep -q ' set ' "$work/COM6.log" 2>/dev/null && break; sleep 0.01; done
  kill "$box6"
) &
status=0
out=$(ctl_run --port COM6 write --allow-unsynced 2>&1 | tr -d '\r') || status=$?
wait $! 2>/dev/null || true
[ "$status" -ne 0 ] && echo "$out" | grep -q 'the device COM6 went away' &&
  pass "a port that goes away during a write: exit $status, \"$out\"" ||
  fail "a port that went away: exit $status, $out"

# The window: a Read and a Check through it on Xvfb, and its picture. Its
# report ends "finished N" once the window and the application are gone. Wine
# on a busy PC now and then keeps such a process in its exit for good: it is
# given 20 s more, then ended with its process group, without blaming the
# window. A window that never finishes is ended after 120 s.
printf '[Comport]\n1=COM3\n' >"$work/window.ini"
setsid xvfb-run -a -s "-screen 0 1280x800x24" wine "$build/bin/wine-window-read.exe" \
  "$(win "$work/window.ini")" "$(win "$work/window-history.sqlite")" "$(win "$work/window.png")" \
  "$(win "$work/window.txt")" >"$work/window.out" 2>&1 &
window=$!
kept=""
for tick in $(seq 240); do
  kill -0 "$window" 2>/dev/null || break
  if grep -q '^finished ' "$work/window.txt" 2>/dev/null; then
    finished_at=${finished_at:-$tick}
    [ $((tick - finished_at)) -lt 40 ] || { kept=" (wine kept the finished process in its exit)"; break; }
  fi
  sleep 0.5
done
if kill -0 "$window" 2>/dev/null; then
  kill -TERM -- "-$window" 2>/dev/null || true
  sleep 2
  kill -KILL -- "-$window" 2>/dev/null || true
fi
status=0
wait "$window" 2>/dev/null || status=$?
report=$(cat "$work/window.txt" 2>/dev/null || true)
finished=$(echo "$report" | sed -n 's/^finished //p')
shown=$(echo "$report" | grep -E '^(date|time|mode|interval) ' | tr '\n' ' ')
if [ "$finished" = 0 ] && [ -s "$work/window.png" ]; then
  pass "the window reads the box under wine: $shown$kept"
else
  fail "the window's Read: exit $status, report:
$report"
fi
cp "$work/window.png" "$build/screenshot-wine.png" 2>/dev/null || true

# The portable zip, unpacked, runs on its own DLLs and plugins.
zip=$(ls "$build"/package/*.zip)
unzip -q "$zip" -d "$work/zip"
portable=$(ls -d "$work"/zip/*/)
status=0
out=$(WINEPATH= QT_PLUGIN_PATH= wine "$portable/sorvanectl.exe" --history "$(win "$history")" \
  --port COM3 read 2>&1 | tr -d '\r') || status=$?
[ "$status" -eq 0 ] && echo "$out" | grep -q '^mode' &&
  pass "the zip's sorvanectl.exe reads the box with the DLLs beside it" || fail "zip: $out"

# Qt's own German ships in the zip's translations folder, where the programs
# look first: a program run from the zip's folder, on its DLLs alone, finds
# it there ("Cancel" reads "Abbrechen"), and the zip's sorvanectl.exe on a
# German system gives Qt's own parser error in German.
status=0
cp "$build/bin/wine-qt-german.exe" "$portable/"
WINEPATH= QT_PLUGIN_PATH= wine "$portable/wine-qt-german.exe" "$(win "$work/qt-german.txt")" \
  >/dev/null 2>&1 || status=$?
rm -f "$portable/wine-qt-german.exe"
out=$(LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 WINEPATH= QT_PLUGIN_PATH= wine "$portable/sorvanectl.exe" \
  read --bogus 2>&1 | tr -d '\r') || true
# (The zip's list goes through a file: grep -q ends at its first match, and
# under pipefail unzip's next write, cut off, would fail the check.)
unzip -Z1 "$zip" >"$work/zip-files.txt"
grep -q '/translations/qtbase_de\.qm$' "$work/zip-files.txt" && [ "$status" -eq 0 ] &&
  echo "$out" | grep -qx "sorvanectl: read: Unbekannte Option 'bogus'." &&
  pass "the zip ships Qt's German, found beside the programs: $(head -1 "$work/qt-german.txt"), \"$(head -1 <<<"$out")\"" ||
  fail "Qt's German in the zip: exit $status, $(tr '\n' ' ' <"$work/qt-german.txt" 2>/dev/null), $out"

# The installer, silently: both programs, a Start-menu entry, an uninstaller
# that takes its files and leaves the user's history.
setup=$(ls "$build"/package/*-setup.exe)
WINEPATH= wine "$setup" /S >/dev/null 2>&1 || fail "the installer exited $?"
installed="$WINEPREFIX/drive_c/Program Files/Sorvane Setup"
menu=$(find "$WINEPREFIX/drive_c" -iname 'Sorvane Setup.lnk' | head -1)
status=0
out=$(WINEPATH= QT_PLUGIN_PATH= wine "$installed/sorvanectl.exe" --port COM3 read 2>&1 | tr -d '\r') ||
  status=$?
user_history=$(find "$WINEPREFIX/drive_c/users" -path '*AppData/Local/sorvane-setup/history.sqlite' |
  head -1)
[ -x "$installed/sorvane-setup.exe" ] && [ -n "$menu" ] && [ "$status" -eq 0 ] &&
  [ -n "$user_history" ] && [ -f "$installed/translations/qtbase_de.qm" ] &&
  pass "installed: the installed sorvanectl.exe reads the box, history in $(basename "$(dirname "$(dirname "$user_history")")")\\sorvane-setup" ||
  fail "installed: exit $status, $out, menu '$menu', history '$user_history'"
# The uninstaller runs on from a copy of itself in the temporary folder, past
# the end of the program started here: its work is done when the folder and
# the menu entry (taken last) are gone.
WINEPATH= wine "$installed/uninstall.exe" /S >/dev/null 2>&1 || true
menu_left() { [ -n "$(find "$WINEPREFIX/drive_c" -iname 'Sorvane Setup.lnk')" ]; }
for _ in $(seq 300); do [ -e "$installed" ] || menu_left || break; sleep 0.2; done
[ ! -e "$installed" ] && ! menu_left && [ -e "$user_history" ] && pass "uninstalled: its files and menu entry gone, the user's history kept" ||
  fail "uninstall left $(ls "$installed" 2>/dev/null | head -3) or took the history"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
