#!/usr/bin/env bash
# Inside the test guest: one whole send of the shipped 32-bit
# QuillonReport.exe in a 64-bit Wine prefix. A sample client as a 32-bit
# backup client leaves it (its registry tree written by a 32-bit process, so
# WOW64 keeps it in the 32-bit view; logs of the last days; backup.mdb at
# its fixed path), a relay on the guest's own 127.0.0.1, the ticket typed
# and Send clicked by X input at the places the 32-bit driver reports, the
# outcome box read and closed by the driver, the mail and its package
# checked from outside. Screenshots: window.png, outcome.png.
# Usage: send.sh <source dir> <win32 build dir> <out dir>
# Needs DISPLAY and WINEPREFIX (a persistent server), as inside.sh sets them.
# Prints "PASS e2e-send-32bit" or "FAIL e2e-send-32bit: <why>".
set -uo pipefail
root=$1
build=$2
out=$3
wine=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
driver="$build/quillon_driver.exe"
python=/usr/bin/python3
fixtures="$root/tests/fixtures"
relay_user="support-relay"
relay_password="e2e-secret"
mailbox="support@vaultline.test"
name=e2e-send-32bit
why=()
fail() { why+=("$*"); }
app_pid=""
relay_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null
}
trap cleanup EXIT
finish() {
  if [ "${#why[@]}" -eq 0 ]; then
    echo "PASS $name"
  else
    local IFS=';'
    echo "FAIL $name: ${why[*]}"
  fi
  exit 0
}
winpath() { echo "Z:${1//\//\\}"; }
day() { date -d "-$1 day" +"$2"; }

work=/root/send
app="$work/app"
logs="$work/logs"
rm -rf "$work"
mkdir -p "$app" "$logs"

"$python" "$root/tests/e2e/relay.py" --user "$relay_user" --password "$relay_password" \
  --mailbox "$work/relay" --ready-file "$work/relay.port" --lifetime 600 >"$out/relay.log" 2>&1 &
relay_pid=$!
for _ in $(seq 300); do [ -s "$work/relay.port" ] && break; sleep 0.1; done
[ -s "$work/relay.port" ] || { fail "the relay did not start"; finish; }
port=$(cat "$work/relay.port")

# The client's database at its fixed path (the file-system redirector leaves
# Program Files alone), its logs, and its registry tree from a 32-bit reg.exe.
client_db="$WINEPREFIX/drive_c/Program Files/Vaultline/backup.mdb"
mkdir -p "$(dirname "$client_db")"
cp "$fixtures/backup-db/two-schedules.mdb" "$client_db"
for d in 0 1 2 3; do
  printf 'dated log %s\r\n' "$d" >"$logs/$(day $d %Y%m%d)_backup.log"
  printf 'session %s\r\n' "$d" >"$logs/SESS$(day $d %Y%m%d).log"
  printf 'shadow copy %s\r\n' "$d" >"$logs/VSS_$(day $d %d%m%Y).log"
done
printf 'session log\r\n' >"$logs/SessionLog.txt"
key='HKLM\Software\Corvane\Vaultline\Settings'
{
  "$wine" reg add "$key" /v Serial /d 00012345 /f
  "$wine" reg add "$key" /v LogFolder /d "$(winpath "$logs")" /f
  "$wine" reg add "$key" /v Version /t REG_DWORD /d 43794 /f
} >"$out/registry.log" 2>&1
# Seen from a 64-bit process, the tree is under Wow6432Node.
"$wine64" reg query 'HKLM\Software\Wow6432Node\Corvane\Vaultline\Settings' /v Serial \
  >>"$out/registry.log" 2>&1 || fail "the 32-bit tree is not under Wow6432Node"

cp "$build/QuillonReport.exe" "$app/"
printf '[Settings]\r\nRelayHost=127.0.0.1\r\nRelayPort=%s\r\nRelayUser=%s\r\nRelayPassword=%s\r\nSupportMailbox=%s\r\n' \
  "$port" "$relay_user" "$relay_password" "$mailbox" >"$app/Quillon.ini"

(cd "$app" && exec "$wine" "$app/QuillonReport.exe" sendreport) >"$out/app.log" 2>&1 &
app_pid=$!
windows() { xdotool search --all --pid "$app_pid" --name '^Quillon$' 2>/dev/null; }
wait_windows() { # count seconds
  for _ in $(seq $(($2 * 10))); do
    [ "$(windows | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
click() { # control
  local at
  at=$("$wine" "$driver" locate "$1" 2>/dev/null | tr -d '\r')
  [ -n "$at" ] || return 1
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}
wait_windows 1 120 || { fail "no window within 120 s"; finish; }
main=$(windows | head -1)
xdotool windowfocus --sync "$main" 2>/dev/null
click txtTicketNumber || { fail "no ticket box"; finish; }
xdotool type --delay 20 ADE-328887
"$wine" "$driver" settle 10 >/dev/null 2>&1
import -window "$main" "$out/window.png" 2>>"$out/import.log" || fail "no screenshot of the window"
click Command1 || { fail "no Send button"; finish; }
# systeminfo, the dump, two pauses, the zip, the mail; slower under emulation.
wait_windows 2 300 || { fail "no outcome box within 300 s"; finish; }
"$wine" "$driver" settle 10 >/dev/null 2>&1
box=$(windows | grep -v "^$main\$" | head -1)
import -window "$box" "$out/outcome.png" 2>>"$out/import.log" || fail "no screenshot of the outcome box"
"$wine" "$driver" outcome 20 2>&1 | tr -d '\r' >"$out/outcome.txt"
text=$(sed -n '/^text: /,$p' "$out/outcome.txt" | sed '1s/^text: //')
[ "$text" = "Diagnostics Report sent successfully." ] || fail "outcome '$text'"
grep -q '^title: Quillon$' "$out/outcome.txt" || fail "box title: $(head -1 "$out/outcome.txt")"
for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the tool did not end within 60 s of the outcome"
else
  app_pid=""
fi

mail=$(ls "$work/relay"/*.eml 2>/dev/null | sort | tail -1)
if [ -z "$mail" ]; then
  fail "no mail reached the relay"
else
  cp "$mail" "$out/mail.eml"
  printf 'Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345' >"$work/body.txt"
  picked="$(day 0 %Y%m%d)_backup.log,$(day 1 %Y%m%d)_backup.log,$(day 2 %Y%m%d)_backup.log,SESS$(day 0 %Y%m%d).log,SESS$(day 2 %Y%m%d).log,VSS_$(day 0 %d%m%Y).log,VSS_$(day 2 %d%m%Y).log,SessionLog.txt"
  old="$(day 3 %Y%m%d)_backup.log,SESS$(day 3 %Y%m%d).log,VSS_$(day 3 %d%m%Y).log"
  "$python" "$root/tests/e2e/check_mail.py" "$mail" --subject ":DIAG:CLIENT:00012345:ID:ADE-328887" \
    --sender "$mailbox" --body-file "$work/body.txt" --attachments SupportPack.zip \
    --zip-members "SysInfo.txt,RegInfo.txt,$picked" --zip-absent "$old,diag.log" \
    --zip-ini "Schedule.ini=$fixtures/schedules/two-schedules.ini" >"$out/check_mail.log" 2>&1 ||
    fail "mail checks: $(tr '\n' ' ' <"$out/check_mail.log")"
  # The registry dump in the package holds the tree from the 32-bit view.
  "$python" - "$mail" >"$out/reginfo.txt" 2>&1 <<'PY' || fail "RegInfo.txt lacks the client's values"
import email, io, sys, zipfile
message = email.message_from_binary_file(open(sys.argv[1], "rb"))
for part in message.get_payload()[1:]:
    if part.get_filename() == "SupportPack.zip":
        text = zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True))).read("RegInfo.txt")
        text = text.decode("latin-1")
        print(text)
        sys.exit(0 if "00012345" in text and "LogFolder" in text else 1)
sys.exit(1)
PY
fi
finish
