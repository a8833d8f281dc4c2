#!/usr/bin/env bash
# Whole-process timing of a batch run on a large generated grid:
#   bash bench/time_batch.sh [COLUMNS ROWS VALUES]
# Uses hyperfine when it is installed, else the shell's time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/make_grid" "$work/grid.txt" "${1:-2000}" "${2:-2000}" "${3:-3}"
ls -l "$work/grid.txt"
run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
     "LOAD=$work/grid.txt" "MAP=Value 1,90%" "SAVE=$work/out" COLOR=Spectrum INVERT=NO PIXEL=1
     RANGE=0,1000 FACT=1 UNIT=u)
cd "$work"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 "$(printf '%q ' "${run[@]}")"
else
  time "${run[@]}"
fi
