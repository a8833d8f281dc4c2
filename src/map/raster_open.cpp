#include "map/raster_open.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_pam.h>

namespace tv::raster {
namespace {

// The drivers a file may be opened with, in the order GDAL registers them
// itself (GDALAllRegister), so that where two could read a file the one
// gdalinfo names wins: a VRT or an Erdas Imagine .img beside a same-named
// .hdr is no raw ENVI file, and a BAG is no plain HDF5 file. COG files are
// GeoTIFFs and open through GTiff; HDF5Image and HDF4Image read the
// variables of HDF files; HFA also reads the .aux side-cars of other files.
const char* const kDriverOrder[] = {"VRT",       "GTiff",     "COG",  "HFA", "AAIGrid", "netCDF",
                                    "HDF4",      "HDF4Image", "GRIB", "PNM", "BAG",     "HDF5",
                                    "HDF5Image", "XYZ",       "ENVI", "EHdr"};

// Registered for GDAL's own use, never handed a file of ours: GRIB decodes
// JPEG-2000 packed fields through it.
const char* const kHelperDrivers[] = {"JP2OpenJPEG"};

// Pictures, which are not read, but known so that a PNG, JPEG or GIF beside
// a same-named .hdr is not taken for a raw ENVI or EHdr raster of its
// compressed bytes: gdalinfo names the picture's own driver there.
const char* const kPictureDrivers[] = {"PNG", "JPEG", "GIF", nullptr};

void SetDefaultOption(const char* key, const char* value)
{
    if (CPLGetConfigOption(key, nullptr) == nullptr)
        CPLSetConfigOption(key, value);
}

bool RegisterByName(const char* name)
{
    if (GetGDALDriverManager()->GetDriverByName(name) != nullptr)
        return true;
    // Looked up, as a GDAL built without a driver lacks its function.
    const std::string function = std::string("GDALRegister_") + name;
    auto* call = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, function.c_str()));
    if (call == nullptr)
        return false;
    call();
    return true;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); })
        != text.end();
}

// A local path GDAL cannot take for anything else: a relative name gets
// "./" in front, so "http:..." or "NETCDF:..." stays a file name.
std::string LocalName(const std::string& path)
{
    return path.empty() || path.front() == '/' ? path : "./" + path;
}

bool SameGrid(const Grid& a, const Grid& b)
{
    return a.columns == b.columns && a.rows == b.rows && a.placed == b.placed
        && (!a.placed
            || std::equal(std::begin(a.transform), std::end(a.transform), std::begin(b.transform)));
}

std::vector<unsigned long long> SizesOf(std::string_view description)
{
    std::vector<unsigned long long> sizes;
    if (description.empty() || description.front() != '[')
        return sizes;
    const std::size_t close = description.find(']');
    if (close == std::string_view::npos)
        return sizes;
    std::string_view inside = description.substr(1, close - 1);
    while (!inside.empty()) {
        const std::size_t x = inside.find('x');
        const std::string part(inside.substr(0, x));
        char* end = nullptr;
        const unsigned long long n = std::strtoull(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0')
            return {};
        sizes.push_back(n);
        if (x == std::string_view::npos)
            break;
        inside.remove_prefix(x + 1);
    }
    return sizes;
}

// The list in one pass over the metadata: looking each entry up by its key
// would go through the whole list once per variable.
std::vector<Listed> ListedVariables(char** metadata)
{
    std::vector<Listed> listed;
    for (char** item = metadata; item != nullptr && *item != nullptr; ++item) {
        const std::string_view entry(*item);
        if (!StartsWith(entry, "SUBDATASET_"))
            continue;
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        const std::size_t underscore = key.find('_', 11);
        if (underscore == std::string_view::npos)
            continue;
        const unsigned long number =
            std::strtoul(std::string(key.substr(11, underscore - 11)).c_str(), nullptr, 10);
        if (number < 1 || number > listed.size() + 1)
            continue;
        if (number == listed.size() + 1)
            listed.emplace_back();
        Listed& entryOf = listed[number - 1];
        if (key.substr(underscore) == "_NAME")
            entryOf.name = std::string(value);
        else if (key.substr(underscore) == "_DESC")
            entryOf.sizes = SizesOf(value);
    }
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [](const Listed& l) { return l.name.empty(); }),
                 listed.end());
    return listed;
}

// Bands of a variable of these sizes: one per value of its outer dimensions.
std::size_t BandsOf(const std::vector<unsigned long long>& sizes)
{
    unsigned long long bands = 1;
    for (std::size_t i = 0; i + 2 < sizes.size(); ++i)
        bands = sizes[i] == 0 || bands > (1ull << 40) / sizes[i] ? (1ull << 40) : bands * sizes[i];
    return std::size_t(bands);
}

} // namespace

void CloseDataset(GDALDataset* dataset)
{
    if (dataset != nullptr)
        GDALClose(GDALDataset::ToHandle(dataset));
}

void Fail(std::string text)
{
    throw Failure{std::move(text)};
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ContainsNoCase(a, b);
}

const std::vector<std::string>& DriverOrder()
{
    static const std::vector<std::string> order(std::begin(kDriverOrder), std::end(kDriverOrder));
    return order;
}

void RegisterDrivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the drivers read are registered, so that a VRT's sources
        // cannot reach any other (network services, memory by address).
        int registered = 0;
        for (const char* name : kDriverOrder)
            registered += RegisterByName(name) ? 1 : 0;
        for (const char* name : kHelperDrivers)
            RegisterByName(name);
        for (const char* const* name = kPictureDrivers; *name != nullptr; ++name)
            RegisterByName(*name);
        if (registered == 0)
            GDALAllRegister();
        // Side-cars (.aux.xml, .aux) are read: no-data values, scale and
        // offset, descriptions, categories. Nothing is ever written back:
        // each dataset opened is told so (Open).
        SetDefaultOption("GDAL_PAM_ENABLED", "YES");
        // VRT pixel functions in Python would run code from the file.
        CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
        // Blocks are read once, in order: a small cache keeps the peak down.
        SetDefaultOption("GDAL_CACHEMAX", "16");
    });
}

const char* const* AllowedDrivers()
{
    static const std::vector<const char*> drivers = [] {
        std::vector<const char*> present;
        for (const char* name : kDriverOrder)
            if (GetGDALDriverManager()->GetDriverByName(name) != nullptr)
                present.push_back(name);
        present.push_back(nullptr);
        return present;
    }();
    return drivers.data();
}

ErrorCatcher::ErrorCatcher()
{
    CPLPushErrorHandlerEx(&ErrorCatcher::Handle, this);
}

ErrorCatcher::~ErrorCatcher()
{
    CPLPopErrorHandler();
}

void CPL_STDCALL ErrorCatcher::Handle(CPLErr level, CPLErrorNum, const char* message)
{
    auto* self = static_cast<ErrorCatcher*>(CPLGetErrorHandlerUserData());
    if (self != nullptr && level >= CE_Failure && self->first_.empty() && message != nullptr)
        self->first_ = message;
}

bool IsVirtual(std::string_view path)
{
    return StartsWith(path, "/vsi") || path.find("://") != std::string_view::npos;
}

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
            s.rest =
                colon == std::string_view::npos ? std::string() : std::string(tail.substr(colon));
        }
        if (s.file.empty())
            return std::nullopt;
        return s;
    }
    return std::nullopt;
}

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
        Fail(std::string(displayName)
             + ": only local files are read, no network address or "
               "GDAL virtual file system");
    return LocalName(path);
}

namespace {

DatasetPtr OpenWith(const std::string& name, ErrorCatcher& errors, const char* const* options)
{
    errors.Clear();
    GDALDataset* dataset =
        GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                          AllowedDrivers(), options, nullptr);
    // GDAL keeps what it learns of a file (statistics, metadata) in a
    // side-car it writes on closing; a reader leaves the folder as it was,
    // writable or not.
    if (auto* pam = dynamic_cast<GDALPamDataset*>(dataset))
        pam->SetPamFlags(pam->GetPamFlags() | GPF_NOSAVE);
    DatasetPtr opened(dataset, &CloseDataset);
    if (dataset != nullptr && dataset->GetDriver() != nullptr) {
        const std::string_view driver = dataset->GetDriver()->GetDescription();
        if ((driver == "ENVI" || driver == "EHdr")
            && GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, kPictureDrivers, nullptr)
                   != nullptr)
            opened.reset();
    }
    return opened;
}

} // namespace

DatasetPtr Open(const std::string& name, ErrorCatcher& errors)
{
    return OpenWith(name, errors, nullptr);
}

DatasetPtr OpenWholeFile(const std::string& name, ErrorCatcher& errors)
{
    // Only the netCDF driver knows the option; the others pass over it.
    const char* const options[] = {"VARIABLES_AS_BANDS=YES", nullptr};
    return OpenWith(name, errors, options);
}

Grid GridOf(GDALDataset& dataset)
{
    Grid grid;
    grid.columns = dataset.GetRasterXSize();
    grid.rows = dataset.GetRasterYSize();
    grid.placed = dataset.GetGeoTransform(grid.transform) == CE_None;
    return grid;
}

bool RealBandType(GDALDataType type)
{
    return type != GDT_Unknown && !GDALDataTypeIsComplex(type);
}

std::string VariableOf(std::string_view subdatasetName)
{
    const std::size_t quote = subdatasetName.rfind('"');
    std::string_view rest =
        quote == std::string_view::npos ? subdatasetName : subdatasetName.substr(quote + 1);
    while (!rest.empty() && (rest.front() == ':' || rest.front() == '/'))
        rest.remove_prefix(1);
    return std::string(rest);
}

Sources SourcesOf(DatasetPtr top, std::string_view displayName, ErrorCatcher& errors,
                  const std::string& variable, std::size_t maxBands)
{
    if (top->GetRasterCount() > 0) {
        Sources sources;
        sources.opened.push_back({std::move(top), variable});
        return sources;
    }
    return SourcesOfListed(ListedVariables(top->GetMetadata("SUBDATASETS")), displayName, errors,
                           maxBands);
}

Sources SourcesOfListed(const std::vector<Listed>& listed, std::string_view displayName,
                        ErrorCatcher& errors, std::size_t maxBands)
{
    Sources sources;
    if (listed.empty())
        Fail(std::string(displayName) + " holds no raster: no band and no variable on a 2-D grid");
    std::optional<Grid> first;
    std::vector<unsigned long long> firstSizes;
    std::size_t realBands = 0;
    for (const Listed& entry : listed) {
        // Beside the first variable's grid only those of its size may share it.
        const bool sizesKnown = entry.sizes.size() >= 2 && firstSizes.size() >= 2;
        if (first && sizesKnown
            && !std::equal(entry.sizes.end() - 2, entry.sizes.end(), firstSizes.end() - 2))
            continue;
        if (first && realBands >= maxBands) {
            // Counted for the note of what is left out, not opened.
            sources.bandsBeyond += entry.sizes.empty() ? 1 : BandsOf(entry.sizes);
            continue;
        }
        DatasetPtr part = Open(entry.name, errors);
        if (!part || part->GetRasterCount() == 0) {
            if (!first)
                Fail(std::string(displayName) + ": GDAL cannot open its first variable "
                     + VariableOf(entry.name) + errors.Why());
            continue;
        }
        const Grid grid = GridOf(*part);
        if (!first) {
            first = grid;
            firstSizes = entry.sizes;
        } else if (!SameGrid(*first, grid)) {
            continue;
        }
        for (int b = 1; b <= part->GetRasterCount(); ++b)
            if (GDALRasterBand* band = part->GetRasterBand(b);
                band != nullptr && RealBandType(band->GetRasterDataType()))
                ++realBands;
        sources.opened.push_back({std::move(part), VariableOf(entry.name)});
    }
    return sources;
}

} // namespace tv::raster
