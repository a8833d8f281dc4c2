#!/usr/bin/env bash
# Builds everything from nothing with warnings as errors and runs the whole
# test suite through CTest. With --sanitize, builds the suite with
# AddressSanitizer and UBSan (any finding fatal) into build-sanitize/ instead,
# and runs it there.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
"")
  bash scripts/build.sh --ci
  ctest --preset ci --parallel "$(nproc)"
  ;;
--sanitize)
  bash scripts/setup.sh
  # The test discovery runs the test programs during the build, so the
  # sanitizers' options hold from here on.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer_suppressions.txt:print_suppressions=0
  cmake --preset sanitize >/dev/null
  cmake --build --preset sanitize --parallel "$(nproc)"
  ctest --preset sanitize --parallel "$(nproc)"
  ;;
*)
  echo "usage: $0 [--sanitize]" >&2
  exit 2
  ;;
esac
