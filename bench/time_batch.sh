#!/usr/bin/env bash
# Whole-process timing of the batch run on a large generated grid, beside
# `gdaldem color-relief` on the same grid and the one-core from_chars bound:
#
#   bash bench/time_batch.sh [COLUMNS ROWS VALUES [RUNS]]     (default 2000 2000 3, 5 runs)
#
# The batch runs are repeated in one folder, as a user runs them, so
# tessaview.INI remembers the grid and the pixel scale. gdaldem gets the
# grid's first value of every cell as an ESRI ASCII grid and writes BMP.
# Each figure is the median of RUNS runs after one warm-up; peak memory is
# /usr/bin/time's "Maximum resident set size". gdal-bin and time are
# installed here when missing (only this script needs them). With hyperfine
# installed its own comparison of the same commands is printed as well.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
columns="${1:-2000}" rows="${2:-2000}" values="${3:-3}" runs="${4:-5}"

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview bench/make_grid bench/from_chars_bound

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_grid" grid.txt "$columns" "$rows" "$values"
ascii_grid grid.txt "$values" "$columns" "$rows" > grid.asc
write_colours colours.txt
ls -l grid.txt grid.asc | awk '{ printf "%-10s %6.1f MB\n", $NF, $5 / 1e6 }'

batch=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
       LOAD=grid.txt "MAP=Value 1,90%" SAVE=out COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u)
gdal=(gdaldem color-relief -q -of BMP grid.asc colours.txt relief.bmp)
bound=("$build/bench/from_chars_bound" grid.txt)

declare -A seconds peak

measure gdaldem "${gdal[@]}"
measure bound "${bound[@]}"
# Each scale is warmed up by its own first run, which leaves it remembered.
measure pixel1 "${batch[@]}" PIXEL=1
measure pixel4 "${batch[@]}" PIXEL=4

printf '\n%-28s %9s %10s %14s\n' "run (median of $runs)" seconds "peak MiB" "time / gdaldem"
for name in pixel1 pixel4 gdaldem bound; do
  case $name in
    pixel1) label="tessaview PIXEL=1" ;; pixel4) label="tessaview PIXEL=4" ;;
    gdaldem) label="gdaldem color-relief" ;; bound) label="one core, from_chars" ;;
  esac
  printf '%-28s %9.3f %10.1f %14.2f\n' "$label" "${seconds[$name]}" "${peak[$name]}" \
    "$(awk -v a="${seconds[$name]}" -v b="${seconds[gdaldem]}" 'BEGIN { print a / b }')"
done
printf '%-28s %9.2f %10s\n' "PIXEL=1 / one-core bound" \
  "$(awk -v a="${seconds[pixel1]}" -v b="${seconds[bound]}" 'BEGIN { print a / b }')" ""

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" -N "$(printf '%q ' "${batch[@]}" PIXEL=1)" \
    "$(printf '%q ' "${batch[@]}" PIXEL=4)" "$(printf '%q ' "${gdal[@]}")" "$(printf '%q ' "${bound[@]}")"
fi
