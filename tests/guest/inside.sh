#!/usr/bin/env bash
# Runs inside the test guest (started by tests/guest/run), as root, with the
# win32 build and the test files at the same absolute paths as on the host,
# so the paths compiled into the tests hold. Runs the Windows test program
# whole in the groups ctest runs it in on the host (the usual tests, the
# window tests one program at a time, the time zones, the send to aiosmtpd),
# the TLS tests (win_tls_tests.exe through tests/relay/run_win_tls.sh: the
# session, whole sends by each RelayTls mode and the wire's edges against
# real TLS relays), then one end-to-end send of QuillonReport.exe
# (tests/guest/send.sh).
# Results go to <out>: one gtest XML per run, cases.txt ("PASS name" or
# "FAIL name: why" per case without an XML), steps.txt (each step's end, in
# seconds since boot), logs and screenshots.
# Usage: inside.sh <source dir> <win32 build dir> <out dir>
set -uo pipefail
root=$1
build=$2
out=$3
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
step() { echo "$(cut -d' ' -f1 /proc/uptime) $*" >>"$out/steps.txt"; }
case_result() { # name ok|why
  if [ "$2" = ok ]; then echo "PASS $1"; else echo "FAIL $1: $2"; fi >>"$out/cases.txt"
}
# shellcheck source=scripts/wine_session.sh
. "$root/scripts/wine_session.sh"
# shellcheck source=scripts/tool_run_helpers.sh
. "$root/scripts/tool_run_helpers.sh"
step "inside: started"

# The prefix the image's build booted, a display of its own, and the 32-bit
# loader: every program here is the 32-bit build. wine_ready starts the
# persistent server first: without it each program would restart Wine's
# services.
wine_use_loader 32
wine_use_prefix /root/prefix
if ! wine_start_display "$out" 2>>"$out/wine-start.log" || ! wine_ready >>"$out/wine-start.log" 2>&1; then
  case_result wine-start "no display, or the prefix not made ready (Tahoma from fonts-wine); see wine-start.log"
fi
step "wine started"

# shellcheck source=/dev/null
. "$build/win_test_groups.sh"
tests="$build/win_tests.exe"
run_tests() { # name timeout gtest-args...
  local name=$1 seconds=$2
  shift 2
  (cd "$build" && timeout "$seconds" "$wine" "$tests" "$@" \
    --gtest_output="xml:$(winpath "$out/$name.xml")") >"$out/$name.log" 2>&1
  local rc=$?
  [ "$rc" -eq 124 ] && echo "timed out after $seconds s" >>"$out/$name.log"
  # A run that ended without its XML (a crash, a hang) is a failure of its own.
  [ -s "$out/$name.xml" ] || case_result "$name" "no results (exit code $rc; see $name.log)"
  step "$name (exit $rc)"
}
run_tests win_tests 1200 --gtest_filter="-$dedicated_tests:$window_tests"
run_tests win_window_tests 600 --gtest_filter="$window_tests"
for zone in $time_zones; do
  QR_EXPECTED_OFFSET=$(TZ=$zone date +%z) TZ=$zone \
    run_tests "time_zone_${zone//\//_}" 120 --gtest_filter=WindowsUtilitiesTest.TimeZoneOffsetMatchesTheZone
done
if timeout 300 "$root/tests/relay/run_win_send.sh" "$wine" "$tests" >"$out/win_send_to_aiosmtpd.log" 2>&1; then
  case_result win_send_to_aiosmtpd ok
else
  case_result win_send_to_aiosmtpd "see win_send_to_aiosmtpd.log"
fi
step "win_send_to_aiosmtpd"

# The relays live until the slowest case of the emulated run is done.
QR_TLS_RELAY_LIFETIME=900 timeout 1000 "$root/tests/relay/run_win_tls.sh" "$wine" \
  "$build/trust_test_root.exe" "$build/win_tls_tests.exe" \
  --gtest_output="xml:$(winpath "$out/win_tls_tests.xml")" >"$out/win_tls_tests.log" 2>&1
rc=$?
[ "$rc" -eq 124 ] && echo "timed out after 1000 s" >>"$out/win_tls_tests.log"
[ -s "$out/win_tls_tests.xml" ] || case_result win_tls_tests "no results (exit code $rc; see win_tls_tests.log)"
step "win_tls_tests (exit $rc)"

mkdir -p "$out/send"
timeout 600 "$here/send.sh" "$root" "$build" "$out/send" >"$out/send.log" 2>&1
rc=$?
grep -E '^(PASS|FAIL) ' "$out/send.log" >>"$out/cases.txt"
grep -qE '^(PASS|FAIL) ' "$out/send.log" || case_result e2e-send-32bit "no result (exit code $rc; see send.log)"
step "e2e send (exit $rc)"

wine_stop_session
step "inside: done"
