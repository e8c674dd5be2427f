#!/usr/bin/env bash
# Builds the suite with sanitizers in a tree of its own and runs it in the sandbox.
#   address (default): AddressSanitizer + UndefinedBehaviorSanitizer, Q_ASSERT and
#                      the standard library's assertions on, the whole suite, in build-asan/.
#   thread:            ThreadSanitizer over the suites that cover the app's own threads
#                      (settings writer, keyring worker, clipboard reader, decoders,
#                      buffer release), in build-tsan/, with scripts/tsan.supp.
# Any report fails the run. Warnings are the normal build's gate (test.sh): GCC
# warns falsely on instrumented code. Arguments after the mode go to ctest
# (address) or to each test program (thread).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-address}
[ $# -gt 0 ] && shift

bash scripts/setup.sh
case "$mode" in
  address)
    dir=build-asan
    sanitize=address,undefined
    ;;
  thread)
    dir=build-tsan
    sanitize=thread
    ;;
  *) echo "usage: $0 [address|thread] [ctest arguments]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DQUENVARA_SANITIZE="$sanitize" -DQUENVARA_WERROR=OFF -DQUENVARA_BUILD_BENCHMARKS=OFF >/dev/null

export QUENVARA_REQUIRE_SECRET_SERVICE=1
# Leaks are not checked: GLib's type system and fontconfig keep their
# allocations for the life of the process by design.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every report is printed; any report makes the program exit non-zero.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:die_after_fork=0:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

if [ "$mode" = address ]; then
  cmake --build "$dir" -j"$(nproc)"
  bash scripts/sandbox.sh ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@"
  exit 0
fi

# Qt itself is not instrumented, so its cross-thread events look like races to
# ThreadSanitizer: the run covers the suites of the app's own threads, each
# program whole or filtered to them.
programs=(test_storage test_run_io test_model test_engines_cloud)
filters=("*" "*" "AIAction.*" "PageRelease.*")
cmake --build "$dir" -j"$(nproc)" $(printf -- '--target %s ' "${programs[@]}")
failed=0
for i in "${!programs[@]}"; do
  echo "== ${programs[$i]} (${filters[$i]})"
  if ! bash scripts/sandbox.sh "$dir/tests/${programs[$i]}" --gtest_filter="${filters[$i]}" "$@"; then
    failed=1
  fi
done
exit "$failed"
