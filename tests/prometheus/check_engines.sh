#!/usr/bin/env bash
# The shipped Nagios and Icinga 2 command definitions, run the way those
# engines run a plugin: the command line with its macros filled in, an
# environment without HOME (only PATH), and, where this runs as root, as a
# user of its own. Each gives one status line with the box's drift, from a
# history that user writes; none says the history is off.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=common.sh
source "$source_dir/tests/prometheus/common.sh"
export LC_ALL=C

# The engine's user and its home, standing in for /var/lib/nagios.
home="$work/nagios"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  chown nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
start_box "$build" "$work/box" --offset 120
# The box's device is the engine user's, as a udev rule would give it.
[ ${#as_user[@]} -eq 0 ] || chmod o+rw "$(readlink -f "$work/box")"
sorvanectl="$build/bin/sorvanectl"
# The monitoring user cannot always reach the build tree (a clone in a private
# temporary folder): it runs its own copy, as it would run the installed one.
if [ ${#as_user[@]} -ne 0 ]; then
  cp "$sorvanectl" "$work/sorvanectl"
  chmod 755 "$work/sorvanectl"
  sorvanectl="$work/sorvanectl"
fi

# The box's checks of the last half hour on record, 20 ms apart a minute
# (+333 ppm), so that the drift is known: made as the user itself would.
history="$home/sorvane-history.sqlite"
"${as_user[@]}" env -i PATH=/usr/bin:/bin "$sorvanectl" --history "$history" --port "$work/box" \
  check --allow-unsynced >/dev/null || true
now_us=$(($(date +%s) * 1000000))
for minute in $(seq 30 -1 1); do
  "${as_user[@]}" sqlite3 "$history" "INSERT INTO exchanges (box, utc_us, program, user, port, device, kind,
    outcome, offset_us, uncertainty_us, count) SELECT id, $((now_us - minute * 60000000)),
    'sorvanectl', 'nobody', '$work/box', '$work/box', 'check', 'answered',
    $((120000 - minute * 20000)), 2000, 1 FROM boxes WHERE identity = '$work/box'"
done

# Runs one command line as the engine does: macros filled in, no HOME.
run_as_engine() { # engine, command words...
  local engine=$1 status=0
  shift
  "${as_user[@]}" env -i PATH=/usr/bin:/bin "$@" >"$work/$engine.out" 2>"$work/$engine.err" ||
    status=$?
  local line
  line=$(cat "$work/$engine.out")
  [ "$(wc -l <"$work/$engine.out")" -eq 1 ] || fail "$engine: not one status line: $line"
  [ ! -s "$work/$engine.err" ] || fail "$engine: standard error: $(cat "$work/$engine.err")"
  [ "$status" -le 3 ] || fail "$engine: exit $status"
  case "$line" in
  *"history off"* | *"HOME is not set"* | *"drift: not known"*) fail "$engine: $line" ;;
  *", drift +"*) ;;
  *) fail "$engine: no drift: $line" ;;
  esac
}

# Nagios: the command_line with $ARG1$ and the engine's folder put in.
nagios=$(sed -n 's/^ *command_line *//p' "$source_dir/dist/monitoring/nagios-sorvane.cfg")
nagios=${nagios//\/usr\/bin\/sorvanectl/$sorvanectl}
nagios=${nagios//\/var\/lib\/nagios/$home}
nagios=${nagios//\$ARG1\$/$work/box}
# shellcheck disable=SC2086 # Nagios splits the command line on blanks
run_as_engine nagios $nagios

# Icinga 2: the CheckCommand's command array, its macro filled in.
mapfile -t icinga < <(sed -n 's/^ *command = //p' "$source_dir/dist/monitoring/icinga2-sorvane.conf" |
  python3 -c 'import json, sys; print("\n".join(json.loads(sys.stdin.read())))')
[ "${#icinga[@]}" -gt 3 ] || fail "no Icinga 2 command array"
for i in "${!icinga[@]}"; do
  word=${icinga[$i]//\/usr\/bin\/sorvanectl/$sorvanectl}
  word=${word//\/var\/lib\/nagios/$home}
  icinga[$i]=${word//\$sorvane_port\$/$work/box}
done
run_as_engine icinga2 "${icinga[@]}"
cat "$work/nagios.out" "$work/icinga2.out"
echo "the Nagios and Icinga 2 definitions check out"
