#pragma once
// Opening a raster through GDAL, shared by the raster reader's files: the
// drivers that may read a file and their order, the name GDAL is handed,
// GDAL's messages caught, and the variables of a netCDF or HDF file listed
// (raster_open.cpp). The names of items are in raster_items.h, the values
// in raster_values.h. Only the raster reader includes these.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cpl_error.h>
#include <gdal_priv.h>

namespace tv::raster {

// A read that cannot go on; `missing` when the named file is not there, so
// that it is told as a missing map data file is.
struct Failure {
    std::string text;
    bool missing = false;
};

[[noreturn]] void Fail(std::string text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EqualNoCase(std::string_view a, std::string_view b);

// Registers the drivers read, once per process, in GDAL's own order.
void RegisterDrivers();
// Their names in that order, whether or not this GDAL has them.
const std::vector<std::string>& DriverOrder();
// The registered ones, for GDALOpenEx: ends with nullptr.
const char* const* AllowedDrivers();

// GDAL's messages, gathered instead of printed; the first failure is the one told.
class ErrorCatcher {
public:
    ErrorCatcher();
    ~ErrorCatcher();
    ErrorCatcher(const ErrorCatcher&) = delete;
    ErrorCatcher& operator=(const ErrorCatcher&) = delete;

    const std::string& First() const { return first_; }
    void Clear() { first_.clear(); }
    // ": <first message>", or empty.
    std::string Why() const { return first_.empty() ? std::string() : ": " + first_; }

private:
    static void CPL_STDCALL Handle(CPLErr level, CPLErrorNum number, const char* message);
    std::string first_;
};

struct Subdataset {
    std::string prefix; // "NETCDF:" or "HDF5:"
    std::string file;   // the local file
    std::string rest;   // ":var" or "://var", as given
};

std::optional<Subdataset> SplitSubdataset(std::string_view path);
bool IsVirtual(std::string_view path);
// What GDAL is handed for `path`, or a failure when it is not a local file.
std::string GdalName(const std::string& path, std::string_view displayName);

void CloseDataset(GDALDataset* dataset);
using DatasetPtr = std::unique_ptr<GDALDataset, void (*)(GDALDataset*)>;

// Read-only, through the drivers read; whatever GDAL would like to store
// beside the file (statistics, metadata) is never written.
DatasetPtr Open(const std::string& name, ErrorCatcher& errors);
// The same for a whole file, as the first thing opened: a netCDF file whose
// variables all share one grid and type gives them as bands of one
// dataset, so that ten thousand variables are not ten thousand datasets.
DatasetPtr OpenWholeFile(const std::string& name, ErrorCatcher& errors);

struct Grid {
    int columns = 0;
    int rows = 0;
    bool placed = false;
    double transform[6] = {};
};
Grid GridOf(GDALDataset& dataset);

// Bands whose values a 32-bit real can hold (not complex, of a known type).
bool RealBandType(GDALDataType type);

struct Source {
    DatasetPtr dataset;
    std::string variable; // the variable's name, when the file names one
};

// One entry of a file's list of variables, as GDAL gives it:
// "[12x180x360] tas (32-bit floating-point)".
struct Listed {
    std::string name;                      // as GDAL opens it: NETCDF:"f.nc":tas
    std::vector<unsigned long long> sizes; // the bracketed sizes, outermost first
};

struct Sources {
    std::vector<Source> opened;  // the file itself, or its variables on the first one's grid
    std::size_t bandsBeyond = 0; // bands of variables on that grid not opened (beyond `maxBands`)
};

// The dataset itself when it holds bands; else its variables on the first
// variable's grid, listed once from the file's own list, and opened only
// until they hold `maxBands` real bands: a file of many variables is read in
// time that grows with their number, not with its square.
Sources SourcesOf(DatasetPtr top, std::string_view displayName, ErrorCatcher& errors,
                  const std::string& variable, std::size_t maxBands);

// The same from a list of variables made without GDAL's (raster_netcdf.h).
Sources SourcesOfListed(const std::vector<Listed>& listed, std::string_view displayName,
                        ErrorCatcher& errors, std::size_t maxBands);

// "NETCDF:"f.nc":tas" -> "tas"; "HDF5:"f.h5"://group/t" -> "group/t".
std::string VariableOf(std::string_view subdatasetName);

} // namespace tv::raster
