# Sourced by scripts that start long jobs in the background (scripts/test:
# the guest-image build): stops such a job with everything it started.
# Killing the job's own process alone would leave its children running
# (debootstrap, a chroot, qemu), holding the job's lock and mounts.
#
#   stop_process_tree <pid> [seconds]
#       stops the process and its descendants: first held still (SIGSTOP,
#       so none starts another meanwhile), then sent SIGTERM and let go on,
#       so each may clean up (the job's own EXIT trap unmounts and removes
#       its half-built image); whatever still runs after the seconds (10)
#       gets SIGKILL. Returns at once when the process is gone.
# shellcheck shell=bash

# The process and its descendants, parents first, one a line.
process_tree() {
  local pid=$1 child
  [ -d "/proc/$pid" ] || return 0
  echo "$pid"
  for child in $(pgrep -P "$pid"); do process_tree "$child"; done
}

# True while the process runs (a zombie, ended but not yet reaped, does not).
process_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

stop_process_tree() {
  local root=$1 seconds=${2:-10} tree=() pid previous=-1 _
  [ -n "$root" ] && process_running "$root" || { wait "$root" 2>/dev/null; return 0; }
  # Held still until the tree stops growing: a child started between two
  # looks is found by the next.
  for _ in $(seq 20); do
    mapfile -t tree < <(process_tree "$root")
    [ "${#tree[@]}" -eq "$previous" ] && break
    previous=${#tree[@]}
    for pid in "${tree[@]}"; do kill -STOP "$pid" 2>/dev/null; done
  done
  for pid in "${tree[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${tree[@]}"; do kill -CONT "$pid" 2>/dev/null; done
  local left=("${tree[@]}")
  for _ in $(seq $((seconds * 10))); do
    local still=()
    for pid in "${left[@]}"; do process_running "$pid" && still+=("$pid"); done
    left=("${still[@]}")
    [ "${#left[@]}" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${left[@]}"; do process_running "$pid" && kill -KILL "$pid" 2>/dev/null; done
  # Reaped when it is this shell's child; otherwise init reaps it.
  wait "$root" 2>/dev/null
  return 0
}
