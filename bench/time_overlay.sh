#!/usr/bin/env bash
# What an overlay and a graticule add to a batch run:
#
#   bash bench/time_overlay.sh [SIDE [VERTICES [RUNS]]]   (default 2000 100000, 21 runs)
#
# A SIDE x SIDE float32 GeoTIFF in UTM zone 33N (1 km cells) is drawn to a
# BMP at PIXEL=1, alone, with a coastline-like line of VERTICES vertices in
# EPSG:4326 (GeoJSON; FlatGeobuf beside it) reprojected onto it, with the
# same line already in the raster's CRS, and with a 1-degree graticule. The
# files are made once with python3-gdal. Medians of interleaved rounds
# (bench_lib.sh's measure_rounds), wall seconds and peak MiB.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$here/build}"
side="${1:-2000}" vertices="${2:-100000}" runs="${3:-21}"

source "$here/bench/bench_lib.sh"
need_tools "$build" tessaview tessaview-raster-reader
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" - "$side" "$vertices" <<'PY'
import math
import sys

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
side, vertices = int(sys.argv[1]), int(sys.argv[2])
utm = osr.SpatialReference()
utm.ImportFromEPSG(32633)
ds = gdal.GetDriverByName("GTiff").Create("grid.tif", side, side, 1, gdal.GDT_Float32)
ds.SetGeoTransform([500000.0 - side * 500.0, 1000.0, 0.0, 5500000.0 + side * 500.0, 0.0, -1000.0])
ds.SetProjection(utm.ExportToWkt())
y, x = np.mgrid[0:side, 0:side].astype("f4")
ds.GetRasterBand(1).WriteArray(500 + 400 * np.sin(x / 97) * np.cos(y / 131))
ds = None
wgs84 = osr.SpatialReference()
wgs84.ImportFromEPSG(4326)
wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
utm.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
to_utm = osr.CoordinateTransformation(wgs84, utm)
# A ragged coast winding over the grid, in pieces of 1000 vertices.
line, lines_utm = [], []
for i in range(vertices):
    t = i / vertices
    lon = 15.0 + 6.0 * math.sin(2 * math.pi * 3 * t) + 0.05 * math.sin(i * 0.7)
    lat = 49.6 + 7.5 * t + 0.3 * math.sin(2 * math.pi * 40 * t)
    line.append((lon, lat))
for name, crs, convert in (("coast.geojson", wgs84, False), ("coast.fgb", wgs84, False),
                           ("coast_utm.fgb", utm, True)):
    driver = ogr.GetDriverByName("GeoJSON" if name.endswith(".geojson") else "FlatGeobuf")
    out = driver.CreateDataSource(name)
    layer = out.CreateLayer("coast", crs, ogr.wkbLineString)
    for start in range(0, vertices, 1000):
        g = ogr.Geometry(ogr.wkbLineString)
        for lon, lat in line[start:start + 1001]:
            if convert:
                lon, lat, _ = to_utm.TransformPoint(lon, lat)
            g.AddPoint_2D(lon, lat)
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(g)
        layer.CreateFeature(f)
    out = None
PY

declare -A seconds peak
tessaview=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/tessaview")
keywords=(LOAD=grid.tif "MAP=Band 1,90%" SAVE=out.bmp COLOR=Spectrum INVERT=NO PIXEL=1
          RANGE=0,1000 FACT=1 UNIT=m)
cmd_alone=("${tessaview[@]}" "${keywords[@]}")
cmd_geojson=("${tessaview[@]}" "${keywords[@]}" OVERLAY=coast.geojson)
cmd_fgb=("${tessaview[@]}" "${keywords[@]}" OVERLAY=coast.fgb)
cmd_fgb_utm=("${tessaview[@]}" "${keywords[@]}" OVERLAY=coast_utm.fgb)
cmd_graticule=("${tessaview[@]}" "${keywords[@]}" GRATICULE=1)
for name in alone geojson fgb fgb_utm graticule; do
  command="cmd_$name[@]"
  "${!command}" >/dev/null 2>&1 || { echo "the run '$name' failed" >&2; exit 1; }
done
measure_rounds alone geojson fgb fgb_utm graticule

printf '%s x %s grid, PIXEL=1, BMP; a line of %s vertices; median of %s rounds\n' \
  "$side" "$side" "$vertices" "$runs"
printf '%-34s %8s %8s %8s\n' run seconds added MiB
for name in alone geojson fgb fgb_utm graticule; do
  case $name in
    alone) what="no overlay" ;;
    geojson) what="GeoJSON in EPSG:4326" ;;
    fgb) what="FlatGeobuf in EPSG:4326" ;;
    fgb_utm) what="FlatGeobuf in the raster's CRS" ;;
    graticule) what="GRATICULE=1" ;;
  esac
  awk -v w="$what" -v s="${seconds[$name]}" -v a="${seconds[alone]}" -v m="${peak[$name]}" \
    'BEGIN { printf "%-34s %8.3f %+8.3f %8.0f\n", w, s, s - a, m }'
done
