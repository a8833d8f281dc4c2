// raster_read_in_process FILE / raster_read_via_reader FILE: reads the raster
// FILE once and exits, the first with GDAL linked in as the program once was,
// the second through the raster reader program as the program reads rasters
// now. time_raster.sh times both whole: the difference is what the reader's
// sandbox costs a batch run (its start, its limits, the result's copy).

#include <cstdio>
#include <string>

#ifdef TV_IN_PROCESS
#include "map/raster_reader.h"
#else
#include "map/data_file.h"
#endif

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
#ifdef TV_IN_PROCESS
    const tv::RasterReadResult read = tv::ReadRasterFile(argv[1], argv[1]);
    const bool ok = read.status == tv::RasterReadStatus::Ok;
    const std::string& error = read.error;
    const std::size_t values = read.model.Values.size();
#else
    const tv::DataFileRead read = tv::ReadDataFile(argv[1]);
    const bool ok = read.read.status == tv::MapReadStatus::Ok;
    const std::string& error = read.read.error;
    const std::size_t values = read.read.model.Values.size();
#endif
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%zu values\n", values);
    return 0;
}
