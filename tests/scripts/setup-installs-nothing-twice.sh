#!/usr/bin/env bash
# On a machine the set-up script already set up, running it again installs
# nothing and touches no network: apt-get, apt and sudo are replaced by
# stand-ins that only record being called. A package name that dpkg never
# reports as installed (a virtual package, a typo) makes it call them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get apt sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$stubs" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
PATH="$stubs:$PATH" bash "$root/scripts/setup.sh"
if [ -e "$stubs/calls" ]; then
  echo "the set-up script tried to install on a set-up machine:" >&2
  cat "$stubs/calls" >&2
  exit 1
fi
