#!/usr/bin/env bash
# Runs a command with HOME and the XDG folders in a throwaway tree, inside a
# private D-Bus session with an unlocked gnome-keyring and an offscreen display,
# so nothing it does reaches the user's own settings, keyring or calendar.
set -euo pipefail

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
unset OPENAI_BASE_URL ANTHROPIC_BASE_URL GEMINI_BASE_URL OLLAMA_HOST

dbus-run-session -- sh -c '
  eval "$(printf quenvara-sandbox | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  exec "$@"
' sh "$@"
