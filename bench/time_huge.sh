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
# that fails says so on its line. Peak memory is given twice: GNU time's (the
# largest single process) and the program and its raster reader together,
# sampled. gdal-bin and time are installed here when missing.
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
# tree_kib PID: the resident KiB of PID and every process under it (the
# program and its raster reader together).
tree_kib() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '{ parent[$1] = $2; rss[$1] = $3 }
    END { for (p in rss) { q = p; while (q != "" && q != root && q in parent && q != 1) q = parent[q]
                           if (q == root) total += rss[p] }
          print total + 0 }'
}
declare -A seconds peak together status
one() {   # one NAME COMMAND...: $runs runs, the medians, and the last exit status
  local name=$1; shift
  : > "$name.times"
  for ((i = 0; i < runs; ++i)); do
    local start=$EPOCHREALTIME most=0 now
    /usr/bin/time -v -o "$name.log" "$@" > "$name.out" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
      now=$(tree_kib "$pid"); [ "$now" -gt "$most" ] && most=$now
      sleep 0.2
    done
    wait "$pid"
    status[$name]=$?
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v t="$most" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
      END { print e - s, m, t / 1024 }' "$name.log" >> "$name.times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$name.times" | median)
  peak[$name]=$(cut -d' ' -f2 "$name.times" | median)
  together[$name]=$(cut -d' ' -f3 "$name.times" | median)
}
one pixel1 "${batch[@]}" SAVE=p1.png PIXEL=1
one pixel16 "${batch[@]}" SAVE=p16.png PIXEL=1/16
one gdaldem gdaldem color-relief -q -of PNG "$tif" colours.txt relief.png

# peak MiB: the largest one process's (GNU time); together: sampled every
# 0.2 s, the program and its reader summed.
printf '\n%-30s %9s %10s %10s  %s\n' "run (median of $runs)" seconds "peak MiB" together "outcome"
for name in pixel1 pixel16 gdaldem; do
  case $name in
    pixel1) label="tessaview PIXEL=1 to PNG" ;; pixel16) label="tessaview PIXEL=1/16 to PNG" ;;
    gdaldem) label="gdaldem color-relief to PNG" ;;
  esac
  outcome=ok
  [ "${status[$name]}" -ne 0 ] && outcome="exit ${status[$name]}: $(grep -v '^\s*$' "$name.out" | head -1)"
  printf '%-30s %9.2f %10.1f %10.1f  %s\n' "$label" "${seconds[$name]}" "${peak[$name]}" \
    "${together[$name]}" "$outcome"
done
