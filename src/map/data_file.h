#pragma once
// Which reader takes a data file. A file whose first line reads as a map
// data file's header is always read as one, with that reader's messages;
// anything else goes to the raster reader (when built with GDAL), and a file
// neither can read gets one message with both reasons.

#include <memory>
#include <string>
#include <string_view>

#include "map/grid_source.h"
#include "map/map_reader.h"

namespace tv {

struct DataFileRead {
    MapReadResult read;   // as ReadMapData gives it, for either kind of file
    std::string note;     // a successful read that left something out says what
    // A raster too large to hold (MapReadOptions::tiledAboveBytes), kept
    // open to be read a window at a time; read.model is then its shell
    // (ModelShellOf), without a cell.
    std::shared_ptr<GridSource> tiled;
};

// What every load takes: the window's Load, the file argument, the
// remembered map and the batch run.
DataFileRead ReadDataFile(const std::string& path);
// The same with the map data reader's options (raster files take none).
DataFileRead ReadDataFile(const std::string& path, const MapReadOptions& options);

// Whether a first line (without its line end) starts with the four integers
// of a map data file's header.
bool ReadsAsMapDataHeader(std::string_view firstLine);

// Whether ReadDataFile hands `path` to the raster reader before anything
// else: a regular file whose first line is no map data file's header, or a
// variable of one named as NETCDF:"file.nc":var.
bool GoesToRasterReader(const std::string& path);
// The name a read's messages give `path` by: its file name part (a
// variable's file's, NETCDF:"run.nc":tas).
std::string ShownDataName(const std::string& path);
// When `path` is a file the raster reader would take, starts the reader at
// once (see StartRasterReaderEarly): a batch run calls it before anything
// else, with the file it will load.
void PrepareToReadDataFile(const std::string& path);

// Whether raster files (GeoTIFF, netCDF, ...) can be read by this build.
bool RasterFilesSupported();

// The Load dialog's patterns for them, "*.tif *.TIF ...", or empty.
std::string RasterFilePatternList();

} // namespace tv
