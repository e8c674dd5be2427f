#!/usr/bin/env bash
# Configures and builds into build/ with all cores: everything, or only the
# targets named as arguments. QUENVARA_WERROR=ON turns warnings into errors
# (the test command does); unset, the build keeps what it was configured with,
# so switching between the test and run commands rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUENVARA_WERROR:+-DQUENVARA_WERROR="$QUENVARA_WERROR"} >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
