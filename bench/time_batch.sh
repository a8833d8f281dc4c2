#!/usr/bin/env bash
# Whole-process timing of the batch run beside its peers, start-up first:
#
#   bash bench/time_batch.sh [COLUMNS ROWS VALUES [RUNS]]     (default 2000 2000 3, 5 runs)
#
# Start-up, where a task of a many-dates job spends most of its time:
#   `tessaview --version` beside `gdalinfo --version`;
#   the batch run on the 3 x 2 example (examples/small.txt) beside
#   `gdaldem color-relief` on the same cells as an ESRI ASCII grid;
#   the batch run on a 300 x 200 float32 GeoTIFF beside `gdaldem
#   color-relief` and `gdalinfo` on it (left out when the build reads no
#   rasters).
# The large grid: the batch run at PIXEL=1 and PIXEL=4 on a generated grid
# of COLUMNS x ROWS cells and VALUES values, beside gdaldem on the grid's
# first value as an ESRI ASCII grid, and the one-core from_chars bound.
#
# Each batch run repeats in a folder of its own, as a user runs it, so its
# tessaview.INI remembers the grid and the pixel scale after the warm-up.
# Every figure is a median over rounds that run each command once in turn
# (interleaved, so a drift of the machine's speed touches all alike), after
# one warm-up round: STARTUP_RUNS rounds (default 31) for start-up, RUNS for
# the large grid. Peak memory is /usr/bin/time's "Maximum resident set
# size". gdal-bin and time are installed here when missing (only the
# benchmarks need them).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
columns="${1:-2000}" rows="${2:-2000}" values="${3:-3}" runs="${4:-5}"
startup_runs="${STARTUP_RUNS:-31}"

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview bench/make_grid bench/from_chars_bound
rasters=0
grep -q '^TESSAVIEW_GDAL:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && rasters=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
write_colours colours.txt
declare -A seconds peak
tessaview=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview")
keywords=("SAVE=out" COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u)

# ---- Start-up ----
mkdir small tiff
cp "$here/examples/small.txt" small/
ascii_grid small/small.txt 2 3 2 > small.asc
"$build/bench/make_grid" tiff.txt 300 200 1
ascii_grid tiff.txt 1 300 200 > tiff.asc
gdal_translate -q -of GTiff -ot Float32 tiff.asc tiff/grid.tif
rm tiff.txt tiff.asc

cmd_version=("${tessaview[@]}" --version)
cmd_gdalinfo_version=(gdalinfo --version)
cmd_small=("${tessaview[@]}" LOAD=small.txt "MAP=Depth,90%" "${keywords[@]}" PIXEL=4)
dir_small=small
cmd_gdaldem_small=(gdaldem color-relief -q -of BMP small.asc colours.txt small.bmp)
cmd_tiff=("${tessaview[@]}" LOAD=grid.tif "MAP=Band 1,90%" "${keywords[@]}" PIXEL=1)
dir_tiff=tiff
cmd_gdaldem_tiff=(gdaldem color-relief -q -of BMP tiff/grid.tif colours.txt tiff.bmp)
cmd_gdalinfo_tiff=(gdalinfo tiff/grid.tif)

startup=(version gdalinfo_version small gdaldem_small)
[ "$rasters" = 1 ] && startup+=(tiff)
startup+=(gdaldem_tiff gdalinfo_tiff)
big_runs=$runs
runs=$startup_runs
measure_rounds "${startup[@]}"
runs=$big_runs
[ -s small/out.BMP ] || { echo "the batch run on the example wrote no picture" >&2; exit 1; }

# row LABEL NAME PEER: milliseconds, peak MiB and the time beside PEER's.
row() {
  local ratio=""
  [ -n "$3" ] && ratio=$(awk -v a="${seconds[$2]}" -v b="${seconds[$3]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-36s %9.1f %10.1f %10s\n' "$1" "$(awk -v s="${seconds[$2]}" 'BEGIN { print 1000 * s }')" \
    "${peak[$2]}" "$ratio"
}
printf '\n%-36s %9s %10s %10s\n' "start-up (median of $startup_runs rounds)" ms "peak MiB" "/ peer"
row "tessaview --version" version gdalinfo_version
row "gdalinfo --version" gdalinfo_version ""
row "tessaview, the 3 x 2 example" small gdaldem_small
row "gdaldem color-relief, 3 x 2" gdaldem_small ""
if [ "$rasters" = 1 ]; then
  row "tessaview, 300 x 200 GeoTIFF" tiff gdaldem_tiff
else
  echo "tessaview, 300 x 200 GeoTIFF              (this build reads no rasters)"
fi
row "gdaldem color-relief, GeoTIFF" gdaldem_tiff ""
row "gdalinfo, GeoTIFF" gdalinfo_tiff ""

# ---- The large grid ----
mkdir pixel1 pixel4
"$build/bench/make_grid" grid.txt "$columns" "$rows" "$values"
ascii_grid grid.txt "$values" "$columns" "$rows" > grid.asc
printf '\n'
ls -l grid.txt grid.asc | awk '{ printf "%-10s %6.1f MB\n", $NF, $5 / 1e6 }'

cmd_pixel1=("${tessaview[@]}" LOAD=../grid.txt "MAP=Value 1,90%" "${keywords[@]}" PIXEL=1)
dir_pixel1=pixel1
cmd_pixel4=("${tessaview[@]}" LOAD=../grid.txt "MAP=Value 1,90%" "${keywords[@]}" PIXEL=4)
dir_pixel4=pixel4
cmd_gdaldem=(gdaldem color-relief -q -of BMP grid.asc colours.txt relief.bmp)
cmd_bound=("$build/bench/from_chars_bound" grid.txt)
measure_rounds pixel1 pixel4 gdaldem bound
[ -s pixel1/out.BMP ] || { echo "the batch run wrote no picture" >&2; exit 1; }

printf '\n%-28s %9s %10s %14s\n' "run (median of $runs rounds)" seconds "peak MiB" "time / gdaldem"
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

