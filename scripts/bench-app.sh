#!/usr/bin/env bash
# The app's own benchmarks: start-up to the first painted window, memory, idle
# CPU and wake-ups, and main-thread stalls with large attachments. Builds, then
# runs build/bench/bench_app inside the test sandbox (temp HOME, private D-Bus
# and keyring) on a private Xvfb screen. Extra arguments go to the program
# (e.g. --benchmark_filter=Stall). Takes about five minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${QUENVARA_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
fi
export QUENVARA_REQUIRE_SECRET_SERVICE=1
bash scripts/sandbox.sh sh -c '
  exec 3>"$XDG_RUNTIME_DIR/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap "kill $xvfb 2>/dev/null" EXIT
  for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$XDG_RUNTIME_DIR/display")"
  export QT_QPA_PLATFORM=xcb
  build/bench/bench_app "$@"
' sh "$@"
