#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), and runs the whole
# test suite inside a private D-Bus session with an unlocked gnome-keyring and
# an offscreen display. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
QUENVARA_WERROR=ON bash scripts/build.sh
# Secret Service tests must run, not skip, here.
export QUENVARA_REQUIRE_SECRET_SERVICE=1
bash scripts/sandbox.sh ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
