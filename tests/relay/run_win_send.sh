#!/usr/bin/env bash
# A send through the Windows build's TCP client to a real SMTP server:
# starts aiosmtpd (AUTH LOGIN) on 127.0.0.1, runs the Windows test program
# under Wine against it and parses what the server received.
# Usage: run_win_send.sh <emulator> <win_tests.exe>
set -euo pipefail
emulator=$1
exe=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quillon-winsend.XXXXXX)
relay_pid=""
cleanup() {
  exec 4>&- 2>/dev/null || true
  [ -n "$relay_pid" ] && wait "$relay_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 200,000 bytes of every byte value, as the attachment.
/usr/bin/python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 781 + b'\x00\r\n.')" \
  >"$work/SupportPack.zip"
mkfifo "$work/stop"
/usr/bin/python3 "$here/aiosmtpd_relay.py" --out "$work/received" --user kvs --password plenvoke \
  --lifetime 120 <"$work/stop" >"$work/port" 2>"$work/relay.log" &
relay_pid=$!
exec 4>"$work/stop"
for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/PORT/ {print $2}' "$work/port")
[ -n "$port" ] || { cat "$work/relay.log"; echo "relay did not start"; exit 1; }

attachment="Z:$(echo "$work/SupportPack.zip" | tr / '\\')"
QR_SMTP_PORT=$port QR_SMTP_ATTACHMENT=$attachment \
  "$emulator" "$exe" --gtest_filter='WinRealRelayTest.*'
exec 4>&-
wait "$relay_pid" || true
relay_pid=""

/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
lines = open(work + "/received/message-1.txt", encoding="latin-1").read().splitlines()
expected = [
    "mail_from support@vendor.example",
    "rcpt_to desk@vendor.example",
    "rcpt_to cc@vendor.example",
    "header Subject: :DIAG:CLIENT:00012345:ID:ADE-328887",
    "header CC: cc@vendor.example",
    "part 0 text/plain filename= description=:DIAG:CLIENT:00012345:ID:ADE-328887",
    "part 1 application/octet-stream filename=SupportPack.zip description=SupportPack.zip",
]
missing = [e for e in expected if e not in lines]
body = open(work + "/received/message-1-part-0.bin", "rb").read()
sent = open(work + "/SupportPack.zip", "rb").read()
got = open(work + "/received/message-1-part-1.bin", "rb").read()
ok = not missing and got == sent and body.startswith(b"Hello KVS, \r\n")
print("received:", *lines, sep="\n  ")
if missing:
    print("missing:", missing)
if got != sent:
    print("attachment differs: %d bytes received, %d sent" % (len(got), len(sent)))
sys.exit(0 if ok else 1)
PY
echo "PASS windows send to aiosmtpd"
