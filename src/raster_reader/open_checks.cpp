/*
 * Runs the VRT check, then the HDF5 check, and returns the first refusal text.
 */
#include "raster_reader/open_checks.h"

#include "map/raster_reader.h"
#include "raster_reader/hdf5_links.h"
#include "raster_reader/vrt_sources.h"

namespace tv {

std::string OpenRefusal(const std::string& path, std::string_view displayName)
{
    // A variable's name (NETCDF:"f.nc":tas) names no VRT.
    std::string refusal =
        IsSubdatasetName(path) ? std::string() : VrtSourceRefusal(path, displayName);
    // A VRT already refused is not opened by the HDF5 library.
    if (refusal.empty())
        refusal = Hdf5LinkRefusal(path, displayName);
    return refusal;
}

} // namespace tv
