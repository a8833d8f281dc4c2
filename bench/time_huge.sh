#!/usr/bin/env bash
# Whole-process timing and peak memory of batch runs on a huge float32
# GeoTIFF, beside `gdaldem color-relief` on the same file:
#
#   bash bench/time_huge.sh [SIDE [RUNS]]     (default 40000, 1 run)
#
# The GeoTIFF (SIDE x SIDE, tiled 256 x 256, deflated, with overviews) is
# made once with GDAL's tools from a small ASCII grid stretched bilinearly,
# and kept in $HUGE_DIR (default /tmp/tessaview-huge) for later runs. Cases:
# PIXEL=1 to PNG, PIXEL=1/16 to PNG, and gdaldem color-relief to PNG. A run
# that fails says so on its line (a grid whose picture at 1 pixel a cell
# cannot be held is refused by the reader). gdal-bin and time are installed
# here when missing.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
side="${1:-40000}" runs="${2:-1}"

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview
install_missing gdaladdo gdal-bin

store="${HUGE_DIR:-/tmp/tessaview-huge}"
mkdir -p "$store"
tif="$store/huge$side.tif"
if [ ! -s "$tif" ]; then
  # A 101 x 101 grid of smooth hills, with a hole, stretched to SIDE x SIDE.
  awk 'BEGIN { n = 101; print "ncols " n; print "nrows " n; print "xllcorner 0"; print "yllcorner 0";
               print "cellsize 1"; print "NODATA_value -9999";
               for (r = 0; r < n; ++r) { line = "";
                 for (c = 0; c < n; ++c) {
                   v = (r - 40) ^ 2 + (c - 60) ^ 2 < 30 ? -9999 : 500 + 400 * sin(r / 9) * cos(c / 13);
                   line = line (c ? " " : "") v }
                 print line } }' > "$store/seed.asc"
  gdal_translate -q -ot Float32 -outsize "$side" "$side" -r bilinear -co TILED=YES \
    -co COMPRESS=DEFLATE -co BIGTIFF=YES "$store/seed.asc" "$tif" || exit 1
  gdaladdo -q -r average "$tif" 2 4 8 16 32 64 || exit 1
fi
ls -l "$tif" | awk '{ printf "%-16s %8.1f MB\n", "huge'"$side"'.tif", $5 / 1e6 }'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
write_colours colours.txt

batch=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
       "LOAD=$tif" "MAP=Band 1,90%" COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u)
declare -A seconds peak status
one() {   # one NAME COMMAND...: $runs runs, the medians, and the last exit status
  local name=$1; shift
  : > "$name.times"
  for ((i = 0; i < runs; ++i)); do
    local start=$EPOCHREALTIME
    /usr/bin/time -v -o "$name.log" "$@" > "$name.out" 2>&1
    status[$name]=$?
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
      END { print e - s, m }' "$name.log" >> "$name.times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$name.times" | median)
  peak[$name]=$(cut -d' ' -f2 "$name.times" | median)
}
one pixel1 "${batch[@]}" SAVE=p1.png PIXEL=1
one pixel16 "${batch[@]}" SAVE=p16.png PIXEL=1/16
one gdaldem gdaldem color-relief -q -of PNG "$tif" colours.txt relief.png

printf '\n%-30s %9s %10s  %s\n' "run (median of $runs)" seconds "peak MiB" "outcome"
for name in pixel1 pixel16 gdaldem; do
  case $name in
    pixel1) label="tessaview PIXEL=1 to PNG" ;; pixel16) label="tessaview PIXEL=1/16 to PNG" ;;
    gdaldem) label="gdaldem color-relief to PNG" ;;
  esac
  outcome=ok
  [ "${status[$name]}" -ne 0 ] && outcome="exit ${status[$name]}: $(grep -v '^\s*$' "$name.out" | head -1)"
  printf '%-30s %9.2f %10.1f  %s\n' "$label" "${seconds[$name]}" "${peak[$name]}" "$outcome"
done
