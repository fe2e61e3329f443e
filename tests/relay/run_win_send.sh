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
# shellcheck source=scripts/tool_run_helpers.sh
. "$here/../../scripts/tool_run_helpers.sh"
cleanup() {
  stop_relays
  rm -rf "$work"
}
trap cleanup EXIT

# 200,000 bytes of every byte value, as the attachment.
/usr/bin/python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 781 + b'\x00\r\n.')" \
  >"$work/SupportPack.zip"
start_relay "$work/received" --user kvs --password plenvoke --lifetime 120
port=$(relay_port "$work/received")

QR_SMTP_PORT=$port QR_SMTP_ATTACHMENT=$(winpath "$work/SupportPack.zip") \
  "$emulator" "$exe" --gtest_filter='WinRealRelayTest.*'
stop_relays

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
