# Boots systemd as the first process of PID, mount, network, UTS and cgroup namespaces of its
# own, chrooted into an overlay of a Debian root: every mount lives and dies with the mount
# namespace, the network namespace holds only its own loopback, and writes go to the upper
# folder, which outlives a boot so that the next one starts from what the last one left.
# Sourced by the package test.

# container_boot LOWER WORK: boots; sets container_pid (systemd's process as this host sees it).
container_boot() {
  local lower=$1 work=$2
  container_work=$work
  mkdir -p "$work/upper" "$work/overlay" "$work/merged"
  # Without a cgroup namespace of the host's own, systemd's cgroups are made in the host's
  # hierarchies: those new at the end are removed.
  find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | sort >"$work/cgroups-before"
  unshare --pid --fork --mount --net --uts --cgroup --kill-child -- bash -euc '
    lower=$1 work=$2 merged=$2/merged
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$merged"
    mount -t proc proc "$merged/proc"
    mount -t sysfs -o ro sysfs "$merged/sys"
    mount -t tmpfs -o mode=755,nosuid tmpfs "$merged/dev"
    for node in null zero full random urandom tty net/tun; do
      mkdir -p "$(dirname "$merged/dev/$node")"
      touch "$merged/dev/$node"
      mount --bind "/dev/$node" "$merged/dev/$node"
    done
    mkdir -p "$merged/dev/pts" "$merged/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$merged/dev/pts"
    ln -s pts/ptmx "$merged/dev/ptmx"
    mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$merged/run"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$merged/tmp"
    hostname kivo-test
    exec chroot "$merged" /usr/bin/env -i container=kivo-test /lib/systemd/systemd \
      --log-target=console --show-status=no
  ' container "$lower" "$work" >>"$work/boot.log" 2>&1 &
  container_unshare=$!
  container_pid=""
  local tries
  for tries in $(seq 100); do
    container_pid=$(cat "/proc/$container_unshare/task/$container_unshare/children" 2>/dev/null | cut -d' ' -f1)
    [[ -n "$container_pid" && "$(readlink "/proc/$container_pid/exe" 2>/dev/null)" == */systemd ]] && break
    sleep 0.1
  done
  # Up once the boot's jobs are done; a unit that failed does not make it fail here.
  for tries in $(seq 300); do
    case "$(inside systemctl is-system-running 2>/dev/null)" in
      running | degraded) return 0 ;;
    esac
    sleep 0.2
  done
  echo "container: systemd did not come up; its log:" >&2
  tail -30 "$work/boot.log" >&2
  return 1
}

# Runs a command inside, with a fixed environment.
inside() {
  nsenter --target "$container_pid" --mount --pid --net --uts --root -- \
    /usr/bin/env -i --chdir=/ PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@"
}

# Shuts down as the machine would, stopping every unit; killed after 30 s.
container_halt() {
  [[ -n "${container_unshare:-}" ]] || return 0
  if kill -0 "$container_unshare" 2>/dev/null; then
    inside systemctl poweroff --no-block >/dev/null 2>&1 || true
    local tries
    for tries in $(seq 150); do
      kill -0 "$container_unshare" 2>/dev/null || break
      sleep 0.2
    done
  fi
  container_kill
}

# Ends it at once: the namespaces' first process goes, and all of them with it.
container_kill() {
  [[ -n "${container_unshare:-}" ]] || return 0
  [[ -z "${container_pid:-}" ]] || kill -KILL "$container_pid" 2>/dev/null || true
  kill -KILL "$container_unshare" 2>/dev/null || true
  wait "$container_unshare" 2>/dev/null || true
  container_unshare=""
  container_pid=""
  # Its cgroups empty as its processes are reaped: tried a few times.
  local tries
  for tries in 1 2 3 4 5; do
    [[ -f "$container_work/cgroups-before" ]] || break
    find /sys/fs/cgroup -mindepth 2 -type d 2>/dev/null | sort |
      comm -13 "$container_work/cgroups-before" - | sort -r >"$container_work/cgroups-left"
    [[ -s "$container_work/cgroups-left" ]] || break
    while read -r group; do rmdir "$group" 2>/dev/null || true; done <"$container_work/cgroups-left"
    sleep 0.2
  done
}
