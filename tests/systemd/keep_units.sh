#!/usr/bin/env bash
# The shipped sorvane-keep@ units under a real systemd, with their sandbox: the
# package installed with dpkg in a container booted from this machine, a
# simulated box on /dev/ttyUSB0 started 900 ms off. The PC clock here is not
# synchronised, so the first run refuses to set the box; with
# --allow-unsynced in a drop-in the service sets it once and then leaves it.
# The history and the metrics say so; with both timers of a port enabled,
# keep is what checks it and the check stands aside, saying why. A check
# started while keep sets the box stands aside without stopping keep, and
# systemctl stop lets keep finish its set; keep started during a check
# begins once the check has ended.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=container.sh
source "$here/container.sh"
box_log=/run/sorvane-box.log
container_up "sorvane-keep-$$" "$build" --offset 900 --log "$box_log"

unit=sorvane-keep@COM5.service
textfile=/var/lib/prometheus/node-exporter/sorvane-COM5.prom
history=/var/lib/sorvane-setup/history.sqlite
fail() {
  container_journal "$unit" >&2
  container_fail "$@"
}
# A field of the rows of one kind in the history, one line each, oldest first.
rows() {
  container_run sorvanectl --history "$history" --json history --kind "$1" |
    python3 -c 'import json,sys
for row in json.load(sys.stdin)["rows"]:
    print(row.get(sys.argv[1]))' "$2"
}
metric() {
  container_run cat "$textfile" | sed -n "s/^$1{[^}]*} //p"
}
start_keep() {
  container_run systemctl start "$unit" || fail "keep failed: $1"
  [ "$(container_run systemctl show -P Result "$unit")" = success ] || fail "not a success: $1"
}

start_keep "unsynchronised"
grep -q "not set: the PC clock is not synchronised" <<<"$(container_journal "$unit")" ||
  fail "no refusal for the unsynchronised PC clock"
[ -z "$(rows write made_by)" ] || fail "a write although the PC clock is not synchronised"
[ "$(metric sorvane_sets_total)" = 0 ] || fail "sets_total $(metric sorvane_sets_total) without a set"

# A site's options in a drop-in.
container_run mkdir -p /etc/systemd/system/sorvane-keep@.service.d
printf '[Service]\nEnvironment=SORVANE_KEEP_OPTIONS=--allow-unsynced\n' |
  container_run tee /etc/systemd/system/sorvane-keep@.service.d/unsynced.conf >/dev/null
container_run systemctl daemon-reload
start_keep "allowed"
grep -q "box set: +[0-9]* ms" <<<"$(container_journal "$unit")" || fail "the box was not set"
[ "$(rows write made_by)" = keep ] || fail "writes on record: $(rows write made_by)"
before=$(rows write offset_before_us)
after=$(rows write offset_after_us)
awk -v b="$before" -v a="$after" \
  'BEGIN { if (a < 0) a = -a; exit !(b > 880000 && b < 920000 && a <= 10000) }' ||
  fail "offsets before and after the set: $before, $after µs"
echo "box set: $before µs before, $after µs after"
[ "$(metric sorvane_sets_total)" = 1 ] || fail "sets_total $(metric sorvane_sets_total)"
last_set=$(metric sorvane_last_set_timestamp_seconds)
[ -n "$last_set" ] || fail "no sorvane_last_set_timestamp_seconds"
offset=$(metric sorvane_offset_seconds)
awk -v o="$offset" 'BEGIN { if (o < 0) o = -o; exit !(o != "" && o <= 0.010) }' ||
  fail "the box is $offset s off after the set"

# Right after, the box is within its limit: nothing more is set.
start_keep "again"
grep -q "box within ±0.5 s" <<<"$(container_journal "$unit")" || fail "the second run did not leave it"
[ "$(rows write made_by | wc -l)" = 1 ] || fail "a second set"
[ "$(metric sorvane_sets_total)" = 1 ] || fail "sets_total $(metric sorvane_sets_total) after two runs"

# Keep is never stopped by a check, and a stop during a set waits for it.
# Each case sets the box afresh (the simulator started again 900 ms off,
# --min-interval 0) and acts once keep's set frame has reached the box: a
# check started then, by hand or with both timers enabled, stands aside
# without touching keep; systemctl stop lets keep finish the set first. Either
# way keep ends cleanly, the set confirmed and recorded once, its textfile
# whole. A case: its name, the timers enabled, what is done during the set,
# and what the check (or keep, stopped) says of it.
frames() { container_run sh -c "cat $box_log 2>/dev/null | wc -l"; }
sets() { container_run sh -c "grep -c ' set ' $box_log 2>/dev/null || true"; }
box_far_off() {
  local sim=sorvane-box-sim-ttyUSB0.service
  container_run systemctl stop "$sim"
  # Stopped, the transient unit may stay loaded a moment (failed, as its
  # process ended by the signal): gone, its name is free for the new one.
  container_run systemctl reset-failed "$sim" 2>/dev/null || true
  container_wait 30 sh -c "[ \"\$(systemctl show -P LoadState $sim)\" = not-found ]" ||
    container_fail "the box simulator's unit stays loaded: $(container_run systemctl status "$sim")"
  container_run rm -f /dev/ttyUSB0
  container_box /dev/ttyUSB0 "$build/bin/sorvane-box-sim" --offset 900 --log "$box_log"
}
printf '[Service]\nEnvironment=SORVANE_KEEP_OPTIONS="--allow-unsynced --min-interval 0"\n' |
  container_run tee /etc/systemd/system/sorvane-keep@.service.d/unsynced.conf >/dev/null
container_run systemctl daemon-reload
check=sorvane-check@COM5.service
while IFS='|' read -r name timers action expect <&3; do
  box_far_off
  # shellcheck disable=SC2086 # the timers, one word each
  [ -z "$timers" ] || container_run systemctl enable $timers 2>/dev/null
  writes_before=$(rows write made_by | wc -l)
  sets_total_before=$(metric sorvane_sets_total)
  sets_before=$(sets)
  container_run systemctl start --no-block "$unit"
  invocation=""
  for _ in $(seq 1000); do
    if [ "$(sets)" -gt "$sets_before" ]; then
      invocation=$(container_run systemctl show -P InvocationID "$unit")
      break
    fi
    sleep 0.01
  done
  [ -n "$invocation" ] || fail "$name: keep sent no set"
  [ "$(container_run systemctl show -P ActiveState "$unit")" = activating ] ||
    fail "$name: keep ended before the case could begin"
  case $action in
  check)
    container_run systemctl start "$check" || container_fail "$name: the check failed"
    [ "$(container_run systemctl show -P ActiveState "$unit")" = activating ] ||
      fail "$name: keep did not go on while the check started"
    [ "$(container_run systemctl show -P Result "$check")" = exec-condition ] ||
      container_fail "$name: the check ran beside keep: $(container_journal "$check")"
    grep -qF "$expect" <<<"$(container_journal "$check" | tail -3)" ||
      container_fail "$name: the check did not say \"$expect\": $(container_journal "$check" | tail -3)"
    container_wait 60 sh -c "[ \"\$(systemctl show -P ActiveState $unit)\" = inactive ]" ||
      fail "$name: keep did not end"
    ;;
  stop)
    container_run systemctl stop "$unit" || fail "$name: systemctl stop"
    ;;
  esac
  run=$(container_run journalctl --no-pager -o cat INVOCATION_ID="$invocation" + \
    _SYSTEMD_INVOCATION_ID="$invocation")
  grep -q "Deactivated successfully" <<<"$run" && ! grep -q "Failed with result" <<<"$run" ||
    fail "$name: keep did not end cleanly: $run"
  grep -q "box set: +[0-9]* ms" <<<"$run" || fail "$name: keep did not say it set the box: $run"
  [ "$action" != stop ] || grep -qF "$expect" <<<"$run" || fail "$name: no \"$expect\" in: $run"
  [ "$(rows write made_by | wc -l)" = $((writes_before + 1)) ] ||
    fail "$name: $(( $(rows write made_by | wc -l) - writes_before )) writes on record for one set"
  [ "$(rows write confirmed | tail -1)" = True ] && [ "$(rows write made_by | tail -1)" = keep ] ||
    fail "$name: the set is not confirmed on record: $(rows write confirmed | tail -1)"
  [ "$(sets)" = $((sets_before + 1)) ] || fail "$name: $(( $(sets) - sets_before )) set frames"
  [ "$(metric sorvane_sets_total)" = $((sets_total_before + 1)) ] ||
    fail "$name: sets_total $(metric sorvane_sets_total) after $sets_total_before"
  container_run tail -1 "$textfile" | grep -q '^sorvane_info{' ||
    fail "$name: keep's textfile is not whole: $(container_run cat "$textfile")"
  [ "$(container_run ls -A "${textfile%/*}")" = "${textfile##*/}" ] ||
    fail "$name: beside the textfile: $(container_run ls -A "${textfile%/*}")"
  # shellcheck disable=SC2086
  [ -z "$timers" ] || container_run systemctl disable $timers 2>/dev/null
  [ -z "$(container_run systemctl list-units --failed --plain --no-legend 'sorvane-*')" ] ||
    container_fail "$name: a failed sorvane unit: $(container_run systemctl --failed --plain --no-legend)"
  echo "$name: keep went on to confirm and record its set"
done 3<<'CASES'
a check started by hand during the set||check|sorvane-keep@COM5.service is running: it checks COM5, so this check stands aside
a check started during the set, both timers enabled|sorvane-check@COM5.timer sorvane-keep@COM5.timer|check|sorvane-keep@COM5.timer is enabled: keep checks COM5 and sets it when due, so this check stands aside
systemctl stop during the set||stop|keep stopped by SIGTERM during the set: the set was finished and recorded first
CASES

# One clear choice for a port: both timers enabled and started (in either
# order after a boot), the keep timer is what checks it; the check stands
# aside, skipped and saying why, never failed. Disabled keep, it checks again.
container_run systemctl enable sorvane-check@COM5.timer sorvane-keep@COM5.timer 2>/dev/null
container_run systemctl start sorvane-check@COM5.timer sorvane-keep@COM5.timer
for timer in check keep; do
  [ "$(container_run systemctl is-active sorvane-$timer@COM5.timer)" = active ] ||
    container_fail "the $timer timer is not active"
done
container_run systemctl start sorvane-check@COM5.service || container_fail "the check failed"
[ "$(container_run systemctl show -P Result sorvane-check@COM5.service)" = exec-condition ] ||
  container_fail "the check ran beside keep: $(container_journal sorvane-check@COM5.service)"
grep -q "sorvane-keep@COM5.timer is enabled: keep checks COM5 and sets it when due, so this check stands aside" \
  <<<"$(container_journal sorvane-check@COM5.service)" || container_fail "the check did not say why it stood aside"
container_run systemctl disable --now sorvane-keep@COM5.timer 2>/dev/null
container_run systemctl start sorvane-check@COM5.service || container_fail "the check failed"
[ "$(container_run systemctl show -P Result sorvane-check@COM5.service)" = success ] ||
  container_fail "the check did not run without keep"
[ -z "$(container_run systemctl list-units --failed --plain --no-legend 'sorvane-*')" ] ||
  container_fail "a failed sorvane unit: $(container_run systemctl --failed --plain --no-legend)"

# Keep started during a check waits for it (After=: the check's start job
# lasts until its process ends, and it was already running when keep was
# queued), and begins once it has ended: the two never hold the port at once.
# The check is not stopped: it ends in success with its own row; keep goes on
# to check the box.
at() { container_run systemctl show -P "$2" "$1"; }
container_run systemctl stop sorvane-keep@COM5.timer sorvane-check@COM5.timer
checks_before=$(rows check outcome | wc -l)
frames_before=$(frames)
container_run systemctl start --no-block "$check"
checking=""
for _ in $(seq 400); do
  main=$(at "$check" MainPID)
  if [ "$main" != 0 ] && [ "$(container_run cat "/proc/$main/comm" 2>/dev/null)" = sorvanectl ] &&
    [ "$(frames)" -gt "$frames_before" ]; then
    checking=$main
    invocation=$(at "$check" InvocationID)
    break
  fi
  sleep 0.02
done
[ -n "$checking" ] || container_fail "no check under way"
start_keep "started during a check"
case "$(at "$check" ActiveState)/$(at "$check" Result)" in
inactive/success) ;;
*) container_journal "$check" >&2
   container_fail "the check under way failed: $(at "$check" ActiveState), $(at "$check" Result)" ;;
esac
check_run=$(container_run journalctl --no-pager -o cat _SYSTEMD_INVOCATION_ID="$invocation")
grep -q "^SORVANE " <<<"$check_run" && ! grep -q "stopped by" <<<"$check_run" ||
  { container_journal "$check" >&2; container_fail "the check under way did not run to its end"; }
# In the journal's own order, keep is started only once the check has
# ended. (Keep, inactive again and referenced by no timer, is unloaded:
# its timestamps are gone by now, the journal's are not.)
order=$(container_run journalctl --no-pager -o cat -u "$check" -u "$unit" |
  grep -n -E '^(Finished sorvane-check|Starting sorvane-keep)@COM5')
check_ended=$(grep ':Finished sorvane-check' <<<"$order" | tail -1 | cut -d: -f1)
keep_started=$(grep ':Starting sorvane-keep' <<<"$order" | tail -1 | cut -d: -f1)
[ -n "$check_ended" ] && [ -n "$keep_started" ] && [ "$check_ended" -lt "$keep_started" ] || {
  container_run journalctl --no-pager -o short-precise -u "$check" -u "$unit" | tail -12 >&2
  container_fail "keep began before the check under way had ended"
}
# The check's row and keep's (the box within its limit, so left): one each,
# and a whole textfile of keep's own beside nothing else.
grep -q "box within ±0.5 s" <<<"$(container_journal "$unit")" || fail "keep did not check the box"
[ "$(rows check outcome | wc -l)" = $((checks_before + 2)) ] ||
  fail "$(( $(rows check outcome | wc -l) - checks_before )) check rows for one check and one keep"
[ "$(metric sorvane_up)" = 1 ] && container_run tail -1 "$textfile" | grep -q '^sorvane_info{' ||
  fail "keep's textfile is not whole: $(container_run cat "$textfile")"
[ "$(container_run ls -A "${textfile%/*}")" = "${textfile##*/}" ] ||
  fail "beside the textfile: $(container_run ls -A "${textfile%/*}")"
[ -z "$(container_run systemctl list-units --failed --plain --no-legend 'sorvane-*')" ] ||
  container_fail "a failed sorvane unit: $(container_run systemctl --failed --plain --no-legend)"
echo "keep units check out under systemd"
