#!/usr/bin/env bash
# Whole sends of the Windows build under Wine to relays that enforce
# greeting and command order (tests/win/strict_relay_test.cpp): Exim
# (tests/relay/exim_relay.py) with STARTTLS and AUTH LOGIN under
# RelayTls=required, Exim refusing every cipher under auto (the send starts
# over in the clear), and the scripted relay that resets the connection with
# its go-ahead to STARTTLS and then greets late, refusing any early byte.
# Makes the test certificates and has the prefix trust the test root for
# the run; then checks what each relay received.
# Usage: run_win_strict_relays.sh <emulator> <trust_test_root.exe> <win_tests.exe>
set -euo pipefail
emulator=$1
trust=$2
exe=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quillon-strict.XXXXXX)
# shellcheck source=scripts/tool_run_helpers.sh
. "$here/../../scripts/tool_run_helpers.sh"
script_pid=""
cleanup() {
  stop_relays
  [ -z "$script_pid" ] || kill "$script_pid" 2>/dev/null || true
  untrust_test_root
  rm -rf "$work"
}
trap cleanup EXIT

trust_test_root "$emulator" "$trust" "$work/pki" || { cat "$work/pki.log"; exit 1; }

/usr/bin/python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 781 + b'\x00\r\n.')" \
  >"$work/SupportPack.zip"

start_exim() {  # name, more options
  local name=$1
  shift
  /usr/bin/python3 "$here/exim_relay.py" --out "$work/$name" --pki "$work/pki" --until-signal \
    --lifetime 240 --ready-file "$work/$name.port" "$@" >"$work/$name.log" 2>&1 &
  relay_pids+=($!)
}
start_exim exim
start_exim exim_no_cipher --handshake-fails

# The relay's side as tests/unit/smtp_scripted_relay_test.cpp has it.
cat >"$work/late_greeting.script" <<'SCRIPT'
send 220 relay\r\n
recv
send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
recv
send 220 go ahead\r\n
reset
accept
pause 2000
refuseearly 554 SMTP synchronization error\r\n
send 220 relay\r\n
recv
send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
recv
send 334 VXNlcm5hbWU6\r\n
recv
send 334 UGFzc3dvcmQ6\r\n
recv
send 235 ok\r\n
recv
send 250 sender ok\r\n
recv
send 250 recipient ok\r\n
recv
send 354 go ahead\r\n
data
send 250 queued\r\n
recv
send 221 bye\r\n
SCRIPT
/usr/bin/python3 "$here/scripted_relay.py" --script "$work/late_greeting.script" \
  --transcript "$work/late_greeting.bin" --lifetime 120 >"$work/late_greeting.port" &
# It ends by itself once the client has closed, writing what it received.
script_pid=$!

wait_port() {
  local _
  for _ in $(seq 600); do
    if [ -s "$1" ]; then
      awk '{print $NF}' "$1"
      return 0
    fi
    sleep 0.1
  done
  echo "no port in $1: $(cat "${1%.port}.log" 2>/dev/null)" >&2
  return 1
}
QR_STRICT_PORT_EXIM=$(wait_port "$work/exim.port")
QR_STRICT_PORT_EXIM_NO_CIPHER=$(wait_port "$work/exim_no_cipher.port")
QR_STRICT_PORT_LATE_GREETING=$(wait_port "$work/late_greeting.port")
export QR_STRICT_PORT_EXIM QR_STRICT_PORT_EXIM_NO_CIPHER QR_STRICT_PORT_LATE_GREETING
export QR_STRICT_ATTACHMENT
QR_STRICT_ATTACHMENT=$(winpath "$work/SupportPack.zip")

status=0
"$emulator" "$exe" --gtest_filter='WinStrictRelayTest.*' || status=$?
stop_relays
wait "$script_pid" || true
script_pid=""

/usr/bin/python3 - "$work" <<'PY' || status=1
import re, sys
work = sys.argv[1]
sent = open(work + "/SupportPack.zip", "rb").read()
failures = []
for name, inside_tls in (("exim", True), ("exim_no_cipher", False)):
    log = open("%s/%s/mainlog" % (work, name), errors="replace").read()
    arrivals = [line for line in log.splitlines() if " <= " in line]
    if len(arrivals) != 1:
        failures.append("%s: %d arrivals in\n%s" % (name, len(arrivals), log))
        continue
    if " A=login:kvs " not in arrivals[0]:
        failures.append("%s: not authenticated: %s" % (name, arrivals[0]))
    if (" X=TLS" in arrivals[0]) != inside_tls:
        failures.append("%s: TLS %s expected: %s" % (name, inside_tls, arrivals[0]))
    if "synchronization error" in log:
        failures.append("%s: %s" % (name, log))
    got = open("%s/%s/message-1-part-1.bin" % (work, name), "rb").read()
    if got != sent:
        failures.append("%s: attachment of %d bytes, %d sent" % (name, len(got), len(sent)))
transcript = open(work + "/late_greeting.bin", "rb").read()
second = transcript.split(b"--- next connection ---\n")
if len(second) != 2 or not second[1].startswith(b"EHLO vendor.example\r\nAUTH LOGIN\r\n"):
    failures.append("late greeting: %r" % transcript[:300])
for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
PY
[ "$status" -eq 0 ] && echo "PASS windows sends to strict relays"
exit "$status"
