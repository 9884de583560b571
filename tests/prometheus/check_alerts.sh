#!/usr/bin/env bash
# The shipped alert rules, tested by promtool on series taken from textfiles
# that sorvanectl check really wrote, one simulated box for each case: a good
# box, one 1 s off, one 3 s off (both answering), a silent one, one that
# stops answering during its check, one whose checks stopped, two boxes on a
# second PC whose clock is not synchronised, "--port com8" beside "--port
# COM8" on a box in the wrong mode, and a port the site expects that never
# reported. Each alert fires for its case only,
# once. The files' Unix times are moved onto promtool's clock (which starts at
# 0), advancing a minute a minute, and standing still for the stopped checks.
set -euo pipefail
build=$1
sorvanectl=$2 # sorvanectl over a PC clock in a chosen state
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=common.sh
source "$source_dir/tests/prometheus/common.sh"
export LC_ALL=C

# port, simulator options
boxes=("COM1 --offset 20" "COM2 --offset 3000" "COM3 --silent" "COM4 --offset 10"
  "COM5 --offset 15" "COM6 --offset -15" "COM7 --silent-after 3" "COM8 --offset 5"
  "COM9 --offset 1000")
ini="$work/sorvane-setup.ini"
echo "[Devices]" >"$ini"
for box in "${boxes[@]}"; do
  read -r port options <<<"$box"
  # shellcheck disable=SC2086
  start_box "$build" "$work/box-$port" $options
  echo "$port=$work/box-$port" >>"$ini"
done

mkdir -p "$work/pc1" "$work/pc2"
check() { # clock, folder, port, options...
  local clock=$1 folder=$2 port=$3
  shift 3
  "$sorvanectl" "$clock" --settings "$ini" --history "$work/history-$folder.sqlite" --port "$port" \
    check -t 6 --textfile "$work/$folder" "$@" >"$work/$folder-$port.out" 2>&1 || true
}
checks=()
check synchronised pc1 COM1 & checks+=($!)
check synchronised pc1 COM2 & checks+=($!)
check synchronised pc1 COM3 & checks+=($!)
check synchronised pc1 COM4 & checks+=($!)
check synchronised pc1 COM9 & checks+=($!)
check synchronised pc1 COM7 & checks+=($!)
check unsynchronised pc2 COM5 & checks+=($!)
check unsynchronised pc2 COM6 & checks+=($!)
check synchronised pc1 com8 --expect-mode datetime & checks+=($!)
wait "${checks[@]}"
# The same box again, spelt as the window spells it: the same file.
check synchronised pc1 COM8 --expect-mode datetime
[ "$(ls "$work/pc1" | grep -c '\.prom$')" -eq 7 ] || fail "not one file a box: $(ls "$work/pc1")"
for file in "$work"/pc*/*.prom; do
  promtool check metrics <"$file" || fail "promtool check metrics $file"
done

# Each sample of each file a series of 31 minutes, labelled with its PC.
series() { # folder instance
  local file port
  for file in "$work/$1"/*.prom; do
    port=$(basename "$file" .prom)
    port=${port#sorvane-}
    grep -v '^#' "$file" | while read -r name value; do
      local metric=${name%%\{*} values="${value}x30"
      case "$metric" in
      *_timestamp_seconds)
        values="0+60x30"
        # The checks of COM4 stopped at once.
        [ "$port" = COM4 ] && values="0x30"
        ;;
      esac
      printf "      - series: '%s,instance=\"%s\",job=\"node\"}'\n        values: '%s'\n" \
        "${name%\}}" "$2" "$values"
    done
  done
}
value_of() { # file metric
  sed -n "s/^$2{[^}]*} //p" "$1"
}

offset2=$(value_of "$work/pc1/sorvane-COM2.prom" sorvane_offset_seconds)
uncertainty2=$(value_of "$work/pc1/sorvane-COM2.prom" sorvane_offset_uncertainty_seconds)
[ -n "$offset2" ] || fail "no offset for the box 3 s off: $(cat "$work/pc1-COM2.out")"
dev() { echo "$work/box-$1"; }
firing() { # alertname severity port [extra labels]
  printf "          - labels: 'ALERTS{alertname=\"%s\",alertstate=\"firing\",severity=\"%s\",port=\"%s\"%s}'\n            value: 1\n" \
    "$1" "$2" "$3" "${4:-}"
}
box_labels() { # port instance
  printf ',device="%s",instance="%s",job="node"' "$(dev "$1")" "$2"
}

cat >"$work/expected.yml" <<EOF
groups:
  - name: sorvane-expected
    rules:
EOF
for port in COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 COM10; do
  printf "      - record: sorvane_expected_port\n        expr: vector(1)\n        labels: {port: %s}\n" \
    "$port" >>"$work/expected.yml"
done

test_file="$work/alerts-test.yml"
{
  cat <<EOF
rule_files:
  - $source_dir/dist/prometheus/sorvane-alerts.yml
  - $work/expected.yml
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
EOF
  series pc1 pc1
  series pc2 pc2
  cat <<EOF
    promql_expr_test:
      - expr: ALERTS{alertstate="firing"}
        eval_time: 16m
        exp_samples:
EOF
  firing SorvaneDown critical COM3 "$(box_labels COM3 pc1)"
  firing SorvaneDown critical COM7 "$(box_labels COM7 pc1)"
  firing SorvaneOffsetHigh critical COM2 "$(box_labels COM2 pc1)"
  firing SorvaneOffsetHigh warning COM9 "$(box_labels COM9 pc1)"
  firing SorvaneCheckProblem warning COM8 "$(box_labels COM8 pc1),reason=\"mode\""
  firing SorvaneCheckStale warning COM4 "$(box_labels COM4 pc1)"
  firing SorvaneExpectedMissing warning COM10
  printf "          - labels: 'ALERTS{alertname=\"SorvanePcClockUnsynchronised\",alertstate=\"firing\",severity=\"warning\",instance=\"pc2\"}'\n            value: 1\n"
  cat <<EOF
    alert_rule_test:
      - eval_time: 16m
        alertname: SorvaneOffsetHigh
        exp_alerts:
          - exp_labels: {severity: critical, port: COM2, device: "$(dev COM2)", instance: pc1, job: node}
            exp_annotations:
              summary: "Sorvane on COM2 is $(printf '%+.3f' "$offset2") s ±$(printf '%.3f' "$uncertainty2") s off UTC"
              description: "The clock of the box on COM2 ($(dev COM2)) is beyond its check's critical threshold of 2 s from UTC, its uncertainty and the PC clock's error taken into account."
          - exp_labels: {severity: warning, port: COM9, device: "$(dev COM9)", instance: pc1, job: node}
            exp_annotations:
              summary: "Sorvane on COM9 is $(printf '%+.3f' "$(value_of "$work/pc1/sorvane-COM9.prom" sorvane_offset_seconds)") s ±$(printf '%.3f' "$(value_of "$work/pc1/sorvane-COM9.prom" sorvane_offset_uncertainty_seconds)") s off UTC"
              description: "The clock of the box on COM9 ($(dev COM9)) is beyond its check's warning threshold of 0.5 s from UTC, its uncertainty and the PC clock's error taken into account."
      # Nothing fires before its time: the first minutes are quiet.
      - eval_time: 3m
        alertname: SorvaneDown
        exp_alerts: []
EOF
} >"$test_file"
promtool test rules "$test_file" || {
  for out in "$work"/*.out; do echo "== $out"; cat "$out"; done
  fail "promtool test rules on the textfiles written"
}
echo "alert rules check out"
