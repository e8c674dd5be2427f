#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quenvara need.
# Skips what is already present; works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang-format
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev
  qcoro-qt6-dev nlohmann-json3-dev
  libsecret-1-dev libsqlite3-dev libpoppler-qt6-dev librsvg2-dev libcairo2-dev libical-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-urw-base35 fontconfig
  fonts-inter fonts-jetbrains-mono fonts-material-design-icons-iconfont
  fonts-noto-core fonts-dejavu-extra
  xdg-utils desktop-file-utils x11-utils
  dbus dbus-x11 gnome-keyring libsecret-tools xvfb xauth
  qt6-wayland weston
  libglib2.0-dev libglib2.0-bin libxcb1-dev
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
