#!/usr/bin/env bash
# The shipped alert rules, tested by promtool on series taken from textfiles
# that sorvanectl check really wrote, one simulated box for each case: a good
# box, one 1 s off, one 3 s off (both answering), a silent one, one that
# stops answering during its check, one whose checks stopped, two boxes on a
# second PC whose clock is not synchronised, "--port com8" beside "--port
# COM8" on a box in the wrong mode, a port the site expects that never
# reported, a box 3 s off checked from a PC whose clock is not synchronised
# and from one whose clock's state cannot be read (as in a container), and a
# box that ignores the set keep sends it. Each alert fires for its case only,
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
  "COM9 --offset 1000" "COM11 --offset 3000" "COM12 --offset 3000"
  "COM13 --offset 3000 --ignore-set")
ini="$work/sorvane-setup.ini"
echo "[Devices]" >"$ini"
for box in "${boxes[@]}"; do
  read -r port options <<<"$box"
  # shellcheck disable=SC2086
  start_box "$build" "$work/box-$port" $options
  echo "$port=$work/box-$port" >>"$ini"
done

mkdir -p "$work/pc1" "$work/pc2" "$work/pc3"
run() { # command, clock, folder, port, options...
  local command=$1 clock=$2 folder=$3 port=$4
  shift 4
  "$sorvanectl" "$clock" --settings "$ini" --history "$work/history-$folder.sqlite" --port "$port" \
    "$command" -t 6 --textfile "$work/$folder" "$@" >"$work/$folder-$port.out" 2>&1 || true
}
check() { run check "$@"; }
checks=()
check synchronised pc1 COM1 & checks+=($!)
check synchronised pc1 COM2 & checks+=($!)
check synchronised pc1 COM3 & checks+=($!)
check synchronised pc1 COM4 & checks+=($!)
check synchronised pc1 COM9 & checks+=($!)
check synchronised pc1 COM7 & checks+=($!)
check unsynchronised pc2 COM5 & checks+=($!)
check unsynchronised pc2 COM6 & checks+=($!)
check unsynchronised pc2 COM11 & checks+=($!)
check unknown pc3 COM12 & checks+=($!)
run keep synchronised pc1 COM13 -t 20 & checks+=($!)
check synchronised pc1 com8 --expect-mode datetime & checks+=($!)
wait "${checks[@]}"
# The same box again, spelt as the window spells it: the same file.
check synchronised pc1 COM8 --expect-mode datetime
[ "$(ls "$work/pc1" | grep -c '\.prom$')" -eq 8 ] || fail "not one file a box: $(ls "$work/pc1")"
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
[ -n "$offset2" ] || fail "no offset for the box 3 s off: $(cat "$work/pc1-COM2.out")"
dev() { echo "$work/box-$1"; }
firing() { # alertname severity port [extra labels]
  printf "          - labels: 'ALERTS{alertname=\"%s\",alertstate=\"firing\",severity=\"%s\",port=\"%s\"%s}'\n            value: 1\n" \
    "$1" "$2" "$3" "${4:-}"
}
offset_alert() { # severity port instance threshold
  local file="$work/$3/sorvane-$2.prom"
  cat <<EOF
          - exp_labels: {severity: $1, port: $2, device: "$(dev "$2")", instance: $3, job: node}
            exp_annotations:
              summary: "Sorvane on $2 is $(printf '%+.3f' "$(value_of "$file" sorvane_offset_seconds)") s ±$(printf '%.3f' "$(value_of "$file" sorvane_offset_uncertainty_seconds)") s off"
              description: "The clock of the box on $2 ($(dev "$2")) is beyond its check's $1 threshold of $4 s, as the check judged it: its uncertainty taken into account, and the PC clock's error where that clock is synchronised."
EOF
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
  series pc3 pc3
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
  # The check's own verdict, whatever the PC clock: CRITICAL in the status
  # line is critical here too.
  firing SorvaneOffsetHigh critical COM11 "$(box_labels COM11 pc2)"
  firing SorvaneOffsetHigh critical COM12 "$(box_labels COM12 pc3)"
  firing SorvaneOffsetHigh critical COM13 "$(box_labels COM13 pc1)"
  firing SorvaneSetNotTaken warning COM13 "$(box_labels COM13 pc1),reason=\"set_not_taken\""
  firing SorvaneCheckProblem warning COM8 "$(box_labels COM8 pc1),reason=\"mode\""
  firing SorvaneCheckStale warning COM4 "$(box_labels COM4 pc1)"
  firing SorvaneExpectedMissing warning COM10
  for pc in pc2 pc3; do
    printf "          - labels: 'ALERTS{alertname=\"SorvanePcClockUnsynchronised\",alertstate=\"firing\",severity=\"warning\",instance=\"%s\"}'\n            value: 1\n" "$pc"
  done
  cat <<EOF
    alert_rule_test:
      - eval_time: 16m
        alertname: SorvaneOffsetHigh
        exp_alerts:
EOF
  offset_alert critical COM2 pc1 2
  offset_alert warning COM9 pc1 0.5
  offset_alert critical COM11 pc2 2
  offset_alert critical COM12 pc3 2
  offset_alert critical COM13 pc1 2
  cat <<EOF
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
