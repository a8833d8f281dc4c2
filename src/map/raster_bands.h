#pragma once
// A raster file opened and its bands listed as a read takes them: in the
// file's order, at most `maxBands`, those a 32-bit real cannot hold left out
// and said. Shared by the whole read (raster_reader.cpp) and the reader's
// session (raster_reader/session.cpp). Part of the raster reader.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "map/raster_open.h"
#include "map/raster_reader.h"
#include "map/raster_values.h"

namespace tv::raster {

struct OpenedRaster {
    std::string driver; // GDAL's short name of the first source's driver
    Sources sources;
    std::vector<BandRef> bands;       // the bands read, in order
    std::vector<std::string> leftOut; // "name holds CInt16 values", one a band not read
    std::size_t total = 0;            // real bands there are, read or not
    Grid grid;
};

// False with `notRaster` filled (status NotRaster, GDAL's reason) when GDAL
// cannot open `path` as a raster; fails (raster_open.h) when it opens but
// holds no band that can be read. Drivers must be registered.
bool OpenRaster(const std::string& path, std::string_view displayName, int maxBands,
                ErrorCatcher& errors, OpenedRaster& opened, RasterReadResult& notRaster);

// The notes of a read that left bands out, one line each, else empty.
std::string LeftOutNote(const OpenedRaster& opened, const std::vector<std::string>& names,
                        const std::vector<std::string>& leftOut, std::string_view displayName);

// The items' names of `bands`, made unique.
std::vector<std::string> ItemNames(const std::vector<BandRef>& bands);

// Fills the DataSource of the bands (their no-data values and categories).
void FillSourceOf(DataSource& source, const OpenedRaster& opened,
                  const std::vector<BandRef>& bands);

} // namespace tv::raster
