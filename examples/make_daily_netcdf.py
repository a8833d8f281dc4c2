#!/usr/bin/env python3
"""Writes a netCDF file of one variable with a band a day, for the animation
examples: make_daily_netcdf.py FILE [DAYS [COLUMNS ROWS]].

The variable `tas` (a made-up surface temperature in degrees C) lies on a
COLUMNS x ROWS grid of longitudes and latitudes (360 x 180 unless given) with
a time dimension of DAYS days (365 unless given) from 1 January 2004, so the
items read as "tas time=2004-01-01", "tas time=2004-01-02", ... A warm band
follows the sun north and south over the year, and a wave runs round the
globe. Written with GDAL's multidimensional API (Debian's python3-gdal);
the same file every time."""
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()


def main():
    if len(sys.argv) not in (2, 3, 5):
        sys.exit(__doc__)
    path = sys.argv[1]
    days = int(sys.argv[2]) if len(sys.argv) > 2 else 365
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (360, 180)

    lon = -180 + (np.arange(columns) + 0.5) * 360.0 / columns
    lat = 90 - (np.arange(rows) + 0.5) * 180.0 / rows
    day = np.arange(days, dtype=np.float64)
    sun = 23.4 * np.sin(2 * np.pi * (day - 80) / 365.25)

    dataset = gdal.GetDriverByName("netCDF").CreateMultiDimensional(path)
    root = dataset.GetRootGroup()
    dims = {
        "time": root.CreateDimension("time", gdal.DIM_TYPE_TEMPORAL, None, days),
        "lat": root.CreateDimension("lat", gdal.DIM_TYPE_HORIZONTAL_Y, None, rows),
        "lon": root.CreateDimension("lon", gdal.DIM_TYPE_HORIZONTAL_X, None, columns),
    }
    double = gdal.ExtendedDataType.Create(gdal.GDT_Float64)
    text = gdal.ExtendedDataType.CreateString()

    def coordinate(name, values, units):
        array = root.CreateMDArray(name, [dims[name]], double)
        array.Write(values)
        array.CreateAttribute("units", [], text).WriteString(units)

    coordinate("time", day, "days since 2004-01-01 00:00:00")
    coordinate("lat", lat, "degrees_north")
    coordinate("lon", lon, "degrees_east")

    # One chunk a day, as daily model output is usually stored: a day's band
    # is read in one piece.
    tas = root.CreateMDArray("tas", [dims["time"], dims["lat"], dims["lon"]],
                             gdal.ExtendedDataType.Create(gdal.GDT_Float32),
                             ["BLOCKSIZE=1,%d,%d" % (rows, columns)])
    tas.CreateAttribute("units", [], text).WriteString("degC")
    la = lat[None, :, None]
    lo = lon[None, None, :]
    d = day[:, None, None]
    values = (30 - 0.6 * np.abs(la - sun[:, None, None])
              + 4 * np.sin(np.radians(lo) * 2 + d * 2 * np.pi / 30)
              * np.cos(np.radians(la)))
    tas.Write(np.ascontiguousarray(values, dtype=np.float32))
    dataset = None


if __name__ == "__main__":
    main()
