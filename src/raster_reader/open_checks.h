#pragma once
// The checks made before GDAL opens a file in the reader program: a VRT's
// sources (vrt_sources.h) and an HDF5 or netCDF-4 file's links to other
// files (hdf5_links.h).

#include <string>
#include <string_view>

namespace tv {

// Empty when GDAL may open `path`; else the message refusing it.
std::string OpenRefusal(const std::string& path, std::string_view displayName);

} // namespace tv
