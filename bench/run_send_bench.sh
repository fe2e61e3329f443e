#!/usr/bin/env bash
# The send benchmark, one run each:
#  - speed: SendEmail of a 10 MiB package to Postfix's smtp-sink against
#    curl --upload-file of the same message to the same sink (whole curl
#    process); goal: ratio <= 1.0;
#  - memory: the send's peak resident memory above the program's resident
#    memory before it, for 10 MiB and 200 MiB attachments; goal: <= 8 MiB;
#  - SMTPEMail to aiosmtpd with AUTH LOGIN, the message checked there;
#  - TLS: SendEmail with RelayTls required against curl --ssl-reqd, both to
#    the same aiosmtpd relay with STARTTLS and a certificate of a test root
#    made here (curl --cacert, OpenSSL's SSL_CERT_FILE for ours); one run
#    each, the relay's own speed shared by both; goal: ratio <= 1.0.
# smtp-sink comes from Debian's postfix package, unpacked (not installed, so
# no mail daemon is set up on the machine) into a scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
# shellcheck source=scripts/tool_run_helpers.sh
source "$root/scripts/tool_run_helpers.sh"
cleanup() {
  stop_relays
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

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
port=$(free_port)
user_args=()
[ "$(id -u)" -eq 0 ] && user_args=(-u nobody)
LD_LIBRARY_PATH="$postfix/root/usr/lib/postfix" "$sink" "${user_args[@]}" 127.0.0.1:"$port" 100 &
relay_pids+=($!)
sleep 0.5

value() { awk -v key="$1" '$1 == key {print $2}' "$2"; }

head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/SupportPack.zip"
"$send_bench" --write-message "$work/message.eml" "$work/SupportPack.zip"

echo "== speed: 10 MiB package to smtp-sink"
"$send_bench" "$port" "$work/SupportPack.zip" >"$work/ours.txt"
curl_start=$(date +%s.%N)
curl -s --upload-file "$work/message.eml" "smtp://127.0.0.1:$port" \
  --mail-from support@vendor.example --mail-rcpt desk@vendor.example
curl_end=$(date +%s.%N)
ours_s=$(value send_wall_s "$work/ours.txt")
curl_s=$(echo "$curl_end - $curl_start" | bc -l)
printf 'message_bytes %s\n' "$(stat -c %s "$work/message.eml")"
printf 'sendemail_wall_s %.3f\ncurl_wall_s %.3f\n' "$ours_s" "$curl_s"
printf 'ratio_sendemail_to_curl %.2f (goal <= 1.0)\n' "$(echo "$ours_s / $curl_s" | bc -l)"

echo "== memory: peak resident memory of the send above the start (goal <= 8 MiB)"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/big.zip"
for file in SupportPack.zip big.zip; do
  "$send_bench" "$port" "$work/$file" >"$work/mem.txt"
  printf '%-16s %4d MiB attachment: before %s MiB, peak %s MiB, above start %s MiB, %s s, success %s\n' \
    "$file" $(($(stat -c %s "$work/$file") / 1024 / 1024)) \
    "$(value rss_before_mib "$work/mem.txt")" "$(value peak_rss_mib "$work/mem.txt")" \
    "$(value peak_above_start_mib "$work/mem.txt")" "$(value send_wall_s "$work/mem.txt")" \
    "$(value success "$work/mem.txt")"
done
rm -f "$work/big.zip"

echo "== SMTPEMail -> aiosmtpd (AUTH LOGIN)"
start_relay "$work/received" --user kvs --password plenvoke --lifetime 120
"$send_bench" "$(relay_port "$work/received")" "$work/SupportPack.zip" --auth kvs plenvoke
cmp "$work/received/message-1-part-1.bin" "$work/SupportPack.zip" &&
  echo "aiosmtpd: attachment received intact"

echo "== TLS: 10 MiB package to aiosmtpd with STARTTLS, verified"
"$root/tests/relay/make_test_pki.sh" "$work/pki" >/dev/null
start_relay "$work/received-tls" --tls starttls --tls-cert "$work/pki/good.pem" \
  --tls-key "$work/pki/server.key" --lifetime 300
tls_port=$(relay_port "$work/received-tls")
tls_upload() {
  curl -s --ssl-reqd --cacert "$work/pki/ca.pem" --upload-file "$work/message.eml" \
    "smtp://127.0.0.1:$tls_port" --mail-from support@vendor.example --mail-rcpt desk@vendor.example
}
# Untimed: the relay's first large message over TLS costs it more (its
# buffers grow), a cost that should burden neither of the timed runs.
tls_upload
SSL_CERT_FILE="$work/pki/ca.pem" "$send_bench" "$tls_port" "$work/SupportPack.zip" --tls required \
  >"$work/ours-tls.txt"
curl_start=$(date +%s.%N)
tls_upload
curl_end=$(date +%s.%N)
ours_s=$(value send_wall_s "$work/ours-tls.txt")
curl_s=$(echo "$curl_end - $curl_start" | bc -l)
printf 'sendemail_tls_success %s\n' "$(value success "$work/ours-tls.txt")"
printf 'sendemail_tls_wall_s %.3f\ncurl_tls_wall_s %.3f\n' "$ours_s" "$curl_s"
printf 'tls_peak_above_start_mib %s\n' "$(value peak_above_start_mib "$work/ours-tls.txt")"
printf 'ratio_sendemail_to_curl_tls %.2f (goal <= 1.0)\n' "$(echo "$ours_s / $curl_s" | bc -l)"
[ "$(grep -c '^DATA tls=yes$' "$work/received-tls/commands.txt")" -eq 3 ] &&
  ! grep -q 'tls=no' <(grep -v -e '^EHLO' -e '^STARTTLS' "$work/received-tls/commands.txt") &&
  [ "$(ls "$work/received-tls"/message-*.eml | wc -l)" -eq 3 ] &&
  cmp -s "$work/received-tls/message-2-part-1.bin" "$work/SupportPack.zip" &&
  echo "aiosmtpd: every message arrived through TLS, SendEmail's attachment intact"
