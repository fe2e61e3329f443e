#!/usr/bin/env bash
# The send benchmark: a 10 MiB attachment sent by SMTPEMail and the same
# message by curl to Postfix's smtp-sink (plain dialogue), and SMTPEMail to
# aiosmtpd with AUTH LOGIN. smtp-sink comes from Debian's postfix package,
# unpacked (not installed) into a scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 4>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The benchmark program, in the Release tree of the bench scripts.
source "$root/bench/common.sh"
build_bench
send_bench="$bench_build/bench/send_bench"

postfix=${POSTFIX_DIR:-/tmp/quillon-postfix}
if [ ! -x "$postfix/root/usr/sbin/smtp-sink" ]; then
  mkdir -p "$postfix"
  (cd "$postfix" && apt-get download postfix >/dev/null 2>&1 && dpkg -x postfix_*.deb root)
fi
sink="$postfix/root/usr/sbin/smtp-sink"
export LD_LIBRARY_PATH="$postfix/root/usr/lib/postfix"

head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/SupportPack.zip"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user_args=()
[ "$(id -u)" -eq 0 ] && user_args=(-u nobody)
"$sink" "${user_args[@]}" 127.0.0.1:"$port" 100 &
pids+=($!)
sleep 0.5

echo "== SMTPEMail -> smtp-sink (plain)"
"$send_bench" "$port" "$work/SupportPack.zip" --write-message "$work/message.eml" | tee "$work/ours.txt"
echo "== curl --upload-file -> smtp-sink (same message)"
curl_start=$(date +%s.%N)
curl -s --upload-file "$work/message.eml" "smtp://127.0.0.1:$port" \
  --mail-from support@vendor.example --mail-rcpt desk@vendor.example
curl_end=$(date +%s.%N)
curl_s=$(echo "$curl_end - $curl_start" | bc -l)
ours_s=$(awk '/send_wall_s/ {print $2}' "$work/ours.txt")
printf 'curl_wall_s %.3f\nratio_ours_to_curl %.2f\n' "$curl_s" "$(echo "$ours_s / $curl_s" | bc -l)"

echo "== SMTPEMail -> aiosmtpd (AUTH LOGIN)"
mkfifo "$work/stop"
/usr/bin/python3 "$root/tests/relay/aiosmtpd_relay.py" --out "$work/received" --user kvs \
  --password plenvoke --lifetime 120 <"$work/stop" >"$work/port" 2>/dev/null &
pids+=($!)
exec 4>"$work/stop"
for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
"$send_bench" "$(awk '/PORT/ {print $2}' "$work/port")" "$work/SupportPack.zip" --auth kvs plenvoke
