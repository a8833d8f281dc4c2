#!/usr/bin/env bash
# Whole-process timing of series, posters and big pictures, beside
# `gdaldem color-relief` where it draws the same pictures, and against the
# figures recorded in bench/README.md:
#
#   bash bench/time_many.sh [RUNS [CASE ...]]     (default 5 runs, every case)
#
#   series-bmp   a series of 24 files of 1000 x 1000 cells (1 value) at PIXEL=1, BMP
#   series-png   the same series as PNG
#   poster-bmp   a poster of 7 days x 4 of those files at PIXEL=4, BMP
#   poster-png   the same poster as PNG
#   big-pixel4   one grid of 4000 x 4000 cells, 3 values, at PIXEL=4, BMP
#   big-pixel1   the same grid at PIXEL=1, BMP
#   gdal-series-bmp, gdal-series-png, gdal-big   gdaldem's counterparts:
#                24 runs on the 1000 x 1000 grid, one run on the first value
#                of the 4000 x 4000 x 3 grid (an ESRI ASCII grid of it)
#
# The grids come from bench/make_grid, the same generator as time_batch.sh
# (random values: the hard case for PNG); the numbered files of a series or
# poster are hard links to one grid. Each case runs in its own folder, as a
# user repeats a run, so its tessaview.INI remembers the previous run; its
# pictures are removed and the disk synced before each run, outside the
# timing. One round runs every case once; one round warms up, then RUNS
# rounds are counted, so the cases are interleaved and a drift of the
# machine's speed touches them all. The big pictures still leave the page
# cache full for the case after them: a poster's time varies most (from
# 1.2 s alone to 5 s in the full round here), so compare full rounds.
# Each figure is the median of its runs: wall seconds, peak memory
# (/usr/bin/time's "Maximum resident set size") and the MB written.
# gdal-bin and time are installed when missing (only the benchmarks need
# them). About 40 s a round and 3 GB of /tmp; TMPDIR moves the work folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
runs="${1:-5}"
shift $(($# > 0 ? 1 : 0))
all_cases=(series-bmp series-png poster-bmp poster-png big-pixel4 big-pixel1
           gdal-series-bmp gdal-series-png gdal-big)
cases=("$@"); [ $# -gt 0 ] || cases=("${all_cases[@]}")
for name in "${cases[@]}"; do
  [[ " ${all_cases[*]} " == *" $name "* ]] || { echo "unknown case $name (${all_cases[*]})" >&2; exit 2; }
done

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview bench/make_grid

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
wants() { [[ " ${cases[*]} " == *" $1 "* ]]; }
write_colours colours.txt

if wants series-bmp || wants series-png || wants poster-bmp || wants poster-png ||
   wants gdal-series-bmp || wants gdal-series-png; then
  "$build/bench/make_grid" g1000.txt 1000 1000 1
fi
if wants gdal-series-bmp || wants gdal-series-png; then ascii_grid g1000.txt 1 1000 1000 > g1000.asc; fi
if wants big-pixel4 || wants big-pixel1 || wants gdal-big; then
  "$build/bench/make_grid" g4000.txt 4000 4000 3
fi
if wants gdal-big; then ascii_grid g4000.txt 3 4000 4000 > g4000.asc; fi

# Each case's folder, its data linked in, and its command in cmd_NAME.
prog=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview"
      "MAP=Value 1,90%" COLOR=Spectrum INVERT=NO RANGE=0,1000 FACT=1 UNIT=u)
for name in "${cases[@]}"; do mkdir "$name"; done
link_numbered() {   # link_numbered FOLDER DAYS COUNT: FOLDER/g<YYYYMMDD><NNN>.txt from 03/01/2004
  local d k
  for ((d = 1; d <= $2; ++d)); do
    for ((k = 1; k <= $3; ++k)); do ln g1000.txt "$1/$(printf 'g200403%02d%03d.txt' $d $k)"; done
  done
}
wants series-bmp && link_numbered series-bmp 1 24
wants series-png && link_numbered series-png 1 24
wants poster-bmp && link_numbered poster-bmp 7 4
wants poster-png && link_numbered poster-png 7 4
cmd_series_bmp=("${prog[@]}" LOAD=g.txt MULT=24,03/01/2004 PIXEL=1 SAVE=out)
cmd_series_png=("${prog[@]}" LOAD=g.txt MULT=24,03/01/2004 PIXEL=1 SAVE=out.png)
cmd_poster_bmp=("${prog[@]}" LOAD=g.txt MULT=4,03/01/2004 POSTER=7 PIXEL=4 SAVE=out)
cmd_poster_png=("${prog[@]}" LOAD=g.txt MULT=4,03/01/2004 POSTER=7 PIXEL=4 SAVE=out.png)
cmd_big_pixel4=("${prog[@]}" LOAD=../g4000.txt PIXEL=4 SAVE=out)
cmd_big_pixel1=("${prog[@]}" LOAD=../g4000.txt PIXEL=1 SAVE=out)
gdal_series() {   # 24 pictures of the 1000 x 1000 grid, one gdaldem run each
  printf 'for i in $(seq 24); do gdaldem color-relief -q -of %s ../g1000.asc ../colours.txt out$i.%s || exit 1; done' "$1" "$2"
}
cmd_gdal_series_bmp=(sh -c "$(gdal_series BMP bmp)")
cmd_gdal_series_png=(sh -c "$(gdal_series PNG png)")
cmd_gdal_big=(gdaldem color-relief -q -of BMP ../g4000.asc ../colours.txt out.bmp)

# run_once NAME RESULTS: one run of NAME in its folder; appends "seconds peak-MiB MB-written".
run_once() {
  local name=$1 var=cmd_${1//-/_}
  local -n cmd=$var
  (
    cd "$name"
    find . -maxdepth 1 \( -name 'out*' -o -name 'POSTERout*' \) -delete
    # Each run starts with nothing waiting to be written back: otherwise the
    # gigabytes of the case before it throttle this one's writes.
    sync
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o ../time.log "${cmd[@]}" >../run.log 2>&1 || { echo "$name failed:" >&2; cat ../run.log >&2; exit 1; }
    end=$(date +%s.%N)
    written=$(find . -maxdepth 1 \( -name 'out*' -o -name 'POSTERout*' \) -printf '%s\n' | awk '{ s += $1 } END { print s / 1e6 }')
    awk -v s="$start" -v e="$end" -v w="$written" -F': ' '/Maximum resident set size/ { m = $2 / 1024 }
      END { printf "%.4f %.1f %.2f\n", e - s, m, w }' ../time.log >> "$2"
  )
}
for name in "${cases[@]}"; do run_once "$name" /dev/null; done   # the warm-up round
for ((i = 0; i < runs; ++i)); do
  for name in "${cases[@]}"; do run_once "$name" "$work/$name.times"; done
done

declare -A seconds spread peak written
for name in "${cases[@]}"; do
  seconds[$name]=$(cut -d' ' -f1 "$name.times" | median)
  spread[$name]=$(cut -d' ' -f1 "$name.times" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }')
  peak[$name]=$(cut -d' ' -f2 "$name.times" | median)
  written[$name]=$(cut -d' ' -f3 "$name.times" | median)
done
# Today's figures: the rows "| `case` | seconds | peak MiB | MB written |" of bench/README.md.
declare -A was_seconds was_peak was_written
while IFS='|' read -r _ name s p w _; do
  name=$(tr -d ' `' <<<"$name")
  was_seconds[$name]=$(tr -d ' ' <<<"$s") was_peak[$name]=$(tr -d ' ' <<<"$p") was_written[$name]=$(tr -d ' ' <<<"$w")
done < <(grep '^| `' "$here/bench/README.md" 2>/dev/null || true)
# The gdaldem run that draws the same pictures.
declare -A counterpart=([series-bmp]=gdal-series-bmp [series-png]=gdal-series-png [big-pixel1]=gdal-big)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b + 0 > 0) printf "%.2f", a / b; else printf "-" }'; }

printf '\n%-20s %9s %12s %9s %10s %9s %11s %10s %11s\n' "case (median of $runs)" seconds "min-max s" \
  "peak MiB" "MB written" \
  "s / today" "MiB / today" "MB / today" "s / gdaldem"
for name in "${cases[@]}"; do
  other=${counterpart[$name]:-}
  gdal=-; [ -n "$other" ] && wants "$other" && gdal=$(ratio "${seconds[$name]}" "${seconds[$other]}")
  printf '%-20s %9.3f %12s %9.1f %10.1f %9s %11s %10s %11s\n' "$name" "${seconds[$name]}" "${spread[$name]}" \
    "${peak[$name]}" \
    "${written[$name]}" "$(ratio "${seconds[$name]}" "${was_seconds[$name]:-}")" \
    "$(ratio "${peak[$name]}" "${was_peak[$name]:-}")" "$(ratio "${written[$name]}" "${was_written[$name]:-}")" "$gdal"
done
