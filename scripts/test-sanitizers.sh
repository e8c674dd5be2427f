#!/usr/bin/env bash
# Builds the suite with sanitizers in a tree of its own and runs it in the sandbox.
#   address (default): AddressSanitizer + UndefinedBehaviorSanitizer, Q_ASSERT and
#                      the standard library's assertions on, the whole suite, in build-asan/.
#   thread:            ThreadSanitizer over the suites that cover the app's own threads
#                      (settings writer, keyring worker, clipboard reader, decoders,
#                      buffer release), in build-tsan/, with scripts/tsan.supp.
# Any report fails the test that caused it. Warnings are the normal build's gate
# (test.sh): GCC warns falsely on instrumented code. Arguments after the mode go to ctest.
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
cmake --build "$dir" -j"$(nproc)"

export QUENVARA_REQUIRE_SECRET_SERVICE=1
# Leaks are not checked: GLib's type system and fontconfig keep their
# allocations for the life of the process by design.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"

if [ "$mode" = thread ]; then
  bash scripts/sandbox.sh ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" \
    -R '^(SettingsFile|UserDefaults|SecretServiceKeychain|KeychainCredentialStore|LocalStore|X11Selection|SystemClipboard|PageRelease|BackgroundPool|ParallelDecode|AttachmentDecoding)' "$@"
else
  bash scripts/sandbox.sh ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@"
fi
