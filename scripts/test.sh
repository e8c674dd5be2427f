#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite inside a private
# D-Bus session with an unlocked gnome-keyring and an offscreen display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home/.config" "$sandbox/home/.local/share" "$sandbox/home/.cache" "$sandbox/run"
chmod 700 "$sandbox/run"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/home/.config"
export XDG_DATA_HOME="$sandbox/home/.local/share"
export XDG_CACHE_HOME="$sandbox/home/.cache"
export XDG_RUNTIME_DIR="$sandbox/run"
export QT_QPA_PLATFORM=offscreen
# Secret Service tests must run, not skip, here.
export QUENVARA_REQUIRE_SECRET_SERVICE=1
unset OPENAI_BASE_URL ANTHROPIC_BASE_URL GEMINI_BASE_URL OLLAMA_HOST

dbus-run-session -- sh -c '
  eval "$(printf quenvara-test | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
' sh "$@"
