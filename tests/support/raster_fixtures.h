#pragma once
// Raster files made at test time with GDAL's own API, and the map data file
// holding the same float32 values. A grid is row-major, row 0 at the top;
// NaN marks a hole, written as the no-data value.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>

namespace tv {

struct RasterGrid {
    int columns = 0;
    int rows = 0;
    std::vector<std::vector<float>> bands;   // each columns * rows, row-major
    std::vector<std::string> names;          // band descriptions, may be empty
};

inline constexpr double kFixtureNoData = -9999.0;

inline void CloseGdal(GDALDataset* dataset)
{
    if (dataset != nullptr)
        GDALClose(GDALDataset::ToHandle(dataset));
}
using FixtureDataset = std::unique_ptr<GDALDataset, void (*)(GDALDataset*)>;

// An in-memory dataset of the grid, north up, holes as the no-data value.
inline FixtureDataset MemoryRaster(const RasterGrid& grid, GDALDataType type = GDT_Float32)
{
    GDALAllRegister();
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    FixtureDataset ds(memory->Create("", grid.columns, grid.rows, int(grid.bands.size()), type, nullptr),
                      &CloseGdal);
    double transform[6] = {10.0, 0.5, 0.0, 50.0, 0.0, -0.5};
    ds->SetGeoTransform(transform);
    for (std::size_t b = 0; b < grid.bands.size(); ++b) {
        GDALRasterBand* band = ds->GetRasterBand(int(b) + 1);
        band->SetNoDataValue(kFixtureNoData);
        if (b < grid.names.size() && !grid.names[b].empty())
            band->SetDescription(grid.names[b].c_str());
        std::vector<float> values = grid.bands[b];
        for (float& v : values)
            if (std::isnan(v))
                v = float(kFixtureNoData);
        if (band->RasterIO(GF_Write, 0, 0, grid.columns, grid.rows, values.data(), grid.columns, grid.rows,
                           GDT_Float32, 0, 0, nullptr) != CE_None)
            return FixtureDataset(nullptr, &CloseGdal);
    }
    return ds;
}

// The grid copied into a file by `driver` ("GTiff", "netCDF", "AAIGrid", ...).
inline bool WriteRaster(const std::string& path, const std::string& driver, const RasterGrid& grid,
                        GDALDataType type = GDT_Float32, const char* const* options = nullptr)
{
    FixtureDataset source = MemoryRaster(grid, type);
    if (!source)
        return false;
    GDALDriver* writer = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    if (writer == nullptr)
        return false;
    GDALDataset* copy =
        writer->CreateCopy(path.c_str(), source.get(), FALSE, const_cast<char**>(options), nullptr, nullptr);
    CloseGdal(copy);
    return copy != nullptr;
}

// The same values as a map data file: one item per band, holes left out.
inline void WriteMapDataFile(const std::string& path, const RasterGrid& grid)
{
    const int B = int(grid.bands.size());
    std::vector<float> lo(std::size_t(B), INFINITY), hi(std::size_t(B), -INFINITY);
    std::string cells;
    int count = 0;
    char number[32];
    for (int y = 0; y < grid.rows; ++y)
        for (int x = 0; x < grid.columns; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(grid.columns) + std::size_t(x);
            bool any = false;
            for (int b = 0; b < B; ++b)
                any = any || !std::isnan(grid.bands[std::size_t(b)][i]);
            if (!any)
                continue;
            ++count;
            cells += std::to_string(x + 1) + " " + std::to_string(y + 1);
            for (int b = 0; b < B; ++b) {
                const float v = grid.bands[std::size_t(b)][i];
                std::snprintf(number, sizeof number, " %.9g", double(v));
                cells += number;
                lo[std::size_t(b)] = std::min(lo[std::size_t(b)], v);
                hi[std::size_t(b)] = std::max(hi[std::size_t(b)], v);
            }
            cells += "\n";
        }
    std::string text = std::to_string(count) + " " + std::to_string(B) + " " + std::to_string(grid.columns) +
                       " " + std::to_string(grid.rows) + "\n";
    for (int b = 0; b < B; ++b)
        text += std::to_string(b + 1) + " " +
                (std::size_t(b) < grid.names.size() ? grid.names[std::size_t(b)] : "Band " + std::to_string(b + 1)) +
                "\n";
    for (const std::vector<float>* ends : {&lo, &hi}) {
        for (int b = 0; b < B; ++b) {
            std::snprintf(number, sizeof number, "%s%.9g", b ? " " : "", double((*ends)[std::size_t(b)]));
            text += number;
        }
        text += "\n";
    }
    std::ofstream(path, std::ios::binary) << text << cells;
}

// A netCDF file through GDAL's multidimensional API: each variable on
// dimensions (time?, lat, lon) with latitudes running north to south, so
// GDAL's rows are the file's rows. Times are "days since 2004-01-01" unless said;
// variables with the same `grid` share their x and y.
struct NetcdfVariable {
    std::string name;
    int columns = 0;
    int rows = 0;
    std::vector<double> days;                // empty: a 2-D variable
    std::vector<std::vector<float>> steps;   // one grid per day (or one)
    std::string grid;                        // suffix of its dimension names
    bool oneDimensional = false;             // a plain series on x alone
    std::string timeUnits = "days since 2004-01-01"; // of the file's one time dimension
};

inline bool WriteNetcdf(const std::string& path, const std::vector<NetcdfVariable>& variables)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    if (driver == nullptr)
        return false;
    FixtureDataset ds(driver->CreateMultiDimensional(path.c_str(), nullptr, nullptr), &CloseGdal);
    if (!ds)
        return false;
    std::shared_ptr<GDALGroup> root = ds->GetRootGroup();
    const GDALExtendedDataType float64 = GDALExtendedDataType::Create(GDT_Float64);
    std::map<std::string, std::shared_ptr<GDALDimension>> made;
    // A dimension with its coordinate variable, made once.
    const auto dimension = [&](const std::string& name, const std::vector<double>& values,
                               const char* units) {
        if (auto found = made.find(name); found != made.end())
            return found->second;
        auto dim = root->CreateDimension(name, "", "", GUInt64(values.size()));
        auto var = root->CreateMDArray(name, {dim}, float64);
        if (units != nullptr)
            var->CreateAttribute("units", {}, GDALExtendedDataType::CreateString())->Write(units);
        const GUInt64 start[1] = {0};
        const std::size_t count[1] = {values.size()};
        var->Write(start, count, nullptr, nullptr, float64, values.data());
        made[name] = dim;
        return dim;
    };
    for (const NetcdfVariable& v : variables) {
        std::vector<double> xs(std::size_t(v.columns)), ys(std::size_t(v.rows));
        for (int i = 0; i < v.columns; ++i)
            xs[std::size_t(i)] = 10.25 + 0.5 * i;
        for (int i = 0; i < v.rows; ++i)
            ys[std::size_t(i)] = 49.75 - 0.5 * i;
        std::vector<std::shared_ptr<GDALDimension>> dims;
        if (v.oneDimensional) {
            dims = {dimension("lon" + v.grid, xs, "degrees_east")};
        } else {
            dims = {dimension("lat" + v.grid, ys, "degrees_north"), dimension("lon" + v.grid, xs, "degrees_east")};
            if (!v.days.empty())
                dims.insert(dims.begin(), dimension("time", v.days, v.timeUnits.c_str()));
        }
        auto array = root->CreateMDArray(v.name, dims, GDALExtendedDataType::Create(GDT_Float32));
        if (!array)
            return false;
        array->SetNoDataValue(kFixtureNoData);
        std::vector<float> all;
        for (const std::vector<float>& step : v.steps)
            for (float value : step)
                all.push_back(std::isnan(value) ? float(kFixtureNoData) : value);
        const GUInt64 start[3] = {0, 0, 0};
        std::size_t counts[3] = {};
        for (std::size_t d = 0; d < dims.size(); ++d)
            counts[d] = std::size_t(dims[d]->GetSize());
        if (!array->Write(start, counts, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float32), all.data()))
            return false;
    }
    return true;
}

// A raster as GDAL's own whole-band reads give it, through its C API with
// every driver: per band, each pixel as the program should hold it (the raw
// value times scale plus offset, as a float), or NaN where GDAL's mask for
// the band marks the pixel invalid, where it is the band's no-data value or
// is not finite. GDAL reads a signed byte as its bit pattern: it is turned
// signed here. The bands of several paths (variables of one file) follow
// each other.
struct GdalReading {
    bool opened = false;
    std::string driver; // of the first path
    int columns = 0;
    int rows = 0;
    std::vector<std::vector<float>> bands;
    std::vector<std::string> descriptions;
};

inline GdalReading ReadAsGdal(const std::vector<std::string>& paths)
{
    GDALAllRegister();
    GdalReading reading;
    for (const std::string& path : paths) {
        GDALDatasetH ds =
            GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        if (ds == nullptr)
            return {};
        if (reading.driver.empty())
            reading.driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
        reading.columns = GDALGetRasterXSize(ds);
        reading.rows = GDALGetRasterYSize(ds);
        const std::size_t pixels = std::size_t(reading.columns) * std::size_t(reading.rows);
        for (int b = 1; b <= GDALGetRasterCount(ds); ++b) {
            GDALRasterBandH band = GDALGetRasterBand(ds, b);
            std::vector<double> raw(pixels);
            std::vector<GByte> mask(pixels);
            if (GDALRasterIO(band, GF_Read, 0, 0, reading.columns, reading.rows, raw.data(),
                             reading.columns, reading.rows, GDT_Float64, 0, 0)
                    != CE_None
                || GDALRasterIO(GDALGetMaskBand(band), GF_Read, 0, 0, reading.columns, reading.rows,
                                mask.data(), reading.columns, reading.rows, GDT_Byte, 0, 0)
                       != CE_None) {
                GDALClose(ds);
                return {};
            }
            int hasNoData = 0, hasScale = 0, hasOffset = 0;
            const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
            const double scale = GDALGetRasterScale(band, &hasScale);
            const double offset = GDALGetRasterOffset(band, &hasOffset);
            const char* pixelType = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
            const bool signedByte = GDALGetRasterDataType(band) == GDT_Byte && pixelType != nullptr
                                 && std::string(pixelType) == "SIGNEDBYTE";
            std::vector<float> values(pixels);
            for (std::size_t i = 0; i < pixels; ++i) {
                double v = signedByte && raw[i] >= 128 ? raw[i] - 256 : raw[i];
                const bool hole = mask[i] == 0 || !std::isfinite(v) || (hasNoData && v == noData);
                v = v * (hasScale ? scale : 1.0) + (hasOffset ? offset : 0.0);
                values[i] = hole ? NAN : float(v);
            }
            reading.bands.push_back(std::move(values));
            reading.descriptions.emplace_back(GDALGetDescription(band));
        }
        GDALClose(ds);
    }
    reading.opened = true;
    return reading;
}

} // namespace tv
