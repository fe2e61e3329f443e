#!/usr/bin/env bash
# The Windows TLS tests under Wine against real TLS relays: makes the test
# certificates, adds the test root to the prefix's root store, starts one
# aiosmtpd relay per listener the cases name (the session's, and the sends'
# with AUTH LOGIN) and one TLS 1.2 wire relay per wire case, runs the test
# program with their ports and folders and takes the root out again.
# Usage: run_win_tls.sh <emulator> <trust_test_root.exe> <win_tls_tests.exe> [gtest args...]
# QR_TLS_RELAY_LIFETIME: how long the relays wait, in seconds (240; more for
# a slow, emulated run).
set -euo pipefail
emulator=$1
trust=$2
exe=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
lifetime=${QR_TLS_RELAY_LIFETIME:-240}
work=$(mktemp -d /tmp/quillon-wintls.XXXXXX)
# shellcheck source=scripts/tool_run_helpers.sh
. "$here/../../scripts/tool_run_helpers.sh"
cleanup() {
  # The wire relays among them: one whose case never connected would wait
  # out its lifetime.
  stop_relays
  untrust_test_root
  rm -rf "$work"
}
trap cleanup EXIT

trust_test_root "$emulator" "$trust" "$work/pki" || { cat "$work/pki.log"; exit 1; }

# auth name mode certificate [newest protocol], as in tests/support/tls_cases.h
# (the session's, no account) and tests/support/tls_send_cases.h (the sends').
listeners=(
  "- implicit_good implicit good"
  "- implicit_other_name implicit other-name"
  "- implicit_untrusted implicit untrusted"
  "- implicit_expired implicit expired"
  "- implicit_old implicit good 1.1"
  "- starttls_good starttls good"
  "- plain none good"
  "auth send_starttls starttls good"
  "auth send_starttls_untrusted starttls untrusted"
  "auth send_starttls_other_name starttls other-name"
  "auth send_starttls_expired starttls expired"
  "auth send_starttls_old starttls good 1.0"
  "auth send_refuse refuse good"
  "auth send_refuse_502 refuse502 good"
  "auth send_plain none good"
  "auth send_implicit implicit good"
)
for listener in "${listeners[@]}"; do
  read -r auth name mode cert max_version <<<"$listener"
  account=()
  [ "$auth" = auth ] && account=(--user kvs --password plenvoke)
  start_relay "$work/received-$name" --lifetime "$lifetime" --tls "$mode" --tls-cert "$work/pki/$cert.pem" \
    --tls-key "$work/pki/server.key" "${account[@]}" ${max_version:+--tls-max-version "$max_version"}
done
for listener in "${listeners[@]}"; do
  read -r _ name _ <<<"$listener"
  port=$(relay_port "$work/received-$name")
  export "QR_TLS_PORT_${name^^}=$port" "QR_TLS_OUT_${name^^}=$(winpath "$work/received-$name")"
done

# The TLS 1.2 relays of tests/support/tls_wire_cases.h and of
# tests/win/tls/post_handshake_test.cpp (stand-ins for TLS 1.3's messages
# after the handshake), one connection each: name and arguments, as the
# cases give them.
wire_relays=(
  "renegotiation_in_data --renegotiate-after 1048576"
  "close_notify_after_quit"
  "relay_close_notify_answered --hang-up"
  "stand_in_tickets_and_key_update --starttls --stand-ins --key-update-after 1048576 --tickets-after 2097152"
  "stand_in_ticket_refused --starttls --stand-ins"
)
for relay in "${wire_relays[@]}"; do
  read -r name args <<<"$relay"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$here/tls_wire_relay.py" --out "$work/received-$name" --lifetime "$lifetime" \
    --cert "$work/pki/good.pem" --key "$work/pki/server.key" $args \
    >"$work/port-$name" 2>"$work/relay-$name.log" &
  relay_pids+=($!)
done
for relay in "${wire_relays[@]}"; do
  read -r name _ <<<"$relay"
  for _ in $(seq 100); do grep -q PORT "$work/port-$name" 2>/dev/null && break; sleep 0.1; done
  port=$(awk '/PORT/ {print $2}' "$work/port-$name")
  [ -n "$port" ] || { cat "$work/relay-$name.log"; echo "relay $name did not start"; exit 1; }
  export "QR_TLS_PORT_${name^^}=$port" "QR_TLS_OUT_${name^^}=$(winpath "$work/received-$name")"
done

"$emulator" "$exe" "$@"
