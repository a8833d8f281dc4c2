#include "map/raster_reader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "map/map_reader.h"
#include "map/picture_size.h"

namespace tv {
namespace {

// The drivers a file may be opened with; nothing else GDAL knows is tried.
// COG files are GeoTIFFs and open through GTiff; HDF5Image and HDF4Image
// read the variables of HDF files.
const char* const kDriverNames[] = {"GTiff", "COG",  "netCDF", "HDF5",  "HDF5Image", "HDF4",
                                    "HDF4Image", "GRIB", "AAIGrid", "XYZ", "ENVI", "EHdr", "VRT"};

// Suffixes of the files those drivers read, for the Load dialog.
const char* const kSuffixes[] = {"tif", "tiff", "nc", "nc4", "cdf", "h5", "hdf5", "he5", "hdf", "h4",
                                 "grb", "grib", "grb2", "grib2", "asc", "xyz", "img", "dat", "bil",
                                 "bip", "bsq", "flt", "vrt"};

struct Failure {
    std::string text;
    bool missing = false;   // the named file is not there: as a missing map data file
};

[[noreturn]] void Fail(std::string text) { throw Failure{std::move(text)}; }

void SetDefaultOption(const char* key, const char* value)
{
    if (CPLGetConfigOption(key, nullptr) == nullptr)
        CPLSetConfigOption(key, value);
}

void RegisterOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the drivers read are registered, so that a VRT's sources
        // cannot reach any other (network services, memory by address).
        // Each is looked up, as a GDAL built without one lacks its function.
        int registered = 0;
        for (const char* name : kDriverNames) {
            const std::string function = std::string("GDALRegister_") + name;
            if (auto* call = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, function.c_str()))) {
                call();
                ++registered;
            }
        }
        if (registered == 0)
            GDALAllRegister();
        // Reading never writes: no .aux.xml beside the file for statistics.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // VRT pixel functions in Python would run code from the file.
        CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
        // Blocks are read once, in order: a small cache keeps the peak down.
        SetDefaultOption("GDAL_CACHEMAX", "16");
    });
}

const std::vector<const char*>& AllowedDrivers()
{
    static const std::vector<const char*> drivers = [] {
        std::vector<const char*> present;
        for (const char* name : kDriverNames)
            if (GetGDALDriverManager()->GetDriverByName(name) != nullptr)
                present.push_back(name);
        present.push_back(nullptr);
        return present;
    }();
    return drivers;
}

// GDAL's messages, gathered instead of printed; the first failure is the one told.
class ErrorCatcher {
public:
    ErrorCatcher() { CPLPushErrorHandlerEx(&ErrorCatcher::Handle, this); }
    ~ErrorCatcher() { CPLPopErrorHandler(); }
    ErrorCatcher(const ErrorCatcher&) = delete;
    ErrorCatcher& operator=(const ErrorCatcher&) = delete;

    const std::string& First() const { return first_; }
    CPLErrorNum FirstNumber() const { return number_; }
    void Clear() { first_.clear(); number_ = CPLE_None; }

private:
    static void CPL_STDCALL Handle(CPLErr level, CPLErrorNum number, const char* message)
    {
        auto* self = static_cast<ErrorCatcher*>(CPLGetErrorHandlerUserData());
        if (self != nullptr && level >= CE_Failure && self->first_.empty() && message != nullptr) {
            self->first_ = message;
            self->number_ = number;
        }
    }
    std::string first_;
    CPLErrorNum number_ = CPLE_None;
};

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ContainsNoCase(a, b);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A local path GDAL cannot take for anything else: a relative name gets
// "./" in front, so "http:..." or "NETCDF:..." stays a file name.
std::string LocalName(const std::string& path)
{
    return path.empty() || path.front() == '/' ? path : "./" + path;
}

bool IsVirtual(std::string_view path)
{
    return StartsWith(path, "/vsi") || path.find("://") != std::string_view::npos;
}

struct Subdataset {
    std::string prefix;   // "NETCDF:" or "HDF5:"
    std::string file;     // the local file
    std::string rest;     // ":var" or "://var", as given
};

std::optional<Subdataset> SplitSubdataset(std::string_view path)
{
    for (std::string_view prefix : {std::string_view("NETCDF:"), std::string_view("HDF5:")}) {
        if (!StartsWith(path, prefix))
            continue;
        std::string_view tail = path.substr(prefix.size());
        Subdataset s{std::string(prefix), {}, {}};
        if (!tail.empty() && tail.front() == '"') {
            const std::size_t close = tail.find('"', 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            s.file = std::string(tail.substr(1, close - 1));
            s.rest = std::string(tail.substr(close + 1));
        } else {
            const std::size_t colon = tail.find(':');
            s.file = std::string(tail.substr(0, colon));
            s.rest = colon == std::string_view::npos ? std::string() : std::string(tail.substr(colon));
        }
        if (s.file.empty())
            return std::nullopt;
        return s;
    }
    return std::nullopt;
}

// What GDAL is handed for `path`, or a failure when it is not a local file.
std::string GdalName(const std::string& path, std::string_view displayName)
{
    if (const std::optional<Subdataset> s = SplitSubdataset(path)) {
        if (IsVirtual(s->file))
            Fail(std::string(displayName) + ": " + s->file + " is not a local file");
        if (!IsRegularFile(s->file))
            throw Failure{"", true};
        return s->prefix + "\"" + LocalName(s->file) + "\"" + s->rest;
    }
    if (IsVirtual(path))
        Fail(std::string(displayName) + ": only local files are read, no network address or "
                                        "GDAL virtual file system");
    return LocalName(path);
}

// A VRT names the files it takes its pixels from; each must be local too,
// and it must not run code or read memory by address.
void RefuseForeignVrt(const std::string& path, std::string_view displayName)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::string text;
    char buffer[65536];
    std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    // Only a file that starts as a VRT is read on, and only as far as a VRT goes.
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    const bool vrt = start != std::string::npos &&
                     ContainsNoCase(std::string_view(text).substr(start, 11), "<VRTDataset");
    while (vrt && got > 0 && text.size() < (std::size_t{16} << 20)) {
        got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
    }
    std::fclose(file);
    if (!vrt)
        return;
    for (std::string_view word : {"/vsi", "://", "MEM:::", "PixelFunctionCode", "PythonCode"})
        if (ContainsNoCase(text, word))
            Fail(std::string(displayName) + ": the VRT refers to something other than local files (" +
                 std::string(word) + ")");
}

std::string Trimmed(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return TrimName(text);
}

// The first `n` bytes of `text`, never ending inside a UTF-8 character.
std::string CutName(const std::string& text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    std::size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return TrimName(std::string_view(text).substr(0, end));
}

// ---- Dimension values of netCDF bands ----------------------------------------

// "days since 2004-01-01 00:00:00" and a value -> "2004-03-01" in the
// proleptic Gregorian calendar; nullopt for a calendar or unit not taken.
std::optional<std::string> DateOf(std::string_view units, std::string_view calendar, double value)
{
    if (!calendar.empty() && calendar != "standard" && calendar != "gregorian" &&
        calendar != "proleptic_gregorian")
        return std::nullopt;
    const std::size_t since = units.find(" since ");
    if (since == std::string_view::npos || !std::isfinite(value))
        return std::nullopt;
    const std::string unit(units.substr(0, since));
    double unitSeconds;
    if (unit == "days" || unit == "day" || unit == "d")
        unitSeconds = 86400;
    else if (unit == "hours" || unit == "hour" || unit == "hr" || unit == "h")
        unitSeconds = 3600;
    else if (unit == "minutes" || unit == "minute" || unit == "min")
        unitSeconds = 60;
    else if (unit == "seconds" || unit == "second" || unit == "sec" || unit == "s")
        unitSeconds = 1;
    else
        return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    const std::string origin(units.substr(since + 7));
    const int got = std::sscanf(origin.c_str(), "%d-%d-%d%*[ T]%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
    if (got < 3 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // The origin's clock as a clock reads, so seconds like 1e300 never reach the sum below.
    if (h < 0 || h > 24 || mi < 0 || mi > 59 || !(s >= 0 && s < 61))
        return std::nullopt;
    const double offset = value * unitSeconds;
    if (!(std::fabs(offset) < 1e14))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day start{year{y}, month{unsigned(mo)}, std::chrono::day{unsigned(d)}};
    if (!start.ok())
        return std::nullopt;
    const sys_seconds t = sys_days(start) + hours{h} + minutes{mi} + std::chrono::seconds{std::llround(s)} +
                          std::chrono::seconds{std::llround(offset)};
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const auto clock = duration_cast<std::chrono::seconds>(t - day).count();
    char text[48];
    if (clock == 0)
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()));
    else
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), int(clock / 3600), int(clock / 60 % 60));
    return std::string(text);
}

// The value of dimension `name` of a band, as "2004-03-01" when its units
// are a time since an origin, else as GDAL gives it.
std::string DimensionValue(GDALDataset& dataset, const std::string& name, const char* value)
{
    const char* units = dataset.GetMetadataItem((name + "#units").c_str());
    const char* calendar = dataset.GetMetadataItem((name + "#calendar").c_str());
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    if (units != nullptr && end != value && *end == '\0')
        if (std::optional<std::string> date = DateOf(units, calendar ? calendar : "", number))
            return *date;
    return value;
}

// ---- The datasets and bands read ---------------------------------------------

using DatasetPtr = std::unique_ptr<GDALDataset, void (*)(GDALDataset*)>;

void CloseDataset(GDALDataset* dataset)
{
    if (dataset != nullptr)
        GDALClose(GDALDataset::ToHandle(dataset));
}

DatasetPtr Open(const std::string& name, ErrorCatcher& errors)
{
    errors.Clear();
    GDALDataset* dataset = GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                             AllowedDrivers().data(), nullptr, nullptr);
    return DatasetPtr(dataset, &CloseDataset);
}

struct Source {
    DatasetPtr dataset;
    std::string variable;   // the variable's name, when the file names one
};

struct Grid {
    int columns = 0;
    int rows = 0;
    bool placed = false;
    double transform[6] = {};
};

Grid GridOf(GDALDataset& dataset)
{
    Grid grid;
    grid.columns = dataset.GetRasterXSize();
    grid.rows = dataset.GetRasterYSize();
    grid.placed = dataset.GetGeoTransform(grid.transform) == CE_None;
    return grid;
}

bool SameGrid(const Grid& a, const Grid& b)
{
    return a.columns == b.columns && a.rows == b.rows && a.placed == b.placed &&
           (!a.placed || std::equal(std::begin(a.transform), std::end(a.transform), std::begin(b.transform)));
}

// "NETCDF:"f.nc":tas" -> "tas"; "HDF5:"f.h5"://group/t" -> "group/t".
std::string VariableOf(std::string_view subdatasetName)
{
    const std::size_t quote = subdatasetName.rfind('"');
    std::string_view rest = quote == std::string_view::npos ? subdatasetName : subdatasetName.substr(quote + 1);
    while (!rest.empty() && (rest.front() == ':' || rest.front() == '/'))
        rest.remove_prefix(1);
    return std::string(rest);
}

// The dataset itself when it holds bands; else the variables that share the
// first variable's grid.
std::vector<Source> SourcesOf(DatasetPtr top, std::string_view displayName, ErrorCatcher& errors,
                              const std::string& variable)
{
    std::vector<Source> sources;
    if (top->GetRasterCount() > 0) {
        sources.push_back({std::move(top), variable});
        return sources;
    }
    char** list = top->GetMetadata("SUBDATASETS");
    std::vector<std::string> names;
    for (int i = 1;; ++i) {
        const char* name = CSLFetchNameValue(list, ("SUBDATASET_" + std::to_string(i) + "_NAME").c_str());
        if (name == nullptr)
            break;
        names.emplace_back(name);
    }
    if (names.empty())
        Fail(std::string(displayName) + " holds no raster: no band and no variable on a 2-D grid");
    std::optional<Grid> first;
    for (const std::string& name : names) {
        DatasetPtr part = Open(name, errors);
        if (!part || part->GetRasterCount() == 0) {
            if (!first)
                Fail(std::string(displayName) + ": GDAL cannot open its first variable " + VariableOf(name) +
                     (errors.First().empty() ? std::string() : ": " + errors.First()));
            continue;
        }
        const Grid grid = GridOf(*part);
        if (!first)
            first = grid;
        else if (!SameGrid(*first, grid))
            continue;
        sources.push_back({std::move(part), VariableOf(name)});
    }
    return sources;
}

struct BandRef {
    GDALRasterBand* band;
    std::size_t source;
    std::string name;
};

std::string BandName(GDALDataset& dataset, GDALRasterBand& band, const std::string& variable, int bandCount)
{
    std::string name = Trimmed(band.GetDescription());
    if (!name.empty())
        return name;
    const char* varName = band.GetMetadataItem("NETCDF_VARNAME");
    std::string base = varName != nullptr ? std::string(varName) : variable;
    std::string dimensions;
    for (char** item = band.GetMetadata(); item != nullptr && *item != nullptr; ++item) {
        std::string_view entry(*item);
        if (!StartsWith(entry, "NETCDF_DIM_"))
            continue;
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string dim(entry.substr(11, equals - 11));
        dimensions += " " + dim + "=" + DimensionValue(dataset, dim, *item + equals + 1);
    }
    if (!base.empty() && !dimensions.empty())
        return Trimmed(base + dimensions);
    if (!base.empty())
        return bandCount > 1 ? Trimmed(base + " " + std::to_string(band.GetBand())) : Trimmed(base);
    return "Band " + std::to_string(band.GetBand());
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{4} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The size checks of a map data file's header, before a pixel is read.
void CheckSize(int columns, int rows, int bands, std::string_view displayName)
{
    const std::string at = std::string(displayName) + ": ";
    if (columns < 1 || columns > kMaxGridSide)
        Fail(at + "the grid has " + std::to_string(columns) + " columns; there must be 1 to " +
             std::to_string(kMaxGridSide));
    if (rows < 1 || rows > kMaxGridSide)
        Fail(at + "the grid has " + std::to_string(rows) + " rows; there must be 1 to " +
             std::to_string(kMaxGridSide));
    const std::string gridText =
        "a grid of " + std::to_string(columns) + " columns by " + std::to_string(rows) + " rows";
    const std::uint64_t gridEntries = std::uint64_t(columns + 2) * std::uint64_t(rows + 2);
    if (gridEntries * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        Fail(at + gridText + " is too large for this machine's memory");
    if (!PictureFits(PictureWidth(columns + 1, 1), PictureHeight(rows + 1, 1, kMaxTextHeight)))
        Fail(at + gridText + " is too large to draw, even at 1 pixel per cell");
    const std::uint64_t values = std::uint64_t(columns) * std::uint64_t(rows) * std::uint64_t(bands);
    if (values >= std::uint64_t(kEmptyCell) || (gridEntries + values) * sizeof(float) > PhysicalMemoryBytes() / 2)
        Fail(at + "the values of " + std::to_string(bands) + " bands on " + gridText +
             " are too large for this machine's memory");
}

// Fills Values densely, pixel-major (the `bands` values of pixel i at
// i * bands), NaN where there is no data, then keeps the cells with data.
class DenseValues {
public:
    DenseValues(MapModel& model, int columns, int rows, int bands)
        : m_(model), columns_(columns), rows_(rows), bands_(bands)
    {
        m_.Values.resize(std::size_t(columns) * std::size_t(rows) * std::size_t(bands));
        minimum_.assign(std::size_t(bands), std::numeric_limits<float>::infinity());
        maximum_.assign(std::size_t(bands), -std::numeric_limits<float>::infinity());
    }

    // The bands of one dataset, at value positions first + 1 .. first + count.
    void Read(GDALDataset& dataset, const std::vector<BandRef>& refs, int first, int count,
              std::string_view displayName, ErrorCatcher& errors)
    {
        std::vector<Rule> rules;
        std::vector<int> bandNumbers;
        bool allFloat = true;
        int blockRows = 1;
        for (int b = 0; b < count; ++b) {
            GDALRasterBand& band = *refs[std::size_t(first + b)].band;
            int has = 0;
            const double noData = band.GetNoDataValue(&has);
            int hasScale = 0, hasOffset = 0;
            const double scale = band.GetScale(&hasScale);
            const double offset = band.GetOffset(&hasOffset);
            rules.push_back({has != 0, noData, hasScale ? scale : 1.0, hasOffset ? offset : 0.0});
            bandNumbers.push_back(band.GetBand());
            allFloat = allFloat && band.GetRasterDataType() == GDT_Float32;
            int blockX = 0, blockY = 0;
            band.GetBlockSize(&blockX, &blockY);
            blockRows = std::max(blockRows, blockY);
        }
        // Float32 bands are read straight into the model; any other type
        // through doubles, so that its no-data value compares exactly.
        const std::size_t rowValues = std::size_t(columns_) * std::size_t(count);
        std::size_t stripRows = std::max<std::size_t>(1, (std::size_t{1} << 20) / (rowValues * sizeof(double)));
        if (std::size_t(blockRows) <= std::size_t(rows_))   // whole blocks, each read once
            stripRows = std::max<std::size_t>(1, stripRows / std::size_t(blockRows)) * std::size_t(blockRows);
        stripRows = std::min(stripRows, std::size_t(rows_));
        std::vector<double> strip(allFloat ? 0 : rowValues * stripRows);
        const GSpacing B = bands_;
        for (int y0 = 0; y0 < rows_; y0 += int(stripRows)) {
            const int h = std::min(int(stripRows), rows_ - y0);
            float* out = m_.Values.data() + std::size_t(y0) * std::size_t(columns_) * std::size_t(bands_) +
                         std::size_t(first);
            errors.Clear();
            const CPLErr read =
                allFloat ? dataset.RasterIO(GF_Read, 0, y0, columns_, h, out, columns_, h, GDT_Float32, count,
                                            bandNumbers.data(), B * GSpacing(sizeof(float)),
                                            B * GSpacing(columns_) * GSpacing(sizeof(float)),
                                            GSpacing(sizeof(float)), nullptr)
                         : dataset.RasterIO(GF_Read, 0, y0, columns_, h, strip.data(), columns_, h, GDT_Float64,
                                            count, bandNumbers.data(), GSpacing(count) * GSpacing(sizeof(double)),
                                            GSpacing(rowValues) * GSpacing(sizeof(double)),
                                            GSpacing(sizeof(double)), nullptr);
            if (read != CE_None)
                Fail(std::string(displayName) + ": GDAL cannot read rows " + std::to_string(y0 + 1) + " to " +
                     std::to_string(y0 + h) +
                     (errors.First().empty() ? std::string() : ": " + errors.First()));
            // The strip's blocks are not wanted again: dropped, they never
            // pile up to the cache's limit beside the model.
            dataset.FlushCache(false);
            const std::size_t pixels = std::size_t(columns_) * std::size_t(h);
            for (int b = 0; b < count; ++b) {
                const Rule& rule = rules[std::size_t(b)];
                float lo = minimum_[std::size_t(first + b)], hi = maximum_[std::size_t(first + b)];
                float* o = out + b;
                if (allFloat) {
                    // Most values are plain and valid: only the others go the long way.
                    const bool plain = rule.scale == 1.0 && rule.offset == 0.0;
                    for (std::size_t i = 0; i < pixels; ++i, o += bands_) {
                        const float v = *o;
                        if (plain && std::isfinite(v) && !(rule.hasNoData && double(v) == rule.noData)) {
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        } else {
                            *o = Take(v, rule, lo, hi, first + b, y0, i, displayName);
                        }
                    }
                } else {
                    const double* in = strip.data() + b;
                    for (std::size_t i = 0; i < pixels; ++i, o += bands_, in += count)
                        *o = Take(*in, rule, lo, hi, first + b, y0, i, displayName);
                }
                minimum_[std::size_t(first + b)] = lo;
                maximum_[std::size_t(first + b)] = hi;
            }
        }
    }

    // No-data pixels (NaN in every band) are dropped; the margin of empty
    // cells goes round the grid.
    void Finish()
    {
        const std::size_t B = std::size_t(bands_);
        float* v = m_.Values.data();
        m_.MaxColumn = columns_ + 1;
        m_.MaxRow = rows_ + 1;
        const std::size_t gridColumns = std::size_t(m_.GridColumns());
        // Every index is written once: the margin empty, then each pixel.
        m_.Cells.resize(std::size_t(m_.GridRows()) * gridColumns);
        std::fill_n(m_.Cells.data(), gridColumns, kEmptyCell);
        std::fill_n(m_.Cells.data() + std::size_t(m_.MaxRow) * gridColumns, gridColumns, kEmptyCell);
        // A raster has no cell lines to number: only the unused slot 0.
        m_.CellRows.assign(1, 0);
        m_.CellColumns.assign(1, 0);
        std::size_t k = 0;
        for (int y = 0; y < rows_; ++y) {
            std::uint32_t* gridRow = m_.Cells.data() + std::size_t(y + 1) * gridColumns;
            gridRow[0] = kEmptyCell;
            gridRow[columns_ + 1] = kEmptyCell;
            const std::size_t rowStart = std::size_t(y) * std::size_t(columns_);
            for (int x = 0; x < columns_; ++x) {
                const std::size_t i = rowStart + std::size_t(x);
                if (!HasData(v + i * B)) {
                    gridRow[x + 1] = kEmptyCell;
                    continue;
                }
                if (k != i)
                    std::copy(v + i * B, v + i * B + B, v + k * B);
                gridRow[x + 1] = std::uint32_t(k * B);
                ++k;
            }
        }
        const std::size_t cells = k;
        m_.CellCount = std::int32_t(cells);
        m_.Values.resize(cells * B);
        m_.VarMinimum.assign(B + 1, 0.0f);
        m_.VarMaximum.assign(B + 1, 0.0f);
        for (std::size_t p = 1; p <= B; ++p) {
            float lo = minimum_[p - 1], hi = maximum_[p - 1];
            if (lo > hi) {   // no valid value at all
                lo = 0.0f;
                hi = 1.0f;
            }
            m_.VarMinimum[p] = lo;
            m_.VarMaximum[p] = hi;
            if (m_.VarMaximum[p] - m_.VarMinimum[p] == 0.0f)
                m_.VarMaximum[p] = m_.VarMinimum[p] + 1.0f;
        }
    }

private:
    struct Rule {
        bool hasNoData;
        double noData;
        double scale;
        double offset;
    };

    float Take(double raw, const Rule& rule, float& lo, float& hi, int position, int y0, std::size_t i,
               std::string_view displayName) const
    {
        if (!std::isfinite(raw) || (rule.hasNoData && raw == rule.noData))
            return std::numeric_limits<float>::quiet_NaN();
        // Packed values (netCDF's scale_factor and add_offset) are shown unpacked.
        const double value = rule.scale == 1.0 && rule.offset == 0.0 ? raw : raw * rule.scale + rule.offset;
        const float f = static_cast<float>(value);
        if (!std::isfinite(f)) {
            const std::size_t x = i % std::size_t(columns_), y = std::size_t(y0) + i / std::size_t(columns_);
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", value);
            Fail(std::string(displayName) + ": pixel " + std::to_string(x) + ", " + std::to_string(y) +
                 " of band " + std::to_string(position + 1) + " holds " + text +
                 ", which is too large for a 32-bit real");
        }
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        return f;
    }

    bool HasData(const float* cell) const
    {
        for (int b = 0; b < bands_; ++b)
            if (!std::isnan(cell[b]))
                return true;
        return false;
    }

    MapModel& m_;
    int columns_, rows_, bands_;
    std::vector<float> minimum_, maximum_;
};

// What GDAL knows of where the grid lies, for --items and the coordinates.
void FillSource(DataSource& source, const std::string& driver, GDALDataset& dataset,
                const std::vector<BandRef>& bands)
{
    source.Reader = driver;
    if (const OGRSpatialReference* crs = dataset.GetSpatialRef();
        crs != nullptr && !crs->IsEmpty()) {
        char* wkt = nullptr;
        if (crs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr)
            source.CrsWkt = wkt;
        CPLFree(wkt);
        const char* authority = crs->GetAuthorityName(nullptr);
        const char* code = crs->GetAuthorityCode(nullptr);
        // Many files carry the CRS without its code: GDAL tells a
        // well-known one by its parameters.
        OGRSpatialReference guess(*crs);
        if ((authority == nullptr || code == nullptr) && guess.AutoIdentifyEPSG() == OGRERR_NONE) {
            authority = guess.GetAuthorityName(nullptr);
            code = guess.GetAuthorityCode(nullptr);
        }
        if (authority != nullptr && code != nullptr && EqualNoCase(authority, "EPSG"))
            source.Epsg = std::atoi(code);
    }
    source.HasGeoTransform = dataset.GetGeoTransform(source.GeoTransform.data()) == CE_None;
    if (!source.HasGeoTransform)
        source.GeoTransform = {};
    source.NoData.assign(bands.size() + 1, std::nullopt);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        int has = 0;
        const double value = bands[b].band->GetNoDataValue(&has);
        if (has != 0)
            source.NoData[b + 1] = value;
    }
}

RasterReadResult Read(const std::string& path, std::string_view displayName, int maxBands)
{
    RasterReadResult result;
    const std::optional<Subdataset> named = SplitSubdataset(path);
    const std::string name = GdalName(path, displayName);
    if (!named)
        RefuseForeignVrt(path, displayName);
    ErrorCatcher errors;
    DatasetPtr top = Open(name, errors);
    if (!top) {
        // A netCDF or HDF file that opens as no raster holds no 2-D variable:
        // it is a file of a format read, and said to be one.
        if (GDALDriverH driver = GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, AllowedDrivers().data(), nullptr)) {
            const std::string format = GDALGetDriverShortName(driver);
            if (StartsWith(format, "netCDF") || StartsWith(format, "HDF"))
                Fail(std::string(displayName) + " is a " + format +
                     " file but holds no raster: no variable on a 2-D grid");
        }
        result.status = RasterReadStatus::NotRaster;
        const std::string& why = errors.First();
        if (why.empty() || why.find("not recognized as a supported file format") != std::string::npos)
            result.error = "it is none of the formats read (GeoTIFF, netCDF, HDF5, HDF4, GRIB, ESRI ASCII grid, "
                           "XYZ, ENVI, EHdr, VRT)";
        else
            result.error = why;
        return result;
    }
    const std::string driver =
        top->GetDriver() != nullptr ? top->GetDriver()->GetDescription() : "";
    std::vector<Source> sources =
        SourcesOf(std::move(top), displayName, errors, named ? VariableOf(path) : std::string());

    // The bands in order, at most the 100 items the Map menu holds unless more are asked for.
    std::vector<BandRef> bands;
    std::size_t total = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        GDALDataset& dataset = *sources[s].dataset;
        const int count = dataset.GetRasterCount();
        for (int b = 1; b <= count; ++b, ++total) {
            if (bands.size() >= std::size_t(std::max(maxBands, 1)))
                continue;
            GDALRasterBand* band = dataset.GetRasterBand(b);
            if (band == nullptr)
                Fail(std::string(displayName) + ": GDAL gives no band " + std::to_string(b));
            const GDALDataType type = band->GetRasterDataType();
            if (GDALDataTypeIsComplex(type) || type == GDT_Unknown)
                Fail(std::string(displayName) + ": band " + std::to_string(bands.size() + 1) + " holds " +
                     (type == GDT_Unknown ? std::string("values of unknown type") :
                                            std::string(GDALGetDataTypeName(type)) + " values") +
                     ", which cannot be read as real numbers");
            bands.push_back({band, s, CutName(BandName(dataset, *band, sources[s].variable, count),
                                              kMaxRasterNameLength)});
        }
    }
    if (bands.empty())
        Fail(std::string(displayName) + " holds no raster band");
    if (total > bands.size())
        result.note = std::string(displayName) + " holds " + std::to_string(total) +
                      " bands; the Map menu takes the first " + std::to_string(bands.size()) + " (" +
                      bands.front().name + " to " + bands.back().name + ") and leaves out the other " +
                      std::to_string(total - bands.size()) + ".";

    const Grid grid = GridOf(*sources.front().dataset);
    CheckSize(grid.columns, grid.rows, int(bands.size()), displayName);

    MapModel& m = result.model;
    const int B = int(bands.size());
    m.VarCount = B;
    m.MapValueIndex.assign(std::size_t(B) + 1, 0);
    m.MapNames.assign(std::size_t(B) + 1, std::string());
    for (int n = 1; n <= B; ++n) {
        m.MapValueIndex[std::size_t(n)] = n;
        m.MapNames[std::size_t(n)] = bands[std::size_t(n - 1)].name;
    }
    DenseValues values(m, grid.columns, grid.rows, B);
    for (int first = 0; first < B;) {
        const std::size_t s = bands[std::size_t(first)].source;
        int count = 0;
        while (first + count < B && bands[std::size_t(first + count)].source == s)
            ++count;
        values.Read(*sources[s].dataset, bands, first, count, displayName, errors);
        first += count;
    }
    values.Finish();
    FillSource(m.Source, driver, *sources.front().dataset, bands);
    result.status = RasterReadStatus::Ok;
    return result;
}

} // namespace

bool IsNonLocalName(std::string_view path)
{
    return IsVirtual(path);
}

bool IsSubdatasetName(std::string_view path)
{
    return SplitSubdataset(path).has_value();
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

RasterReadResult ReadRasterFile(const std::string& path, std::string_view displayName, int maxBands)
{
    RegisterOnce();
    try {
        return Read(path, displayName, maxBands);
    } catch (const Failure& failure) {
        RasterReadResult result;
        result.status = failure.missing ? RasterReadStatus::NotRaster : RasterReadStatus::Bad;
        result.error = failure.text;
        return result;
    } catch (const std::bad_alloc&) {
        RasterReadResult result;
        result.status = RasterReadStatus::Bad;
        result.error = std::string(displayName) + ": not enough memory to hold the map";
        return result;
    }
}

} // namespace tv
