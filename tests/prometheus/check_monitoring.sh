#!/usr/bin/env bash
# sorvanectl check as Prometheus and systemd use it: the installed timer and
# service verified on an instance; the textfile of an answering and of a
# missing box, checked by promtool and scraped from a real node_exporter on
# 127.0.0.1; the shipped alerts checked and unit-tested by promtool.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=common.sh
source "$source_dir/tests/prometheus/common.sh"

# The units as installed, with an instance, against the installed program.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
units="$work/units"
mkdir -p "$units"
for kind in service timer; do
  sed -e "s|/usr/bin/sorvanectl|$work/root/usr/bin/sorvanectl|" \
    -e "s|/usr/lib/sorvane-setup/|$work/root/usr/lib/sorvane-setup/|" \
    "$work/root/usr/lib/systemd/system/sorvane-check@.$kind" >"$units/sorvane-check@COM5.$kind"
done
MANPATH="$work/root/usr/share/man" SYSTEMD_LOG_LEVEL=notice \
  systemd-analyze verify "$units/sorvane-check@COM5.service" "$units/sorvane-check@COM5.timer" ||
  fail "systemd-analyze verify"
grep -q '^Persistent=true' "$units/sorvane-check@COM5.timer" || fail "timer is not persistent"

# One box that answers 250 ms ahead, one port whose device is missing.
textfiles="$work/textfiles"
mkdir -p "$textfiles"
ini="$work/sorvane-setup.ini"
printf '[Devices]\nCOM5=%s\nCOM6=%s\n' "$work/box" "$work/absent" >"$ini"
start_box "$build" "$work/box" --offset 250
status=0
"$build/bin/sorvanectl" --settings "$ini" --port COM5 check --allow-unsynced --textfile "$textfiles" ||
  status=$?
[ "$status" -eq 0 ] || fail "check of an answering box exited $status"
status=0
"$build/bin/sorvanectl" --settings "$ini" --port COM6 check --textfile "$textfiles" || status=$?
[ "$status" -eq 2 ] || fail "check of a missing device exited $status"
for file in "$textfiles"/sorvane-COM5.prom "$textfiles"/sorvane-COM6.prom; do
  promtool check metrics <"$file" || fail "promtool check metrics $file"
done
[ -z "$(find "$textfiles" -type f ! -name '*.prom')" ] || fail "temporary files left behind"

# A failed check keeps the last success of the one before it.
success=$(grep '^sorvane_last_success_timestamp_seconds' "$textfiles/sorvane-COM5.prom" | cut -d' ' -f2)
[ -n "$success" ] || fail "no last success after an answering box"
cp "$textfiles/sorvane-COM5.prom" "$work/answered.prom"
printf '[Devices]\nCOM5=%s\nCOM6=%s\n' "$work/absent" "$work/absent" >"$work/gone.ini"
status=0
"$build/bin/sorvanectl" --settings "$work/gone.ini" --port COM5 check --textfile "$textfiles" >/dev/null ||
  status=$?
[ "$status" -eq 2 ] || fail "check of a pulled box exited $status"
grep -q "^sorvane_up{[^}]*} 0$" "$textfiles/sorvane-COM5.prom" || fail "pulled box not down"
grep -q "^sorvane_last_success_timestamp_seconds{[^}]*} $success$" "$textfiles/sorvane-COM5.prom" ||
  fail "last success not kept"
cp "$work/answered.prom" "$textfiles/sorvane-COM5.prom"

# A real node_exporter with the textfile collector alone, as a user of its
# own where this runs as root: the files must be readable by others.
for file in "$textfiles"/*.prom; do
  [ "$(stat -c %a "$file")" = 644 ] || fail "$file has mode $(stat -c %a "$file"), not 644"
done
exporter=(prometheus-node-exporter)
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  exporter=(setpriv --reuid=nobody --regid=nogroup --clear-groups prometheus-node-exporter)
fi
port=$((20000 + RANDOM % 20000))
"${exporter[@]}" --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$textfiles" --web.listen-address="127.0.0.1:$port" \
  >"$work/exporter.log" 2>&1 &
pids+=($!)
metrics=""
for _ in $(seq 100); do
  metrics=$(curl -fsS "http://127.0.0.1:$port/metrics" 2>/dev/null) && break
  sleep 0.1
done
[ -n "$metrics" ] || { cat "$work/exporter.log" >&2; fail "node_exporter did not answer"; }
expect() { grep -Eq "$1" <<<"$metrics" || fail "scrape lacks: $1"; }
expect '^node_textfile_scrape_error 0$'
expect '^sorvane_up\{device="[^"]*box",port="COM5"\} 1$'
expect '^sorvane_up\{device="[^"]*absent",port="COM6"\} 0$'
# The offset scraped holds the truth, 250 ms, within the uncertainty scraped.
offset=$(grep -E '^sorvane_offset_seconds\{[^}]*port="COM5"\}' <<<"$metrics" | cut -d' ' -f2)
uncertainty=$(grep -E '^sorvane_offset_uncertainty_seconds\{[^}]*port="COM5"\}' <<<"$metrics" |
  cut -d' ' -f2)
awk -v o="$offset" -v u="$uncertainty" 'BEGIN { d = o - 0.25; if (d < 0) d = -d; exit !(o != "" && d <= u + 0.001) }' ||
  fail "offset $offset ± $uncertainty does not hold 0.250"
expect '^sorvane_info\{device="[^"]*box",interval_minutes="60",mode="gps",port="COM5"\} 1$'
expect '^sorvane_pc_clock_synchronised\{device="[^"]*box",port="COM5"\} [01]$'
grep -q '^sorvane_offset_seconds{[^}]*port="COM6"' <<<"$metrics" && fail "an offset for the missing box"

# The shipped alerts.
promtool check rules "$work/root/usr/share/sorvane-setup/prometheus/sorvane-alerts.yml" >/dev/null ||
  fail "promtool check rules"
(cd "$source_dir/tests/prometheus" && promtool test rules sorvane-alerts-test.yml) ||
  fail "promtool test rules"
echo "monitoring checks out"
