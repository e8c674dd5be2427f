#!/usr/bin/env bash
# Formats the C++ sources (src/, tests/, bench/) in place with the project's
# .clang-format. With --check, changes nothing: lists the files that differ
# from the format and exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null; then
    format="$candidate"
    break
  fi
done
if [ -z "$format" ]; then
  echo "clang-format is not installed (apt-get install clang-format)" >&2
  exit 2
fi

mapfile -d '' files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$check" = 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$format" -i --style=file
  exit 0
fi

differ=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    differ=1
  fi
done
exit "$differ"
