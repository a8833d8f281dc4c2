#pragma once
// Reading a raster file (GeoTIFF, netCDF, HDF5, GRIB, ESRI ASCII grid, ...)
// into a MapModel through GDAL. Plain C++: no window, no menus. ReadRasterFile
// is built only with TESSAVIEW_GDAL, into the raster reader program alone
// (the program itself runs that, map/raster_process.h); the names below
// are the program's own.
//
// Each band is a value position and a map item; pixel (x, y) is cell
// (x + 1, y + 1), so row 1 is the raster's top row. A pixel equal to its
// band's no-data value, NaN or infinite holds no data, and each range is the
// exact minimum and maximum of the valid values as 32-bit floats. CellCount
// is the number of cells with data; a raster has no cell lines, so
// CellRows and CellColumns hold only their unused slot 0.

#include <string>
#include <string_view>
#include <vector>

#include "map/map_model.h"

namespace tv {

// Longest map item name taken from a raster: the names a map data file
// gives after the blanks that separate them from their number.
inline constexpr int kMaxRasterNameLength = 31;

enum class RasterReadStatus {
    Ok,         // model filled
    NotRaster,  // GDAL cannot open it as a raster of the formats read: `error` says why
    Bad,        // GDAL opened it but it cannot be shown: `error` names the file
};

struct RasterReadResult {
    RasterReadStatus status = RasterReadStatus::NotRaster;
    MapModel model;      // filled only when status is Ok
    std::string error;   // NotRaster: GDAL's reason alone; Bad: the whole message
    std::string note;    // Ok: what was left out (bands beyond the 100 items, bands a 32-bit
                         // real cannot hold), one line each, else empty
};

// Reads a local raster file, or a netCDF or HDF5 variable of one named as
// NETCDF:"file.nc":var or HDF5:"file.h5"://var. Network addresses and
// GDAL's virtual file systems are refused. `displayName` starts messages.
// At most `maxBands` bands become items: the Map menu's 100 unless more are asked for.
RasterReadResult ReadRasterFile(const std::string& path, std::string_view displayName,
                                int maxBands = kMaxMapItems);

// The local file `path` reads: the file of NETCDF:"file.nc":var, else `path`.
std::string RasterFileOf(std::string_view path);

// Whether `path` names a variable inside a local file, NETCDF:"file.nc":var
// or HDF5:"file.h5"://var, rather than a file of its own.
bool IsSubdatasetName(std::string_view path);

// Whether `path` is a network address or names one of GDAL's virtual file
// systems (/vsicurl/, /vsizip/, ...): never read, and said so.
bool IsNonLocalName(std::string_view path);

// The GDAL drivers a raster may be read with, in the order they are tried:
// GDAL's own, so that where two could read a file the one gdalinfo names wins.
std::vector<std::string> RasterDriverOrder();

// The suffixes of the formats read, for a file dialog's filter: "*.tif *.tiff ...".
std::string RasterFilePatterns();

} // namespace tv
