#!/usr/bin/env bash
# The shipped sorvane-check@ units under a real systemd, with their sandbox:
# the package installed with dpkg in a container booted from this machine, a
# simulated box on /dev/ttyUSB0 (root:dialout 0660), the service started by
# hand twice and then by its timer; the metrics file served by the
# container's node_exporter, every check in the history in the state folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=container.sh
source "$here/container.sh"
container_up "sorvane-units-$$" "$build" --offset 250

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

# The timer, enabled, runs it again by itself (within its minute and its
# randomised delay).
container_run systemctl enable --now sorvane-check@COM5.timer >/dev/null 2>&1 ||
  container_fail "enabling the timer"
end=$((SECONDS + 100))
while [ "$(checks)" -lt 3 ] && [ "$SECONDS" -lt "$end" ]; do sleep 2; done
[ "$(checks)" -ge 3 ] ||
  { container_run systemctl list-timers --all >&2; container_fail "the timer did not run the check"; }
[ -z "$(container_run systemctl list-units --failed --plain --no-legend 'sorvane-*')" ] ||
  container_fail "a failed sorvane unit: $(container_run systemctl --failed --plain --no-legend)"
echo "units check out under systemd"
