#!/usr/bin/env bash
# Runs one libFuzzer target: run_fuzzer.sh FUZZER FOUND_DIR SEED_DIR [OPTION...]
# New inputs go to FOUND_DIR (emptied first), never into the seeds, so every
# run starts from the same corpus; a crashing input is kept beside it.
set -euo pipefail
fuzzer=$1 found=$2 seeds=$3
shift 3
rm -rf "$found"
mkdir -p "$found"
cd "$found"
exec "$fuzzer" "$@" -artifact_prefix="$found/" "$found" "$seeds"
