#pragma once
// A netCDF file of very many variables listed through the netCDF library
// itself. GDAL's own list of them grows with the square of their number
// (ten thousand take a second before any is read), so from kOwnListingFrom
// variables on, where the file is plain enough that the list made here is
// the one GDAL would make, it is made here. Part of the raster reader (see
// raster_open.h).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "map/raster_open.h"

namespace tv::raster {

// Below this many variables of two or more dimensions GDAL lists them in
// a few milliseconds.
inline constexpr std::size_t kOwnListingFrom = 1000;

// The variables of netCDF file `gdalName` (the name GDAL is handed, so that
// each entry opens as GDAL's own would), in GDAL's order, with GDAL's names
// and sizes; nullopt where GDAL is to open and list the file itself: not a
// netCDF file, fewer variables, all of them on one grid (GDAL reads those as
// bands of one dataset), groups, variables naming others (coordinates,
// bounds), names GDAL would quote or text variables.
std::optional<std::vector<Listed>> OwnNetcdfListing(const std::string& gdalName);

} // namespace tv::raster
