#!/usr/bin/env bash
# The shipped sorvane-check@ units under a real systemd, with their sandbox:
# the package installed with dpkg in a container booted from this machine, a
# simulated box on /dev/ttyUSB0 (root:dialout 0660), the service started by
# hand twice and then by its timer; the metrics file served by the
# container's node_exporter, every check in the history in the state folder.
# A check stopped while it runs ends cleanly and records nothing; one that
# runs out of time, cannot open its port, crashes or is killed fails.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=container.sh
source "$here/container.sh"
box_log=/run/sorvane-box.log
container_up "sorvane-units-$$" "$build" --offset 250 --log "$box_log"

textfile=/var/lib/prometheus/node-exporter/sorvane-COM5.prom
history=/var/lib/sorvane-setup/history.sqlite
checks() {
  container_run sorvanectl --history "$history" --port COM5 history --kind check |
    grep -c ' check ' || true
}
start_check() {
  container_run systemctl start sorvane-check@COM5.service ||
    { container_journal sorvane-check@COM5.service >&2; container_fail "the check failed: $1"; }
}

start_check "first run"
result=$(container_run systemctl show -P Result sorvane-check@COM5.service)
[ "$result" = success ] ||
  { container_journal sorvane-check@COM5.service >&2; container_fail "result $result"; }
metrics=$(container_run cat "$textfile") ||
  { container_journal sorvane-check@COM5.service >&2; container_fail "no $textfile"; }
grep -q '^sorvane_up{port="COM5",device="/dev/ttyUSB0"} 1$' <<<"$metrics" ||
  container_fail "not up: $metrics"
# The box's 250 ms, within the uncertainty the file gives.
offset=$(sed -n 's/^sorvane_offset_seconds{[^}]*} //p' <<<"$metrics")
uncertainty=$(sed -n 's/^sorvane_offset_uncertainty_seconds{[^}]*} //p' <<<"$metrics")
awk -v o="$offset" -v u="$uncertainty" \
  'BEGIN { d = o - 0.25; if (d < 0) d = -d; exit !(o != "" && d <= u + 0.001) }' ||
  container_fail "offset $offset ± $uncertainty does not hold 0.250"

# The container's own node_exporter serves it.
container_wait 30 sh -c 'curl -fsS http://127.0.0.1:9100/metrics | grep -q "^sorvane_up{.*} 1$"' ||
  { container_journal prometheus-node-exporter.service >&2; container_fail "node_exporter does not serve it"; }
# Read the whole page before matching: grep -q would stop reading early and
# curl, failing to write the rest, would fail the pipeline.
scrape=$(container_run curl -fsS http://127.0.0.1:9100/metrics)
grep -q '^node_textfile_scrape_error 0$' <<<"$scrape" ||
  container_fail "node_exporter's textfile collector reports an error"

start_check "second run"
[ "$(checks)" = 2 ] || container_fail "$(checks) checks in the history after two runs"

# How a check under way ends, and what the unit makes of it. A stop is
# SIGTERM: the check gives the port back, records nothing and is not failed.
# A crash or a kill fails the unit; neither leaves half a file or a row.
#   case | signal sent while the check exchanges frames | Result | ActiveState
unit=sorvane-check@COM5.service
cases=(
  "systemctl stop|TERM-by-stop|success|inactive"
  "SIGTERM|SIGTERM|success|inactive"
  "SIGKILL|SIGKILL|signal|failed"
  "SIGSEGV|SIGSEGV|signal core-dump|failed"
  "SIGABRT|SIGABRT|signal core-dump|failed"
)
at() { container_run systemctl show -P "$1" "$unit"; }
frames() { container_run sh -c "cat $box_log 2>/dev/null | wc -l"; }
# Starts a check and returns once it is exchanging frames with the box;
# sets invocation, the run's.
start_check_under_way() {
  local before main
  before=$(frames)
  container_run systemctl start --no-block "$unit"
  for _ in $(seq 400); do
    main=$(at MainPID)
    if [ "$main" != 0 ] && [ "$(container_run cat "/proc/$main/comm" 2>/dev/null)" = sorvanectl ] &&
      [ "$(frames)" -gt "$before" ]; then
      invocation=$(at InvocationID)
      return 0
    fi
    sleep 0.02
  done
  container_journal "$unit" >&2
  container_fail "no check under way"
}
# What a check stopped midway must leave as it found: the textfile (and no
# other file beside it) and the history.
untouched() {
  [ "$(container_run md5sum "$textfile")" = "$1" ] || container_fail "$2: the textfile changed"
  [ "$(container_run ls -A "${textfile%/*}")" = "${textfile##*/}" ] ||
    container_fail "$2: beside the textfile: $(container_run ls -A "${textfile%/*}")"
  [ "$(checks)" = "$3" ] || container_fail "$2: $(checks) checks in the history, not $3"
}
# A check killed outright cannot give back its exclusive hold (TIOCEXCL) on
# the simulator's terminal, which the simulator keeps open; a real adapter is
# free once the last program holding it has ended. The test gives it back.
free_terminal() {
  container_run python3 -c 'import fcntl, os, sys, termios
fcntl.ioctl(os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK), termios.TIOCNXCL)' \
    "$(container_run readlink -f /dev/ttyUSB0)"
}
stopped_notes() {
  container_run journalctl -u "$unit" -o cat | grep -c "check stopped by SIGTERM" || true
}
# What the check under way said, and systemd of it (an inactive unit that
# nothing refers to is unloaded and has no invocation left; a failed one stays).
invocation_journal() {
  container_run journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$invocation" + INVOCATION_ID="$invocation"
}
for row in "${cases[@]}"; do
  IFS='|' read -r name signal results state <<<"$row"
  file=$(container_run md5sum "$textfile")
  rows=$(checks)
  start_check_under_way
  if [ "$signal" = TERM-by-stop ]; then
    container_run systemctl stop "$unit"
  else
    # The check's own process, as a crash or a kill hits it: signalling the
    # whole unit now and then fails on its way out ("Failed to send signal
    # SIGSEGV to auxiliary processes: Input/output error").
    container_run systemctl kill --kill-whom=main -s "$signal" "$unit"
  fi
  container_wait 30 sh -c "systemctl show -P ActiveState $unit | grep -qx 'inactive\|failed'" ||
    container_fail "$name: the check did not end"
  result=$(at Result)
  [ -n "$result" ] && [[ " $results " == *" $result "* ]] && [ "$(at ActiveState)" = "$state" ] ||
    { container_journal "$unit" >&2; container_fail "$name: Result=$result ActiveState=$(at ActiveState), not $results/$state"; }
  untouched "$file" "$name" "$rows"
  [ "$state" = inactive ] || free_terminal
  if [ "$state" = inactive ]; then
    said=$(invocation_journal)
    grep -q "check stopped by SIGTERM before it ended: nothing recorded" <<<"$said" ||
      { container_journal "$unit" >&2; container_fail "$name: the check did not say it was stopped: $said"; }
    grep -q "Deactivated successfully" <<<"$said" && ! grep -q "Failed with result" <<<"$said" ||
      container_fail "$name: systemd took it for a failure: $said"
  fi
  container_run systemctl reset-failed "$unit" 2>/dev/null || true
  echo "$name: Result=$result, ActiveState=$state"
done

# A check past TimeoutStartSec= is stopped by the same SIGTERM, and fails.
container_run mkdir -p "/etc/systemd/system/$unit.d"
printf '[Service]\nTimeoutStartSec=1\n' |
  container_run tee "/etc/systemd/system/$unit.d/timeout.conf" >/dev/null
container_run systemctl daemon-reload
file=$(container_run md5sum "$textfile")
rows=$(checks)
stops=$(stopped_notes)
container_run systemctl start "$unit" 2>/dev/null && container_fail "a check past its start timeout succeeded"
[ "$(at Result)" = timeout ] && [ "$(at ActiveState)" = failed ] ||
  container_fail "past its start timeout: Result=$(at Result) ActiveState=$(at ActiveState)"
untouched "$file" "timeout" "$rows"
# It was the check itself that the timeout stopped, not a step before it.
container_wait 10 sh -c "[ \$(journalctl -u $unit -o cat | grep -c 'check stopped by SIGTERM') -gt $stops ]" ||
  { container_journal "$unit" >&2; container_fail "the timeout did not stop the check itself"; }
echo "timeout: Result=timeout, ActiveState=failed"
container_run rm "/etc/systemd/system/$unit.d/timeout.conf"
container_run systemctl daemon-reload
container_run systemctl reset-failed "$unit"

# UNKNOWN (3), a port the check may not open, fails the unit; its row and
# its textfile say why.
terminal=$(container_run readlink -f /dev/ttyUSB0)
container_run chmod 0600 "$terminal"
container_run systemctl start "$unit" 2>/dev/null && container_fail "a check of a port it may not open succeeded"
[ "$(at Result)" = exit-code ] && [ "$(at ExecMainStatus)" = 3 ] && [ "$(at ActiveState)" = failed ] ||
  container_fail "UNKNOWN: Result=$(at Result) status $(at ExecMainStatus) ActiveState=$(at ActiveState)"
grep -q '^sorvane_check_state{[^}]*} 3$' <<<"$(container_run cat "$textfile")" ||
  container_fail "UNKNOWN is not in the textfile"
echo "UNKNOWN: Result=exit-code, ActiveState=failed"
container_run chmod 0660 "$terminal"
container_run systemctl reset-failed "$unit"
start_check "after the failures"

# The timer, enabled, runs it again by itself (within its minute and its
# randomised delay).
container_run systemctl enable --now sorvane-check@COM5.timer >/dev/null 2>&1 ||
  container_fail "enabling the timer"
ran=$(checks)
end=$((SECONDS + 100))
while [ "$(checks)" -le "$ran" ] && [ "$SECONDS" -lt "$end" ]; do sleep 2; done
[ "$(checks)" -gt "$ran" ] ||
  { container_run systemctl list-timers --all >&2; container_fail "the timer did not run the check"; }
[ -z "$(container_run systemctl list-units --failed --plain --no-legend 'sorvane-*')" ] ||
  container_fail "a failed sorvane unit: $(container_run systemctl --failed --plain --no-legend)"
echo "units check out under systemd"
