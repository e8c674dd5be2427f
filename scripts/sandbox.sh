#!/usr/bin/env bash
# Runs a command with HOME and the XDG folders in a throwaway tree, inside a
# private D-Bus session with an unlocked gnome-keyring and an offscreen display,
# so nothing it does reaches the user's own settings, keyring or calendar.
# Whatever the command leaves running (the keyring daemon, an X server of an
# aborted test) is stopped when it ends, also when the sandbox itself is interrupted.
set -euo pipefail

sandbox=$(mktemp -d)

# Every process whose environment points into the sandbox: the daemons the
# session started and anything a test forgot.
sandbox_processes() {
  local entry pid
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" = "$$" ] && continue
    if grep -q -z -e "^HOME=$sandbox/" -e "^XDG_RUNTIME_DIR=$sandbox/" "$entry/environ" 2>/dev/null; then
      echo "$pid"
    fi
  done
}

cleanup() {
  local pids left tries=0
  pids=$(sandbox_processes)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    while [ $tries -lt 20 ]; do
      left=$(sandbox_processes)
      [ -z "$left" ] && break
      sleep 0.1
      tries=$((tries + 1))
    done
    left=$(sandbox_processes)
    # shellcheck disable=SC2086
    [ -n "$left" ] && kill -KILL $left 2>/dev/null || true
  fi
  rm -rf "$sandbox"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mkdir -p "$sandbox/home/.config" "$sandbox/home/.local/share" "$sandbox/home/.cache" "$sandbox/run"
chmod 700 "$sandbox/run"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/home/.config"
export XDG_DATA_HOME="$sandbox/home/.local/share"
export XDG_CACHE_HOME="$sandbox/home/.cache"
export XDG_RUNTIME_DIR="$sandbox/run"
export QT_QPA_PLATFORM=offscreen
unset OPENAI_BASE_URL ANTHROPIC_BASE_URL GEMINI_BASE_URL OLLAMA_HOST

# Not exec'd: the traps above must run when the command ends.
dbus-run-session -- sh -c '
  eval "$(printf quenvara-sandbox | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  exec "$@"
' sh "$@"
