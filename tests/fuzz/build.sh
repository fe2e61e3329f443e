#!/usr/bin/env bash
# Builds and runs the libFuzzer targets on the host with clang.
# Usage: build.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_OUT:-$root/build/fuzz}
seconds=${1:-60}
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root")
common=("$root/mail/smtp_reply.cpp" "$root/mail/smtp_conversation.cpp" "$root/mail/mail_text.cpp"
        "$root/util/base64.cpp" "$root/platform/posix/text.cpp" "$root/platform/posix/files.cpp"
        "$root/platform/posix/native_path.cpp")
for target in smtp_reply_fuzz challenge_fuzz; do
  clang++ "${flags[@]}" "$root/tests/fuzz/$target.cpp" "${common[@]}" -o "$out/$target"
  mkdir -p "$out/$target-corpus"
  "$out/$target" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 \
    -max_len=200000 "$out/$target-corpus" 2>&1 | tail -3
done
