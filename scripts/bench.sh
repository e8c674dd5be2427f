#!/usr/bin/env bash
# Installs what is missing, builds, and runs every benchmark in the test sandbox.
# Extra arguments go to each program (e.g. --benchmark_filter=Stall).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash scripts/sandbox.sh sh -c '
  for b in build/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
  done
' sh "$@"
