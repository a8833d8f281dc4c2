#!/usr/bin/env bash
# Builds everything from nothing with warnings as errors and runs the whole
# test suite through CTest. With --sanitize, builds the suite with
# AddressSanitizer and UBSan (any finding fatal) into build-sanitize/ instead,
# and runs it there. With --tsan, builds the threaded parts' tests with
# ThreadSanitizer into build-tsan/ and runs them (locally; CI does not).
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
--tsan)
  # The reader, the drawing, the saving and the batch run, whose work is
  # shared by threads, under ThreadSanitizer in build-tsan/ (any race fatal).
  # clang, as for fuzzing (scripts/fuzz.sh installs it): its runtime is the
  # one that owns operator new and delete outright.
  bash scripts/setup.sh
  command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/fuzz.sh once, or install clang" >&2; exit 1; }
  tsan_tests=(test_map_reader test_map_picture test_picture_probe test_picture_saving
              test_batch_options test_batch_names test_batch_plan test_poster_sheet test_batch_run)
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan_suppressions.txt
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DTESSAVIEW_BENCH=OFF -DTESSAVIEW_WERROR=OFF >/dev/null
  cmake --build build-tsan --parallel "$(nproc)" \
    --target "${tsan_tests[@]}" fuzz_replay_map_reader fuzz_replay_map_reader_differential
  export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
  for t in "${tsan_tests[@]}"; do
    echo "=== $t"
    build-tsan/tests/$t
  done
  for t in map_reader map_reader_differential; do
    echo "=== fuzz_replay_$t"
    build-tsan/tests/fuzz/fuzz_replay_$t tests/fuzz/corpus/$t $(compgen -G "tests/fuzz/regressions/$t" || true)
  done
  ;;
*)
  echo "usage: $0 [--sanitize | --tsan]" >&2
  exit 2
  ;;
esac
