# Sourced by the scripts that run the Windows build against the test relay:
# tests/e2e/run, tests/gui/run, tests/guest/send.sh, tests/guest/inside.sh,
# tests/relay/run_win_send.sh, tests/relay/run_win_tls.sh, scripts/demo,
# bench/run-big-client and bench/run_send_bench.sh. Wine's display, prefix
# and loader come from scripts/wine_session.sh.
#
# The window functions read three variables of the caller:
#   app_pid   the tool's process (start_tool sets it)
#   driver    quillon_driver.exe of the build under test
#   wine      the loader that runs the tool, the driver and reg.exe
#             (scripts/wine_session.sh sets it)
#
# Paths and dates
#   winpath <path>                  the Linux path, made absolute, in Wine's
#                                   Z: form (Z:\tmp\x for /tmp/x)
#   day <days ago> <date format>    a date of the last days: day 1 %Y%m%d
#
# The test relay (tests/relay/aiosmtpd_relay.py; its options there)
#   start_relay <out> [options]     starts one in the background keeping its
#                                   mail in the folder <out>; <out>.port gets
#                                   its port, <out>.log its output; its pid
#                                   is added to relay_pids
#   relay_port <out>                waits until it listens (60 s at most) and
#                                   prints the port; fails with its log
#   stop_relays                     SIGTERM to every process in relay_pids,
#                                   and waits for them
#   mail_count <out>                how many mails it kept
#   newest_mail <out>               the path of the last one
#
# The TLS tests' root (tests/relay/make_test_pki.sh)
#   trust_test_root <loader> <trust_test_root.exe> <folder>
#                                   makes the certificates in <folder> and
#                                   adds their root to the prefix's machine
#                                   root store, the tool's output in
#                                   <folder>.log; fails when it could not
#   untrust_test_root               removes the root trust_test_root added,
#                                   if any (for a clean-up)
#
# A sample backup client, as the tool finds it in the prefix
#   client_logs <folder>            dated, session and shadow-copy logs of
#                                   today and the three days before, and
#                                   SessionLog.txt; in a day's last 5 minutes
#                                   it first waits for the next day
#   client_picked_logs              names of those the package must hold, and
#   client_old_logs                 of those too old for it, comma-separated
#                                   (by the day of the last client_logs)
#   client_registry <serial|-> <log folder>
#                                   its Settings key (Serial, LogFolder,
#                                   Version) in the 32-bit view, as the
#                                   32-bit client writes it; - : no Serial
#   client_secrets <secrets.tsv>    plants the masking tests' secret values
#                                   (subkey TAB name TAB data) in its tree
#   client_database <mdb file|->    its backup.mdb at the fixed path in the
#                                   prefix (a copy), or none
#
# The tool
#   tool_folder <folder> <exe> <relay port> <user> <password> <mailbox> [lines]
#                                   a folder with the exe and a Quillon.ini
#                                   for the relay on 127.0.0.1 (more settings
#                                   lines, CR LF ended, appended)
#   start_tool <folder> [args...]   runs <folder>/QuillonReport.exe from its
#                                   folder in the background, sets app_pid
#                                   (redirect the call to keep its output)
#   windows                         the tool's windows titled "Quillon", one id
#                                   a line (its message boxes have that title)
#   wait_windows <count> <seconds>  until exactly count of them are shown,
#                                   looking every $WINDOW_POLL s (0.1)
#   drive <command> [args...]       the driver's command, its output without CR;
#                                   returns the driver's exit code
#   click <control>                 a real click (xdotool) at the control's
#                                   centre as the driver locates it
#   box_text <file>                 the text of a box in a file of the
#                                   driver's "outcome" or "answer" output
#   count_pixels <png> <condition> [crop geometry]
#                                   pixels whose colour meets an awk condition
#                                   on r, g and b (0-255)
#
# One report run as a user makes it: start the tool, type the ticket, press
# Send, read the outcome. Its one wait: until the window, then the outcome
# box, is shown, SEND_SECONDS at most (300) from the tool's start; a whole
# run takes about 10 s here and under a minute in the emulated guest, so
# only a hung or failed run meets the bound. On a timeout the step prints
# "no window within N s" or "no outcome box within N s of the start" on
# stderr and returns 1.
#   send_report <folder> <ticket> <out> [args...]
#                                   the three steps below in a row
#   open_tool <folder> <out> [args...]
#                                   start_tool (its output in <out>/tool.log)
#                                   and the wait for its window; sets
#                                   main_window and focuses it
#   press_send <ticket> <out>       types the ticket (none if empty), shoots
#                                   the window (<out>/window.png), presses
#                                   Send, waits for the outcome box and
#                                   shoots it (<out>/outcome.png); sets
#                                   sent_at and outcome_at (date +%s.%N of
#                                   the click and of the box found) and
#                                   outcome_window. The box stays open.
#   read_outcome <out>              the driver reads and closes the box:
#                                   <out>/outcome.txt (title, buttons, icon,
#                                   text); sets outcome_text; returns the
#                                   driver's exit code
#   tool_ended <seconds>            waits until the tool has ended; returns 1
#                                   if it still runs then
# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # variables shared with the caller, as above

tool_run_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
relay_pids=()

winpath() {
  local path=$1
  [[ "$path" == /* ]] || path="$PWD/$path"
  printf 'Z:%s\n' "${path//\//\\}"
}

day() { date -d "-$1 day" +"$2"; }

start_relay() {
  local out=$1
  shift
  rm -f "$out.port"
  /usr/bin/python3 "$tool_run_root/tests/relay/aiosmtpd_relay.py" --out "$out" \
    --ready-file "$out.port" "$@" >"$out.log" 2>&1 &
  relay_pids+=($!)
}

relay_port() {
  local _
  for _ in $(seq 600); do
    if [ -s "$1.port" ]; then
      cat "$1.port"
      return 0
    fi
    sleep 0.1
  done
  echo "the relay of $1 did not start: $(tail -5 "$1.log" 2>/dev/null)" >&2
  return 1
}

stop_relays() {
  local pid
  for pid in "${relay_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${relay_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  relay_pids=()
}

trusted_root=()
trust_test_root() {
  local loader=$1 tool=$2 folder=$3
  "$tool_run_root/tests/relay/make_test_pki.sh" "$folder" >"$folder.log" 2>&1 &&
    "$loader" "$tool" add "$(winpath "$folder/ca.der")" >>"$folder.log" 2>&1 || return 1
  trusted_root=("$loader" "$tool" "$folder")
}

untrust_test_root() {
  [ "${#trusted_root[@]}" -eq 3 ] || return 0
  "${trusted_root[0]}" "${trusted_root[1]}" remove "$(winpath "${trusted_root[2]}/ca.der")" \
    >/dev/null 2>&1 || true
  trusted_root=()
}

mail_count() { find "$1" -maxdepth 1 -name 'message-*.eml' 2>/dev/null | wc -l; }

newest_mail() { find "$1" -maxdepth 1 -name 'message-*.eml' 2>/dev/null | sort -V | tail -1; }

# The tool picks the logs by its own clock, which a test cannot set: the
# logs are named, the tool runs and its picks are named on one day. A run
# from here to the tool's pick takes seconds, about a minute in the
# emulated guest.
client_day=""
client_logs() {
  local folder=$1 d left
  left=$(($(date -d 'tomorrow 00:00' +%s) - $(date +%s)))
  [ "$left" -ge 300 ] || sleep $((left + 1))
  client_day=$(date +%Y-%m-%d)
  mkdir -p "$folder"
  for d in 0 1 2 3; do
    printf 'dated log %s\r\n' "$d" >"$folder/$(client_date "$d" %Y%m%d)_backup.log"
    printf 'session %s\r\n' "$d" >"$folder/SESS$(client_date "$d" %Y%m%d).log"
    printf 'shadow copy %s\r\n' "$d" >"$folder/VSS_$(client_date "$d" %d%m%Y).log"
  done
  printf 'session log\r\n' >"$folder/SessionLog.txt"
}

client_date() { date -d "$client_day -$1 day" +"$2"; }

client_picked_logs() {
  local d0 d1 d2
  d0=$(client_date 0 %Y%m%d) d1=$(client_date 1 %Y%m%d) d2=$(client_date 2 %Y%m%d)
  printf '%s\n' "${d0}_backup.log,${d1}_backup.log,${d2}_backup.log,SESS$d0.log,SESS$d2.log,VSS_$(client_date 0 %d%m%Y).log,VSS_$(client_date 2 %d%m%Y).log,SessionLog.txt"
}

client_old_logs() {
  printf '%s\n' "$(client_date 3 %Y%m%d)_backup.log,SESS$(client_date 3 %Y%m%d).log,VSS_$(client_date 3 %d%m%Y).log"
}

client_registry() {
  local key='HKLM\Software\Corvane\Vaultline\Settings'
  "$wine" reg delete 'HKLM\Software\Corvane' /f /reg:32 >/dev/null 2>&1 || true
  "$wine" reg add "$key" /v LogFolder /d "$(winpath "$2")" /f /reg:32 >/dev/null 2>&1 &&
    "$wine" reg add "$key" /v Version /t REG_DWORD /d 43794 /f /reg:32 >/dev/null 2>&1 || return 1
  if [ "$1" != "-" ]; then
    "$wine" reg add "$key" /v Serial /d "$1" /f /reg:32 >/dev/null 2>&1 || return 1
  fi
}

client_secrets() {
  local line subkey rest name data
  # Split by hand: read would join the two TABs around an empty name.
  while IFS= read -r line; do
    case "$line" in '#'* | '') continue ;; esac
    subkey=${line%%$'\t'*}
    rest=${line#*$'\t'}
    name=${rest%%$'\t'*}
    data=${rest#*$'\t'}
    local key="HKLM\\Software\\Corvane\\$subkey"
    if [ -z "$name" ]; then
      "$wine" reg add "$key" /ve /d "$data" /f /reg:32 >/dev/null 2>&1 || return 1
    else
      "$wine" reg add "$key" /v "$name" /d "$data" /f /reg:32 >/dev/null 2>&1 || return 1
    fi
  done <"$1"
}

client_database() {
  local db="$WINEPREFIX/drive_c/Program Files/Vaultline/backup.mdb"
  rm -f "$db"
  if [ "$1" != "-" ]; then
    mkdir -p "$(dirname "$db")"
    cp "$1" "$db" && chmod u+w "$db"
  fi
}

tool_folder() {
  mkdir -p "$1"
  cp "$2" "$1/QuillonReport.exe"
  printf '[Settings]\r\nRelayHost=127.0.0.1\r\nRelayPort=%s\r\nRelayUser=%s\r\nRelayPassword=%s\r\nSupportMailbox=%s\r\n%s' \
    "$3" "$4" "$5" "$6" "${7:-}" >"$1/Quillon.ini"
}

start_tool() {
  local folder=$1
  shift
  (cd "$folder" && exec "$wine" "$folder/QuillonReport.exe" "$@") &
  app_pid=$!
}

windows() { xdotool search --all --pid "$app_pid" --name '^Quillon$' 2>/dev/null; }

wait_windows() {
  local poll=${WINDOW_POLL:-0.1} _
  for _ in $(seq "$(awk -v s="$2" -v p="$poll" 'BEGIN { print int(s / p) }')"); do
    [ "$(windows | wc -l)" -eq "$1" ] && return 0
    sleep "$poll"
  done
  return 1
}

drive() {
  "$wine" "$driver" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

click() {
  local at
  at=$(drive locate "$1" 2>/dev/null)
  [ -n "$at" ] || return 1
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}

box_text() { sed -n '/^text: /,$p' "$1" | sed '1s/^text: //'; }

count_pixels() {
  local crop=()
  [ -n "${3:-}" ] && crop=(-crop "$3" +repage)
  /usr/bin/convert "$1" "${crop[@]}" -depth 8 txt:- |
    awk -v FS='[(),]' "NR > 1 { r = \$3 + 0; g = \$4 + 0; b = \$5 + 0; if ($2) n++ } END { print n + 0 }"
}

SEND_SECONDS=${SEND_SECONDS:-300}
send_deadline=0

# The seconds left of the run's bound, at least 0.
send_seconds_left() {
  local left=$((send_deadline - $(date +%s)))
  [ "$left" -gt 0 ] || left=0
  echo "$left"
}

open_tool() {
  local folder=$1 out=$2
  shift 2
  mkdir -p "$out"
  # Nothing of a run before survives a failed one.
  outcome_text=""
  send_deadline=$(($(date +%s) + SEND_SECONDS))
  start_tool "$folder" "$@" >"$out/tool.log" 2>&1
  if ! wait_windows 1 "$(send_seconds_left)"; then
    echo "no window within $SEND_SECONDS s" >&2
    return 1
  fi
  main_window=$(windows | head -1)
  xdotool windowfocus --sync "$main_window" 2>/dev/null || true
}

press_send() {
  local ticket=$1 out=$2 at
  if [ -n "$ticket" ]; then
    click txtTicketNumber || { echo "no ticket box" >&2; return 1; }
    xdotool type --delay 20 "$ticket"
  fi
  drive settle 5 >/dev/null 2>&1 || true
  import -window "$main_window" "$out/window.png" 2>/dev/null || true
  # Located first, so that the click alone lies between sent_at and the box.
  at=$(drive locate Command1 2>/dev/null)
  [ -n "$at" ] || { echo "no Send button" >&2; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $at
  sent_at=$(date +%s.%N)
  xdotool click 1
  if ! wait_windows 2 "$(send_seconds_left)"; then
    echo "no outcome box within $SEND_SECONDS s of the start" >&2
    return 1
  fi
  outcome_at=$(date +%s.%N)
  outcome_window=$(windows | grep -v "^$main_window\$" | head -1)
  drive settle 5 >/dev/null 2>&1 || true
  import -window "$outcome_window" "$out/outcome.png" 2>/dev/null || true
}

read_outcome() {
  local out=$1 rc=0
  drive outcome 10 >"$out/outcome.txt" 2>&1 || rc=$?
  # The text is last and may span lines.
  outcome_text=$(box_text "$out/outcome.txt")
  return "$rc"
}

send_report() {
  local folder=$1 ticket=$2 out=$3
  shift 3
  open_tool "$folder" "$out" "$@" && press_send "$ticket" "$out" && read_outcome "$out"
}

tool_ended() {
  local _
  for _ in $(seq "$(($1 * 10))"); do
    kill -0 "$app_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$app_pid" 2>/dev/null
}
