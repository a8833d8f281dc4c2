#!/usr/bin/env bash
# Whole-process timing of the batch run on a large float32 GeoTIFF, beside
# `gdaldem color-relief` on the same file:
#
#   bash bench/time_raster.sh [COLUMNS ROWS [RUNS]]     (default 2000 2000, 5 runs)
#
# The GeoTIFF holds the first value of every cell of make_grid's grid, with
# a no-data value; both programs read the same file and write BMP. Each
# figure is the median of RUNS runs after one warm-up; peak memory is
# /usr/bin/time's "Maximum resident set size". gdal-bin and time are
# installed here when missing (only this script needs them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
columns="${1:-2000}" rows="${2:-2000}" runs="${3:-5}"

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview bench/make_grid tessaview-raster-reader bench/raster_read_in_process \
  bench/raster_read_via_reader
if ! grep -q '^TESSAVIEW_GDAL:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build was configured without TESSAVIEW_GDAL: it reads no GeoTIFF" >&2; exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_grid" grid.txt "$columns" "$rows" 1
ascii_grid grid.txt 1 "$columns" "$rows" > grid.asc
gdal_translate -q -of GTiff -ot Float32 grid.asc grid.tif
rm grid.txt grid.asc
write_colours colours.txt
ls -l grid.tif | awk '{ printf "%-10s %6.1f MB\n", $NF, $5 / 1e6 }'

batch=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
       LOAD=grid.tif "MAP=Band 1,90%" SAVE=out COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u PIXEL=1)
gdal=(gdaldem color-relief -q -of BMP grid.tif colours.txt relief.bmp)

declare -A seconds peak

measure gdaldem "${gdal[@]}"
# The sandbox's cases in interleaved rounds, so that a change of the
# machine's load reaches all alike: the batch run; the same starting its
# reader only when the read begins (as a program with GDAL linked in loads
# GDAL before anything else); the same read with GDAL in process and
# through the reader program, each timed as a whole process.
rounds=$runs
runs=1
for ((round = 0; round < rounds; ++round)); do
  measure tessaview "${batch[@]}"
  cat tessaview.times >> tessaview.all
  measure tessaview_late env TESSAVIEW_READER_EARLY=0 "${batch[@]}"
  cat tessaview_late.times >> tessaview_late.all
  measure in_process "$build/bench/raster_read_in_process" grid.tif
  cat in_process.times >> in_process.all
  measure via_reader env TESSAVIEW_RASTER_READER="$build/tessaview-raster-reader" \
    "$build/bench/raster_read_via_reader" grid.tif
  cat via_reader.times >> via_reader.all
done
runs=$rounds
for name in tessaview tessaview_late in_process via_reader; do
  seconds[$name]=$(cut -d' ' -f1 "$name.all" | median)
  peak[$name]=$(cut -d' ' -f2 "$name.all" | median)
done
[ -s out.BMP ] || { echo "the batch run wrote no picture" >&2; exit 1; }

printf '\n%-28s %9s %10s %14s\n' "run (median of $runs)" seconds "peak MiB" "time / gdaldem"
for name in tessaview gdaldem; do
  case $name in
    tessaview) label="tessaview GeoTIFF PIXEL=1" ;; gdaldem) label="gdaldem color-relief" ;;
  esac
  printf '%-28s %9.3f %10.1f %14.2f\n' "$label" "${seconds[$name]}" "${peak[$name]}" \
    "$(awk -v a="${seconds[$name]}" -v b="${seconds[gdaldem]}" 'BEGIN { print a / b }')"
done

# What the reader adds to a read, less what its early start hides of it in
# the batch run: the batch run with GDAL in process would take the late
# start's time less the reader's part.
read_cost=$(awk -v a="${seconds[via_reader]}" -v b="${seconds[in_process]}" 'BEGIN { print a - b }')
hidden=$(awk -v a="${seconds[tessaview_late]}" -v b="${seconds[tessaview]}" 'BEGIN { print a - b }')
cost=$(awk -v r="$read_cost" -v h="$hidden" 'BEGIN { print r - h }')
printf '%-28s %9.3f %10.1f\n' "tessaview, reader started late" "${seconds[tessaview_late]}" \
  "${peak[tessaview_late]}"
printf '\n%-28s %9.3f %10.1f\n' "read, GDAL in process" "${seconds[in_process]}" "${peak[in_process]}"
printf '%-28s %9.3f %10.1f\n' "read, raster reader" "${seconds[via_reader]}" "${peak[via_reader]}"
printf 'the reader adds %.3f s to a read; its early start hides %.3f s of the batch run\n' \
  "$read_cost" "$hidden"
printf 'the sandbox costs %.3f s, %.1f%% of the batch run\n' "$cost" \
  "$(awk -v c="$cost" -v t="${seconds[tessaview]}" 'BEGIN { print 100 * c / t }')"

