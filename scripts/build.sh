#!/usr/bin/env bash
# Configures and builds into build/ with all cores: everything, or only the
# targets named as arguments. QUENVARA_WERROR=ON turns warnings into errors
# (the test command does).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENVARA_WERROR="${QUENVARA_WERROR:-OFF}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
