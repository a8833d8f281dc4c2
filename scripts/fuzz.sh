#!/usr/bin/env bash
# Fuzzes the map reader (alone, and read every way against itself), the
# settings file, the command line, the drawing and the raster path (through
# the raster reader program, as users read rasters) for SECONDS each
# (default 60), all six at once, with libFuzzer,
# AddressSanitizer and UBSan. Builds with clang into build-fuzz/, installing
# clang when it is missing. Each target starts from a copy of its checked-in
# corpus and fixed reproducers (tests/fuzz/), so the checked-in corpus never
# grows. Exits non-zero on any crash, leak, timeout or out-of-memory input and
# prints where each reproducer was kept. TESSAVIEW_FUZZ_SEED fixes libFuzzer's
# seed, so a run can be repeated (CI sets one); without it each run differs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]   (a whole number of seconds a target, default 60)" >&2
  exit 2
fi

bash scripts/setup.sh

# Whether clang++ can build and link a libFuzzer target with both sanitizers.
can_fuzz() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
  local status=$?
  rm -rf "$probe"
  return $status
}

if ! can_fuzz; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing clang and its sanitizer and libFuzzer runtimes" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang
  # The runtimes come in a package named after clang's major version.
  major=$(clang++ -dumpversion | cut -d. -f1)
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "libclang-rt-$major-dev"
  can_fuzz || { echo "clang++ still cannot link -fsanitize=fuzzer,address,undefined" >&2; exit 1; }
fi

# The project's libraries get coverage and sanitizers (the fuzz preset); only
# the targets are linked with libFuzzer, which brings its own main().
cmake --preset fuzz >/dev/null

targets=(map_reader map_reader_differential ini_file command_line map_picture raster_reader)
declare -A max_len=([map_reader]=8192 [map_reader_differential]=8192 [ini_file]=4096 [command_line]=2048 [map_picture]=4096
                    [raster_reader]=16384)
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}" tessaview-raster-reader

export QT_QPA_PLATFORM=offscreen
# The configure step made this private runtime folder; Qt warns without one.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$PWD/build-fuzz/runtime}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer_suppressions.txt:print_suppressions=0}

run=build-fuzz/run
rm -rf "$run"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/$t/corpus" "$run/$t/findings"
  cp tests/fuzz/corpus/$t/* "$run/$t/corpus/"
  if compgen -G "tests/fuzz/regressions/$t/*" >/dev/null; then
    cp tests/fuzz/regressions/$t/* "$run/$t/corpus/"
  fi
  dict=()
  if [ -f tests/fuzz/dict/$t.dict ]; then dict=(-dict=tests/fuzz/dict/$t.dict); fi
  seed=()
  if [ -n "${TESSAVIEW_FUZZ_SEED:-}" ]; then seed=(-seed="$TESSAVIEW_FUZZ_SEED"); fi
  build-fuzz/tests/fuzz/fuzz_$t "$run/$t/corpus" "${dict[@]}" "${seed[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
    -artifact_prefix="$run/$t/findings/" -print_final_stats=1 >"$run/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run/$t/log" | grep -o '[0-9]*$' || true)
  findings=$(find "$run/$t/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if [ "$status" -eq 0 ] && [ -z "$findings" ]; then
    echo "fuzz_$t: clean after ${runs:-?} runs in ${seconds}s"
    continue
  fi
  failed=1
  echo "fuzz_$t: FAILED (status $status) after ${runs:-?} runs; log: $run/$t/log" >&2
  grep -m1 -A3 -E 'invariant failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
    "$run/$t/log" >&2 || tail -n 20 "$run/$t/log" >&2
  for f in $findings; do
    echo "  reproducer: $f" >&2
    echo "  replay:     build-fuzz/tests/fuzz/fuzz_$t $f" >&2
  done
done
exit $failed
