#!/usr/bin/env bash
# Installs what is missing, builds, installs Quenvara into ~/.local (binary,
# desktop entry, icon), makes it the handler of quenvara:// links, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the app and its SVG renderer: the test programs are built by test.sh.
bash scripts/build.sh quenvara quenvara-svg-render
prefix="$HOME/.local"
cmake --install build --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/app.quenvara.Quenvara.desktop"
# The desktop starts handlers with its own PATH, which may lack ~/.local/bin.
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) sed -i "s|^Exec=quenvara |Exec=$prefix/bin/quenvara |" "$entry" ;;
esac
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$prefix/share/applications" || true
fi
xdg-mime default app.quenvara.Quenvara.desktop x-scheme-handler/quenvara || true
exec "$prefix/bin/quenvara" "$@"
