/*
 * Turns one raster file into a MapModel through GDAL. Read has OpenRaster open the file and pick
 * its bands, reads their values source by source, drops the bands whose values a real cannot hold,
 * and names and describes the rest. OpenRaster, ItemNames, FillSourceOf and LeftOutNote can also
 * be used apart from Read, sharing one OpenedRaster that owns the datasets. A file that opens as
 * no raster comes back as false with the result filled in; other refusals are thrown by Fail and
 * become a result in ReadRasterFile.
 */
#include "map/raster_reader.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "map/raster_bands.h"
#include "map/raster_items.h"
#include "map/raster_netcdf.h"
#include "map/raster_open.h"
#include "map/raster_values.h"

namespace tv {
namespace {

using namespace raster;

// The separator goes in only once there is text before it: "a" and "b" with "; " give "a; b", and
// no parts give an empty string.
std::string Joined(const std::vector<std::string>& parts, const char* between)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : between) + part;
    return text;
}

// What GDAL knows of where the grid lies and what its bands hold, for
// --items and the coordinates.
void FillSource(DataSource& source, const std::string& driver, GDALDataset& dataset,
                const std::vector<BandRef>& bands)
{
    source.Reader = driver;
    if (const OGRSpatialReference* crs = dataset.GetSpatialRef();
        crs != nullptr && !crs->IsEmpty()) {
        // GDAL allocates this text, so it is freed with CPLFree whether or not the export
        // succeeded.
        char* wkt = nullptr;
        if (crs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr)
            source.CrsWkt = wkt;
        CPLFree(wkt);
        const char* authority = crs->GetAuthorityName(nullptr);
        const char* code = crs->GetAuthorityCode(nullptr);
        // Many files carry the CRS without its code: GDAL tells a
        // well-known one by its parameters.
        OGRSpatialReference guess(*crs);
        // AutoIdentifyEPSG writes the code it finds into the object it is called on, hence the
        // copy. The two pointers then point into `guess` and must be used before it goes out of
        // scope.
        if ((authority == nullptr || code == nullptr) && guess.AutoIdentifyEPSG() == OGRERR_NONE) {
            authority = guess.GetAuthorityName(nullptr);
            code = guess.GetAuthorityCode(nullptr);
        }
        // A code from another authority is not an EPSG number, so Epsg is then left as it was.
        if (authority != nullptr && code != nullptr && EqualNoCase(authority, "EPSG"))
            source.Epsg = std::atoi(code);
    }
    // GDAL may write a default transform even when it reports failure, so the array is cleared
    // again below.
    source.HasGeoTransform = dataset.GetGeoTransform(source.GeoTransform.data()) == CE_None;
    if (!source.HasGeoTransform)
        source.GeoTransform = {};
    // Slot 0 stays empty: bands[b] belongs to slot b + 1, so 3 bands make 4 slots.
    source.NoData.assign(bands.size() + 1, std::nullopt);
    source.Categories.assign(bands.size() + 1, {});
    for (std::size_t b = 0; b < bands.size(); ++b) {
        GDALRasterBand& band = *bands[b].band;
        // Any number can be a no-data value, so only this flag tells whether the band has one.
        int has = 0;
        const double value = band.GetNoDataValue(&has);
        if (has != 0)
            source.NoData[b + 1] = value;
        // The list ends with a null pointer and is null when the band has no categories. It
        // belongs to the band, so the names are copied.
        for (char** name = band.GetCategoryNames(); name != nullptr && *name != nullptr; ++name)
            source.Categories[b + 1].emplace_back(*name);
    }
}

RasterReadResult Read(const std::string& path, std::string_view displayName, int maxBands)
{
    RasterReadResult result;
    ErrorCatcher errors;
    // The bands hold plain pointers into the datasets owned here, so this must outlive `bands` and
    // `kept`.
    OpenedRaster opened;
    if (!OpenRaster(path, displayName, maxBands, errors, opened, result))
        return result;
    const std::vector<BandRef>& bands = opened.bands;
    const Grid& grid = opened.grid;
    std::vector<std::string> leftOut = opened.leftOut;
    CheckSize(grid.columns, grid.rows, int(bands.size()), displayName);

    MapModel& m = result.model;
    DenseValues values(m, grid.columns, grid.rows, int(bands.size()));
    // Each round reads one run of bands from the same source; OpenRaster adds bands source by
    // source, so they are adjacent. Sources 0, 0, 1 give first = 0 with count = 2, then first = 2
    // with count = 1. The first band matches itself, so count is at least 1 and the loop moves on.
    for (std::size_t first = 0; first < bands.size();) {
        const std::size_t s = bands[first].source;
        std::size_t count = 0;
        while (first + count < bands.size() && bands[first + count].source == s)
            ++count;
        values.Read(*opened.sources.opened[s].dataset, bands, int(first), int(count), displayName,
                    errors);
        first += count;
    }
    values.Finish();
    // The items kept are the bands whose every value a real holds.
    std::vector<BandRef> kept;
    // An empty text means the band fits; otherwise the text says why not and follows the band's
    // name in the note.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (values.Unheld()[b].empty())
            kept.push_back(bands[b]);
        else
            leftOut.push_back(bands[b].name + " " + values.Unheld()[b]);
    }
    if (kept.empty())
        Fail(std::string(displayName) + ": " + values.Refusal());

    const std::vector<std::string> names = ItemNames(kept);
    const int B = int(kept.size());
    m.VarCount = B;
    // Items count from 1 and slot 0 is a filler: with B = 2 the indexes are 0, 1, 2 and the names
    // are "", first, second.
    m.MapValueIndex.assign(std::size_t(B) + 1, 0);
    m.MapNames.assign(std::size_t(B) + 1, std::string());
    for (int n = 1; n <= B; ++n) {
        m.MapValueIndex[std::size_t(n)] = n;
        m.MapNames[std::size_t(n)] = names[std::size_t(n - 1)];
    }
    // Given `kept` and not `bands`, so that the no-data and category slots carry the same numbers
    // as the map items.
    FillSourceOf(m.Source, opened, kept);
    result.note = LeftOutNote(opened, names, leftOut, displayName);
    result.status = RasterReadStatus::Ok;
    return result;
}

} // namespace

namespace raster {

// Opens the file and chooses its bands without reading their values. False means it opened as no
// raster, with the status and reason in `result`; a file that opened but cannot be used leaves
// through Fail.
bool OpenRaster(const std::string& path, std::string_view displayName, int maxBands,
                ErrorCatcher& errors, OpenedRaster& opened, RasterReadResult& result)
{
    // Zero or a negative limit still allows one band.
    const std::size_t most = std::size_t(std::max(maxBands, 1));
    const std::string shown(displayName);
    const std::optional<Subdataset> named = SplitSubdataset(path);
    const std::string name = GdalName(path, displayName);
    std::optional<std::vector<Listed>> ownListing;
    // A netCDF file given as a whole is listed by OwnNetcdfListing. When that yields no listing,
    // GDAL opens the file like any other format.
    if (!named)
        if (GDALDriverH identified =
                GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, AllowedDrivers(), nullptr);
            identified != nullptr && EqualNoCase(GDALGetDriverShortName(identified), "netCDF"))
            ownListing = OwnNetcdfListing(name);
    DatasetPtr top(nullptr, &CloseDataset);
    if (!ownListing)
        top = named ? Open(name, errors) : OpenWholeFile(name, errors);
    if (!ownListing && !top) {
        // A netCDF or HDF file that opens as no raster holds no 2-D variable:
        // it is a file of a format read, and said to be one.
        if (GDALDriverH driver =
                GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, AllowedDrivers(), nullptr)) {
            const std::string format = GDALGetDriverShortName(driver);
            if (StartsWith(format, "netCDF") || StartsWith(format, "HDF"))
                Fail(shown + " is a " + format
                     + " file but holds no raster: no variable on a 2-D grid");
        }
        result.status = RasterReadStatus::NotRaster;
        // GDAL's first message is the reason given, unless there is none or it is the general "not
        // recognized" one, which the list of formats replaces.
        const std::string& why = errors.First();
        if (why.empty() || why.find("not recognized as a supported file format") != std::string::npos)
            result.error = "it is none of the formats read (GeoTIFF, netCDF, HDF5, HDF4, BAG, "
                           "GRIB, ESRI ASCII "
                           "grid, XYZ, ENVI, EHdr, Erdas Imagine, PNM, VRT)";
        else
            result.error = why;
        return false;
    }
    // Must come before the sources are made, since `top` is moved away there.
    opened.driver = ownListing                  ? std::string("netCDF")
                  : top->GetDriver() != nullptr ? top->GetDriver()->GetDescription()
                                                : "";
    opened.sources = ownListing ? SourcesOfListed(*ownListing, displayName, errors, most)
                                : SourcesOf(std::move(top), displayName, errors,
                                            named ? VariableOf(path) : std::string(), most);
    Sources& sources = opened.sources;

    // The bands in order, at most the 100 items the Map menu holds (unless more
    // are asked for); those
    // whose values a real cannot hold are left out and said.
    std::vector<BandRef>& bands = opened.bands;
    std::vector<std::string>& leftOut = opened.leftOut;
    std::size_t& total = opened.total;
    // The total also counts readable bands past the limit, so that LeftOutNote can tell how many
    // there were: 130 bands with a limit of 100 give total 130 and 100 entries in `bands`.
    total = sources.bandsBeyond;
    std::size_t number = 0; // of the band in the file, for a refusal
    std::string refusal;    // why the first band left out is
    for (std::size_t s = 0; s < sources.opened.size(); ++s) {
        GDALDataset& dataset = *sources.opened[s].dataset;
        const int count = dataset.GetRasterCount();
        for (int b = 1; b <= count; ++b) {
            GDALRasterBand* band = dataset.GetRasterBand(b);
            if (band == nullptr)
                Fail(shown + ": GDAL gives no band " + std::to_string(b));
            const GDALDataType type = band->GetRasterDataType();
            std::string itemName =
                CutName(BandName(dataset, *band, sources.opened[s].variable, count),
                        std::size_t(kMaxRasterNameLength));
            // Counts unreadable bands too and runs on across the sources.
            ++number;
            if (!RealBandType(type)) {
                const std::string what = type == GDT_Unknown
                                           ? std::string("values of unknown type")
                                           : std::string(GDALGetDataTypeName(type)) + " values";
                if (refusal.empty())
                    refusal = shown + ": band " + std::to_string(number) + " holds " + what
                            + ", which cannot be read as real numbers";
                leftOut.push_back(itemName + " holds " + what);
                continue;
            }
            ++total;
            if (bands.size() < most)
                bands.push_back({band, s, std::move(itemName)});
        }
    }
    // A band of an unreadable type refuses the file only when no other band is left; otherwise it
    // is just listed in leftOut.
    if (bands.empty() && !refusal.empty())
        Fail(refusal);
    if (bands.empty())
        Fail(shown + " holds no raster band");
    // At least one band was found, so there is a first source to take the grid from.
    opened.grid = GridOf(*sources.opened.front().dataset);
    return true;
}

std::vector<std::string> ItemNames(const std::vector<BandRef>& bands)
{
    std::vector<std::string> names;
    for (const BandRef& band : bands)
        names.push_back(band.name);
    // Cutting to 31 characters can make two long names equal, so they are made unique after the
    // cut, with the same limit given again.
    MakeNamesUnique(names, std::size_t(kMaxRasterNameLength));
    return names;
}

void FillSourceOf(DataSource& source, const OpenedRaster& opened, const std::vector<BandRef>& bands)
{
    // The coordinates come from the first source alone; no-data values and categories come from
    // the bands passed in.
    FillSource(source, opened.driver, *opened.sources.opened.front().dataset, bands);
}

std::string LeftOutNote(const OpenedRaster& opened, const std::vector<std::string>& names,
                        const std::vector<std::string>& leftOut, std::string_view displayName)
{
    const std::string shown(displayName);
    const std::size_t read = opened.bands.size();
    std::vector<std::string> notes;
    // `names` must not be empty when bands were left out by count, as its first and last entries
    // are quoted.
    if (opened.total > read)
        notes.push_back(shown + " holds " + std::to_string(opened.total)
                        + " bands; the Map menu takes the first " + std::to_string(read) + " ("
                        + names.front() + " to " + names.back() + ") and leaves out the other "
                        + std::to_string(opened.total - read) + ".");
    if (!leftOut.empty())
        notes.push_back(
            shown + " leaves out what a 32-bit real cannot hold: " + Joined(leftOut, "; ") + ".");
    return Joined(notes, "\n");
}

} // namespace raster

std::vector<std::string> RasterDriverOrder()
{
    return DriverOrder();
}

RasterReadResult ReadRasterFile(const std::string& path, std::string_view displayName, int maxBands)
{
    // The drivers must be registered before anything is identified or opened.
    RegisterDrivers();
    try {
        return Read(path, displayName, maxBands);
    } catch (const Failure& failure) {
        // A fresh result is returned, so nothing of a half-filled model gets out. `missing`
        // separates a file that is not there to read as a raster from one that cannot be shown.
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
