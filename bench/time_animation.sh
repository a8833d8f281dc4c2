#!/usr/bin/env bash
# Whole-process timing of animations (FRAMES=), each case the median of RUNS
# runs after one warm-up, peak memory from /usr/bin/time:
#
#   bash bench/time_animation.sh [RUNS [CASE ...]]      (default 5 runs, every case)
#
#   year-png      365 frames of a 360 x 180 grid at PIXEL=2: a netCDF variable of 365
#                 daily bands (examples/make_daily_netcdf.py), FRAMES=ITEMS, RANGE=ALL,
#                 one animated PNG
#   year-mp4      the same as an MP4 video through ffmpeg (where ffmpeg is installed)
#   big24-series  24 GeoTIFF files of 1000 x 1000 at PIXEL=1 as a series of 24 PNG pictures
#   big24-png     the same 24 files as the frames of one animated PNG (FRAMES=FILES)
#   big6-png      the first 6 of them the same way: its peak memory beside big24-png's
#                 shows whether memory grows with the number of frames
#   big24-range   big24-png with RANGE=ALL: every file read twice
#
# Needs python3-gdal (the data files) and Debian's ffmpeg for year-mp4.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
runs="${1:-5}"
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(year-png year-mp4 big24-series big24-png big6-png big24-range)

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$here/examples/make_daily_netcdf.py" daily.nc 365 360 180
"$python" "$here/examples/make_daily_netcdf.py" big.nc 24 1000 1000
# The 24 days of big.nc as numbered files of one date, as a series reads
# them, each band's values alone (its item named "Band 1" in every file).
"$python" - <<'EOF'
from osgeo import gdal
gdal.UseExceptions()
source = gdal.Open("big.nc")
for k in range(1, source.RasterCount + 1):
    values = source.GetRasterBand(k).ReadAsArray()
    tif = gdal.GetDriverByName("GTiff").Create("big20040301%03d.tif" % k, values.shape[1], values.shape[0], 1,
                                              gdal.GDT_Float32)
    tif.GetRasterBand(1).WriteArray(values)
    tif = None
EOF

run=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview" COLOR=Turbo INVERT=NO FACT=1 UNIT=C)
declare -A seconds peak
for name in "${cases[@]}"; do
  case $name in
    year-png) measure "$name" "${run[@]}" LOAD=daily.nc MAP=tas,90% FRAMES=ITEMS SAVE=year.png PIXEL=2 RANGE=ALL ;;
    year-mp4)
      command -v ffmpeg >/dev/null || { echo "year-mp4: no ffmpeg here, left out" >&2; continue; }
      measure "$name" "${run[@]}" LOAD=daily.nc MAP=tas,90% FRAMES=ITEMS SAVE=year.mp4 PIXEL=2 RANGE=ALL ;;
    big24-series) measure "$name" "${run[@]}" LOAD=big.tif MULT=24,03/01/2004 "MAP=Band 1,90%" SAVE=series.png \
                    PIXEL=1 RANGE=-40,40 ;;
    big24-png) measure "$name" "${run[@]}" LOAD=big.tif MULT=24,03/01/2004 "MAP=Band 1,90%" FRAMES=FILES \
                 SAVE=big24.png PIXEL=1 RANGE=-40,40 ;;
    big6-png) measure "$name" "${run[@]}" LOAD=big.tif MULT=6,03/01/2004 "MAP=Band 1,90%" FRAMES=FILES \
                SAVE=big6.png PIXEL=1 RANGE=-40,40 ;;
    big24-range) measure "$name" "${run[@]}" LOAD=big.tif MULT=24,03/01/2004 "MAP=Band 1,90%" FRAMES=FILES \
                   SAVE=big24r.png PIXEL=1 RANGE=ALL ;;
    *) echo "no case $name" >&2; exit 2 ;;
  esac
done

printf '\n%-16s %9s %10s %10s\n' "case (median of $runs)" seconds "peak MiB" "MB written"
for name in "${cases[@]}"; do
  [ -n "${seconds[$name]:-}" ] || continue
  case $name in
    year-png) out=year.png ;; year-mp4) out=year.mp4 ;; big24-series) out="series2004*.png" ;;
    big24-png) out=big24.png ;; big6-png) out=big6.png ;; big24-range) out=big24r.png ;;
  esac
  # shellcheck disable=SC2086
  written=$(du -cb $out | tail -1 | cut -f1)
  printf '%-16s %9.3f %10.1f %10.1f\n' "$name" "${seconds[$name]}" "${peak[$name]}" \
    "$(awk -v b="$written" 'BEGIN { print b / 1e6 }')"
done
if [ -n "${seconds[big24-png]:-}" ] && [ -n "${seconds[big24-series]:-}" ]; then
  awk -v a="${seconds[big24-png]}" -v b="${seconds[big24-series]}" \
    'BEGIN { printf "big24-png / big24-series: %.2f\n", a / b }'
fi
