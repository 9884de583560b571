# A real systemd booted in a container over an overlay of this machine's own
# root, so that the shipped units run under the sandbox they declare. Nothing
# is written to the machine: every change lands in the overlay's upper layer,
# which goes when the container stops.
#
# Sourced by the unit tests:
#   source tests/systemd/container.sh
#   container_require            # exits 77 (skipped) saying why, when it cannot run
#   container_boot NAME          # boots; sets container_root (the overlay) and container_pid1
#   container_run CMD...         # runs CMD inside, as root
#   container_install_package BUILD   # dpkg -i of the package built from BUILD
#   container_box PATH [SIM-ARGS...]  # a simulated box at PATH inside, root:dialout 0660
#   container_wait SECONDS CMD...     # runs CMD inside until it succeeds
#   container_journal UNIT       # the unit's journal, for a failure's report
#   container_up NAME BUILD [SIM-ARGS...]  # require, boot NAME, install BUILD's package and
#                                          # put a box at /dev/ttyUSB0, one after the other
# container_stop runs on exit: the container is stopped by its pid, the overlay
# unmounted and removed.

container_skip_code=77
container_nspawn_pid=""
container_pid1=""
container_dir=""
container_root=""

container_skip() {
  echo "SKIPPED: $*"
  exit "$container_skip_code"
}

container_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

container_require() {
  [ "$(id -u)" -eq 0 ] || container_skip "a container needs root (run as root, as CI does)"
  command -v systemd-nspawn >/dev/null ||
    container_skip "systemd-nspawn is missing (package systemd-container, see scripts/deps)"
  command -v nsenter >/dev/null || container_skip "nsenter is missing (package util-linux)"
  grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null ||
    container_skip "the kernel has no overlay file system"
}

container_stop() {
  if [ -n "$container_nspawn_pid" ]; then
    kill "$container_nspawn_pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$container_nspawn_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$container_nspawn_pid" 2>/dev/null || true
    wait "$container_nspawn_pid" 2>/dev/null || true
    container_nspawn_pid=""
  fi
  if [ -n "$container_dir" ]; then
    umount -l "$container_dir/root" 2>/dev/null || true
    rm -rf "$container_dir"
    container_dir=""
  fi
}

# The container's PID 1: the child of systemd-nspawn that is systemd.
container_find_pid1() {
  local child
  for child in $(ps -o pid= --ppid "$container_nspawn_pid" 2>/dev/null); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = systemd ]; then
      echo "$child"
      return 0
    fi
  done
  return 1
}

container_boot() {
  local name=$1
  trap container_stop EXIT
  # The overlay's layers on the root file system itself: overlayfs wants
  # them on one file system that supports it (not a tmpfs /tmp of unknown size).
  container_dir=$(mktemp -d /var/tmp/sorvane-container.XXXXXX)
  mkdir -p "$container_dir/upper" "$container_dir/work" "$container_dir/root"
  mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$container_dir/upper,workdir=$container_dir/work" \
    "$container_dir/root" || container_skip "cannot mount an overlay of / here"
  container_root="$container_dir/root"
  # nspawn forbids the clock calls to a container without CAP_SYS_TIME, even
  # to read the clock's state as the check does; a machine has no such filter.
  # Allowed here, still without the capability to set the clock.
  systemd-nspawn -q -D "$container_root" --private-network --register=no --keep-unit \
    --system-call-filter=@clock -M "$name" --boot systemd.unit=multi-user.target </dev/null >"$container_dir/console.log" 2>&1 &
  container_nspawn_pid=$!
  for _ in $(seq 300); do
    container_pid1=$(container_find_pid1) && break
    kill -0 "$container_nspawn_pid" 2>/dev/null ||
      { cat "$container_dir/console.log" >&2; container_fail "systemd-nspawn ended at once"; }
    sleep 0.1
  done
  [ -n "$container_pid1" ] || container_fail "no systemd came up in the container"
  # "degraded" is booted too: some of this machine's services may not start
  # in a container, which is none of the units' business.
  # Until its bus is up, systemctl answers nothing.
  local state="" end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ]; do
    state=$(timeout 120 nsenter -t "$container_pid1" -a systemctl is-system-running --wait 2>/dev/null) || true
    case "$state" in running | degraded) break ;; esac
    sleep 0.5
  done
  case "$state" in
  running | degraded) ;;
  *) cat "$container_dir/console.log" >&2; container_fail "the container did not boot ($state)" ;;
  esac
}

container_run() {
  nsenter -t "$container_pid1" -a -- "$@"
}

container_install_package() {
  local build=$1 out
  out="$container_root/var/tmp/sorvane-package"
  mkdir -p "$out"
  cpack --config "$build/CPackConfig.cmake" -B "$out" -D CPACK_PACKAGING_INSTALL_PREFIX=/usr \
    >/dev/null || container_fail "cpack"
  local deb
  deb=$(cd "$out" && ls ./*.deb)
  container_run dpkg -i "/var/tmp/sorvane-package/${deb#./}" >"$container_dir/dpkg.log" 2>&1 ||
    { cat "$container_dir/dpkg.log" >&2; container_fail "dpkg -i"; }
}

# A simulated box on a pseudo-terminal made inside the container, reached at
# PATH (a link to the terminal), the device owned root:dialout 0660 as udev
# makes a USB adapter's. It runs as a transient unit, so it ends with the
# container.
container_box() {
  local path=$1 sim=$2
  shift 2
  # A copy inside the container: the build may sit where the container has a
  # folder of its own (a /tmp the booted system mounts afresh).
  local inside=/usr/local/libexec/sorvane-box-sim
  mkdir -p "$container_root${inside%/*}"
  cp "$sim" "$container_root$inside" || container_fail "cannot copy $sim into the container"
  local unit="sorvane-box-sim-${path##*/}.service"
  container_run systemd-run --quiet --unit="$unit" --property=Type=simple \
    "$inside" --link "$path" "$@" || container_fail "the box simulator did not start"
  # The link is there once the simulator has set up its terminal; however
  # long a loaded machine takes to start it, that is the simulator's own
  # word, and an end of its unit is a failure, said with why.
  local state end=$((SECONDS + 120))
  until container_run test -L "$path"; do
    state=$(container_run systemctl show -P ActiveState "$unit")
    case "$state" in
    activating | active) ;;
    *) container_journal "$unit" >&2; container_fail "no box at $path: the simulator is $state" ;;
    esac
    [ "$SECONDS" -lt "$end" ] ||
      { container_journal "$unit" >&2; container_fail "no box at $path after 120 s"; }
    sleep 0.2
  done
  local terminal
  terminal=$(container_run readlink -f "$path")
  container_run chown root:dialout "$terminal"
  container_run chmod 0660 "$terminal"
}

container_wait() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do
    container_run "$@" >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  return 1
}

container_journal() {
  container_run journalctl --no-pager -o short-precise -u "$1" 2>&1 | tail -40
}

# What a test of the shipped units starts from: a booted container with the
# package built from BUILD installed and a simulated box on /dev/ttyUSB0.
container_up() {
  local name=$1 build=$2
  shift 2
  container_require
  container_boot "$name"
  container_install_package "$build"
  container_box /dev/ttyUSB0 "$build/bin/sorvane-box-sim" "$@"
}
