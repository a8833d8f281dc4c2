#!/usr/bin/env python3
"""Writes the files README's "On the map" draws, into FOLDER (default .):

  bay.tif          a made-up survey of a bay, 160 x 120 cells of 500 m in UTM zone 33N
                   (EPSG:32633), one band "Depth" in metres, the land without data;
  coast.geojson    its coastline and an island's shore in latitude and longitude
                   (EPSG:4326), and four survey stations as points;
  survey.gpkg      the survey's outline in the raster's own CRS.

Needs python3-gdal. Deterministic: the same files every time.

  python3 examples/make_coast.py [FOLDER]
"""

import math
import os
import sys

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

COLUMNS, ROWS, CELL = 160, 120, 500.0
WEST, NORTH = 440000.0, 5830000.0
ISLAND = (14.80, 52.27)


def coast_latitude(lon):
    """The coast runs west to east; the land lies north of it."""
    return 52.47 + 0.05 * math.sin(lon * 21.0) + 0.02 * math.sin(lon * 57.0 + 1.0)


def island_radius(angle):
    return 0.035 + 0.01 * math.sin(3.0 * angle) + 0.004 * math.cos(7.0 * angle)


def island_shore(steps=120):
    shore = []
    for k in range(steps):
        a = 2.0 * math.pi * k / steps
        r = island_radius(a)
        shore.append((ISLAND[0] + r * math.cos(a) / math.cos(math.radians(ISLAND[1])),
                      ISLAND[1] + r * math.sin(a)))
    return shore


def crs(epsg):
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return s


def write_raster(path, utm, wgs84):
    to_degrees = osr.CoordinateTransformation(utm, wgs84)
    centres = [(WEST + (c + 0.5) * CELL, NORTH - (r + 0.5) * CELL)
               for r in range(ROWS) for c in range(COLUMNS)]
    degrees = to_degrees.TransformPoints(centres)
    depth = np.empty(ROWS * COLUMNS, dtype=np.float32)
    for i, (lon, lat, _) in enumerate(degrees):
        below = coast_latitude(lon) - lat
        dx = (lon - ISLAND[0]) * math.cos(math.radians(ISLAND[1]))
        dy = lat - ISLAND[1]
        off_island = math.hypot(dx, dy) - island_radius(math.atan2(dy, dx))
        if below <= 0.0 or off_island <= 0.0:
            depth[i] = -9999.0
            continue
        d = 120.0 * (1.0 - math.exp(-below * 14.0)) * (1.0 - math.exp(-off_island * 60.0))
        depth[i] = round(d + 6.0 * math.sin(lon * 40.0) * math.sin(lat * 55.0), 2)
    ds = gdal.GetDriverByName("GTiff").Create(path, COLUMNS, ROWS, 1, gdal.GDT_Float32,
                                              ["COMPRESS=DEFLATE"])
    ds.SetGeoTransform([WEST, CELL, 0.0, NORTH, 0.0, -CELL])
    ds.SetProjection(utm.ExportToWkt())
    band = ds.GetRasterBand(1)
    band.SetDescription("Depth")
    band.SetNoDataValue(-9999.0)
    band.WriteArray(depth.reshape(ROWS, COLUMNS))
    ds = None


def add(layer, wkt):
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    layer.CreateFeature(feature)


def pairs(points):
    return ",".join("%.6f %.6f" % p for p in points)


def write_coast(path, wgs84):
    if os.path.exists(path):
        os.remove(path)
    out = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
    layer = out.CreateLayer("coast", wgs84, ogr.wkbUnknown)
    coast = [(lon, coast_latitude(lon))
             for lon in (13.9 + 0.004 * k for k in range(401))]
    add(layer, "LINESTRING (%s)" % pairs(coast))
    shore = island_shore()
    add(layer, "POLYGON ((%s))" % pairs(shore + shore[:1]))
    for station in [(14.35, 52.30), (14.60, 52.20), (15.00, 52.32), (15.10, 52.18)]:
        add(layer, "POINT (%.6f %.6f)" % station)
    out = None


def write_survey(path, utm):
    if os.path.exists(path):
        os.remove(path)
    out = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = out.CreateLayer("survey", utm, ogr.wkbPolygon)
    add(layer, "POLYGON ((452000 5776000,508000 5781000,505000 5799000,449000 5794000,"
               "452000 5776000))")
    out = None


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    utm, wgs84 = crs(32633), crs(4326)
    write_raster(os.path.join(folder, "bay.tif"), utm, wgs84)
    write_coast(os.path.join(folder, "coast.geojson"), wgs84)
    write_survey(os.path.join(folder, "survey.gpkg"), utm)


if __name__ == "__main__":
    main()
