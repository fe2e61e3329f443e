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
# shellcheck source=scripts/wine_session.sh
. "$root/scripts/wine_session.sh"
# The 32-bit loader: every program here is the 32-bit build.
wine_use_loader 32
# shellcheck source=scripts/tool_run_helpers.sh
. "$root/scripts/tool_run_helpers.sh"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  stop_relays
  cp "$work/relay.log" "$out/relay.log" 2>/dev/null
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
work=/root/send
app="$work/app"
logs="$work/logs"
rm -rf "$work"
mkdir -p "$work"

start_relay "$work/relay" --user "$relay_user" --password "$relay_password" --lifetime 600
port=$(relay_port "$work/relay") || { fail "the relay did not start"; finish; }

# The client's database at its fixed path (the file-system redirector leaves
# Program Files alone), its logs, and its registry tree from a 32-bit reg.exe.
client_database "$fixtures/backup-db/two-schedules.mdb"
client_logs "$logs"
client_registry 00012345 "$logs" || fail "reg.exe could not write the client's tree"
# The masking tests' secrets in the same tree: none of them may leave.
client_secrets "$fixtures/secrets/secrets.tsv" || fail "reg.exe could not plant the secrets"
# Seen in the 64-bit view, the tree is under Wow6432Node.
"$wine" reg query 'HKLM\Software\Wow6432Node\Corvane\Vaultline\Settings' /v Serial /reg:64 \
  >"$out/registry.log" 2>&1 || fail "the 32-bit tree is not under Wow6432Node"

tool_folder "$app" "$build/QuillonReport.exe" "$port" "$relay_user" "$relay_password" "$mailbox"
# Start, ticket, Send, outcome: the whole run slower under emulation, but
# well within SEND_SECONDS (tool_run_helpers.sh).
if ! send_report "$app" ADE-328887 "$out" sendreport 2>"$out/send.log"; then
  fail "the run: $(cat "$out/send.log" "$out/outcome.txt" 2>/dev/null | tr '\n' ' ')"
  finish
fi
[ -s "$out/window.png" ] || fail "no screenshot of the window"
[ -s "$out/outcome.png" ] || fail "no screenshot of the outcome box"
[ "$outcome_text" = "Diagnostics Report sent successfully." ] || fail "outcome '$outcome_text'"
grep -q '^title: Quillon$' "$out/outcome.txt" || fail "box title: $(head -1 "$out/outcome.txt")"
if tool_ended 60; then
  app_pid=""
else
  fail "the tool did not end within 60 s of the outcome"
fi

mail=$(newest_mail "$work/relay")
if [ -z "$mail" ]; then
  fail "no mail reached the relay"
else
  cp "$mail" "$out/mail.eml"
  printf 'Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345' >"$work/body.txt"
  "$python" "$root/tests/e2e/check_mail.py" "$mail" --subject ":DIAG:CLIENT:00012345:ID:ADE-328887" \
    --sender "$mailbox" --body-file "$work/body.txt" --attachments SupportPack.zip \
    --zip-members "SysInfo.txt,RegInfo.txt,$(client_picked_logs),Summary.txt,diag.log,manifest.json" \
    --zip-absent "$(client_old_logs)" \
    --zip-ini "Schedule.ini=$fixtures/schedules/two-schedules.ini" >"$out/check_mail.log" 2>&1 ||
    fail "mail checks: $(tr '\n' ' ' <"$out/check_mail.log")"
  "$python" "$root/tests/e2e/check_manifest.py" "$mail" --serial 00012345 --ticket ADE-328887 \
    --masked 13 --wow64 yes --status Schedule.ini=ok --status RegInfo.txt=ok >"$out/manifest.log" 2>&1 ||
    fail "manifest: $(tr '\n' ' ' <"$out/manifest.log")"
  # The whole send: the relay's raw bytes, every decoded attachment, the zip's
  # entries, and what is left in the program's folder.
  "$python" "$root/tests/e2e/find_sentinels.py" "$fixtures/secrets/secrets.tsv" --mail "$mail" \
    --dir "$app" --visible-in RegInfo.txt >"$out/sentinels.log" 2>&1 ||
    fail "secrets: $(tr '\n' ' ' <"$out/sentinels.log")"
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
