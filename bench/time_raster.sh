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

install_missing() {   # install_missing COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return
  local sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing $2 for $1" >&2
  $sudo apt-get install -y "$2" >/dev/null || { $sudo apt-get update >/dev/null && $sudo apt-get install -y "$2" >/dev/null; }
}
install_missing gdaldem gdal-bin
[ -x /usr/bin/time ] || install_missing /usr/bin/time time
for tool in tessaview bench/make_grid; do
  [ -x "$build/$tool" ] || { echo "build $build/$tool first" >&2; exit 1; }
done
if ! grep -q '^TESSAVIEW_GDAL:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build was configured without TESSAVIEW_GDAL: it reads no GeoTIFF" >&2; exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_grid" grid.txt "$columns" "$rows" 1
# The ASCII grid: the value of each cell line, a grid row a line, top row first.
awk -v cols="$columns" '
  BEGIN { print "ncols " cols; print "nrows '"$rows"'"; print "xllcorner 0"; print "yllcorner 0";
          print "cellsize 1"; print "NODATA_value -9999" }
  NR > 4 { line = line (n ? " " : "") $3; if (++n == cols) { print line; line = ""; n = 0 } }
' grid.txt > grid.asc
gdal_translate -q -of GTiff -ot Float32 grid.asc grid.tif
rm grid.txt grid.asc
printf '0 0 0 255\n250 0 255 255\n500 0 255 0\n750 255 255 0\n1000 255 0 0\nnv 255 255 255\n' > colours.txt
ls -l grid.tif | awk '{ printf "%-10s %6.1f MB\n", $NF, $5 / 1e6 }'

batch=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
       LOAD=grid.tif "MAP=Band 1,90%" SAVE=out COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u PIXEL=1)
gdal=(gdaldem color-relief -q -of BMP grid.tif colours.txt relief.bmp)

declare -A seconds peak
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
measure() {   # measure NAME COMMAND...: one warm-up, then RUNS runs
  local name="$1"; shift
  "$@" >/dev/null 2>&1
  : > "$name.times"
  for ((i = 0; i < runs; ++i)); do
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$name.log" "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
      END { print e - s, m }' "$name.log" >> "$name.times"
  done
  seconds[$name]=$(cut -d' ' -f1 "$name.times" | median)
  peak[$name]=$(cut -d' ' -f2 "$name.times" | median)
}

measure gdaldem "${gdal[@]}"
measure tessaview "${batch[@]}"
[ -s out.BMP ] || { echo "the batch run wrote no picture" >&2; exit 1; }

printf '\n%-28s %9s %10s %14s\n' "run (median of $runs)" seconds "peak MiB" "time / gdaldem"
for name in tessaview gdaldem; do
  case $name in
    tessaview) label="tessaview GeoTIFF PIXEL=1" ;; gdaldem) label="gdaldem color-relief" ;;
  esac
  printf '%-28s %9.3f %10.1f %14.2f\n' "$label" "${seconds[$name]}" "${peak[$name]}" \
    "$(awk -v a="${seconds[$name]}" -v b="${seconds[gdaldem]}" 'BEGIN { print a / b }')"
done
