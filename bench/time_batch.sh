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

install_missing() {   # install_missing COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return
  local sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "installing $2 for $1" >&2
  $sudo apt-get install -y "$2" >/dev/null || { $sudo apt-get update >/dev/null && $sudo apt-get install -y "$2" >/dev/null; }
}
install_missing gdaldem gdal-bin
[ -x /usr/bin/time ] || install_missing /usr/bin/time time
for tool in tessaview bench/make_grid bench/from_chars_bound; do
  [ -x "$build/$tool" ] || { echo "build $build/$tool first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/make_grid" grid.txt "$columns" "$rows" "$values"
# The ASCII grid: the first value of each cell line, a grid row a line, top row first.
awk -v cols="$columns" -v rows="$rows" -v vals="$values" '
  BEGIN { print "ncols " cols; print "nrows " rows; print "xllcorner 0"; print "yllcorner 0";
          print "cellsize 1"; print "NODATA_value -9999" }
  NR > 3 + vals { line = line (n ? " " : "") $3; if (++n == cols) { print line; line = ""; n = 0 } }
' grid.txt > grid.asc
printf '0 0 0 255\n250 0 255 255\n500 0 255 0\n750 255 255 0\n1000 255 0 0\nnv 255 255 255\n' > colours.txt
ls -l grid.txt grid.asc | awk '{ printf "%-10s %6.1f MB\n", $NF, $5 / 1e6 }'

batch=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
       LOAD=grid.txt "MAP=Value 1,90%" SAVE=out COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u)
gdal=(gdaldem color-relief -q -of BMP grid.asc colours.txt relief.bmp)
bound=("$build/bench/from_chars_bound" grid.txt)

# measure NAME COMMAND...: one warm-up, then RUNS runs; the medians of the
# wall seconds and of the peak MiB go to seconds[NAME] and peak[NAME].
declare -A seconds peak
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
measure() {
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
