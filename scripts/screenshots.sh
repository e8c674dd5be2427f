#!/usr/bin/env bash
# Builds and writes screenshots of every screen and state, light and dark, into
# a folder (the first argument, else build/screenshots), and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
bash scripts/setup.sh
bash scripts/build.sh
rm -rf "$out"
mkdir -p "$out"
QUENVARA_SCREENSHOTS="$out" bash scripts/sandbox.sh ctest --test-dir build -R Gallery --output-on-failure -j"$(nproc)"
echo "screenshots: $out ($(find "$out" -name '*.png' | wc -l) files)"
