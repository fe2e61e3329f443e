# Sourced by the scripts that run the Windows build against the test relay:
# tests/e2e/run, tests/gui/run, tests/guest/send.sh, tests/guest/inside.sh,
# tests/relay/run_win_send.sh, tests/relay/run_win_tls.sh, scripts/demo,
# bench/run-big-client and bench/run_send_bench.sh. Wine's display and
# prefix come from scripts/wine_session.sh.
#
# The window functions read three variables of the caller:
#   app_pid   the tool's process (start_tool sets it)
#   driver    quillon_driver.exe of the build under test
#   wine      the loader that runs the driver and reg.exe (default wine64;
#             the 32-bit stage sets /usr/lib/wine/wine)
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
# A sample backup client, as the tool finds it in the prefix
#   client_logs <folder>            dated, session and shadow-copy logs of
#                                   today and the three days before, and
#                                   SessionLog.txt
#   client_picked_logs              names of those the package must hold, and
#   client_old_logs                 of those too old for it, comma-separated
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
# shellcheck shell=bash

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

mail_count() { find "$1" -maxdepth 1 -name 'message-*.eml' 2>/dev/null | wc -l; }

newest_mail() { find "$1" -maxdepth 1 -name 'message-*.eml' 2>/dev/null | sort -V | tail -1; }

client_logs() {
  local folder=$1 d
  mkdir -p "$folder"
  for d in 0 1 2 3; do
    printf 'dated log %s\r\n' "$d" >"$folder/$(day "$d" %Y%m%d)_backup.log"
    printf 'session %s\r\n' "$d" >"$folder/SESS$(day "$d" %Y%m%d).log"
    printf 'shadow copy %s\r\n' "$d" >"$folder/VSS_$(day "$d" %d%m%Y).log"
  done
  printf 'session log\r\n' >"$folder/SessionLog.txt"
}

client_picked_logs() {
  printf '%s\n' "$(day 0 %Y%m%d)_backup.log,$(day 1 %Y%m%d)_backup.log,$(day 2 %Y%m%d)_backup.log,SESS$(day 0 %Y%m%d).log,SESS$(day 2 %Y%m%d).log,VSS_$(day 0 %d%m%Y).log,VSS_$(day 2 %d%m%Y).log,SessionLog.txt"
}

client_old_logs() {
  printf '%s\n' "$(day 3 %Y%m%d)_backup.log,SESS$(day 3 %Y%m%d).log,VSS_$(day 3 %d%m%Y).log"
}

client_registry() {
  local loader=${wine:-/usr/lib/wine/wine64}
  local key='HKLM\Software\Corvane\Vaultline\Settings'
  "$loader" reg delete 'HKLM\Software\Corvane' /f /reg:32 >/dev/null 2>&1 || true
  "$loader" reg add "$key" /v LogFolder /d "$(winpath "$2")" /f /reg:32 >/dev/null 2>&1 &&
    "$loader" reg add "$key" /v Version /t REG_DWORD /d 43794 /f /reg:32 >/dev/null 2>&1 || return 1
  if [ "$1" != "-" ]; then
    "$loader" reg add "$key" /v Serial /d "$1" /f /reg:32 >/dev/null 2>&1 || return 1
  fi
}

client_secrets() {
  local loader=${wine:-/usr/lib/wine/wine64}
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
      "$loader" reg add "$key" /ve /d "$data" /f /reg:32 >/dev/null 2>&1 || return 1
    else
      "$loader" reg add "$key" /v "$name" /d "$data" /f /reg:32 >/dev/null 2>&1 || return 1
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
  (cd "$folder" && exec "${wine:-/usr/lib/wine/wine64}" "$folder/QuillonReport.exe" "$@") &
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
  # shellcheck disable=SC2154 # the caller's, as above
  "${wine:-/usr/lib/wine/wine64}" "$driver" "$@" | tr -d '\r'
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
