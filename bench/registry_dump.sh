#!/usr/bin/env bash
# The registry dump against `reg export` of the same tree under Wine: a tree
# of 10,000 keys (3 values each) below HKLM\Software\Corvane in the 32-bit
# view, which the tool reads. Needs build/win64 built. Not part of CI.
# Usage: bench/registry_dump.sh [keys]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keys=${1:-10000}
work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
# shellcheck source=scripts/wine_session.sh
. "$root/scripts/wine_session.sh"
wine_use_prefix "$work/prefix"
cleanup() {
  wine_stop_session
  rm -rf "$work"
}
trap cleanup EXIT
wine_start_display "$work"

x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DUNICODE -D_UNICODE -DNOMINMAX -I"$root" \
  "$root/bench/registry_dump_bench.cpp" "$root"/build/win64/libqr_{collectors,jet,util,platform}.a \
  -static -ladvapi32 -luser32 -o "$work/dump_bench.exe"

# 100 branches of 99 leaves each (plus the branches): the 64-bit regedit
# writes the 32-bit view through Wow6432Node.
/usr/bin/python3 - "$keys" >"$work/tree.reg" <<'PY'
import sys
keys = int(sys.argv[1])
base = 'HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Corvane'
out = ['REGEDIT4', '']
branches = max(1, int(keys ** 0.5))
made = 0
b = 0
while made < keys:
    branch = f'{base}\\Branch{b:04d}'
    out += [f'[{branch}]', f'@="branch {b}"', '']
    made += 1
    for leaf in range(branches - 1):
        if made >= keys:
            break
        out += [f'[{branch}\\Leaf{leaf:04d}]', f'"Name"="leaf {b}.{leaf}"',
                f'"Count"=dword:{leaf:08x}', '"Data"=hex:01,02,03,04', '']
        made += 1
    b += 1
sys.stdout.write('\r\n'.join(out) + '\r\n')
PY

wine_boot
t0=$(date +%s%N)
"$wine" regedit /S "$("$wine" winepath -w "$work/tree.reg" 2>/dev/null)"
t1=$(date +%s%N)
echo "keys=$keys import_ms=$(((t1 - t0) / 1000000))"

"$wine" cmd /c exit 0 >/dev/null 2>&1   # warm
export_path=$("$wine" winepath -w "$work/export.reg" 2>/dev/null)
# Alternating rounds, each a whole process (start included) on both sides:
# the machine may be shared, so one round alone says little.
for round in 1 2 3; do
  t0=$(date +%s%N)
  result=$("$wine" "$work/dump_bench.exe" 1)
  t1=$(date +%s%N)
  "$wine" reg export 'HKLM\Software\Wow6432Node\Corvane' "$export_path" /y >/dev/null 2>&1
  t2=$(date +%s%N)
  echo "round $round: DumpRegKey process wall_ms=$(((t1 - t0) / 1000000)) [$result]" \
       "| reg export wall_ms=$(((t2 - t1) / 1000000)) bytes=$(stat -c %s "$work/export.reg")"
done
echo "in-process, 5 dumps: $("$wine" "$work/dump_bench.exe" 5)"
