// The names the raster path takes apart without GDAL: the program itself
// decides with them whether a file goes to the raster reader at all.

#include "map/raster_reader.h"

namespace tv {
namespace {

// Suffixes of the files the raster reader's formats come in, for the Load dialog.
const char* const kSuffixes[] = {"tif",   "tiff", "nc",  "nc4", "cdf", "h5",   "hdf5",
                                 "he5",   "hdf",  "h4",  "bag", "grb", "grib", "grb2",
                                 "grib2", "asc",  "xyz", "img", "dat", "bil",  "bip",
                                 "bsq",   "flt",  "pnm", "pgm", "ppm", "vrt"};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string RasterFileOf(std::string_view path)
{
    for (std::string_view prefix : {std::string_view("NETCDF:"), std::string_view("HDF5:")}) {
        if (!StartsWith(path, prefix))
            continue;
        std::string_view tail = path.substr(prefix.size());
        if (!tail.empty() && tail.front() == '"') {
            const std::size_t close = tail.find('"', 1);
            return close == std::string_view::npos ? std::string()
                                                   : std::string(tail.substr(1, close - 1));
        }
        return std::string(tail.substr(0, tail.find(':')));
    }
    return std::string(path);
}

bool IsSubdatasetName(std::string_view path)
{
    return (StartsWith(path, "NETCDF:") || StartsWith(path, "HDF5:"))
        && !RasterFileOf(path).empty();
}

bool IsNonLocalName(std::string_view path)
{
    return StartsWith(path, "/vsi") || path.find("://") != std::string_view::npos;
}

std::string RasterFilePatterns()
{
    std::string patterns;
    for (const char* suffix : kSuffixes) {
        std::string upper(suffix);
        for (char& c : upper)
            c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        patterns += (patterns.empty() ? "*." : " *.") + std::string(suffix) + " *." + upper;
    }
    return patterns;
}

} // namespace tv
