/*
 * Reads vector files through GDAL into runs of coordinates and places them on a raster's grid. The
 * work has two halves that may run apart: ReadOverlaySources opens each file and keeps its layers
 * in their own CRS, and PlaceOverlay, once the grid is known, transforms them to the raster's CRS
 * where needed, maps them through the inverted geotransform and adds the graticule if one is asked
 * for. Refuse ends either half by an exception that these two functions catch and turn into an
 * error text. A refusal met while reading is kept in the sources and given back when they are
 * placed.
 */
#include "map/overlay_reading.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "map/raster_open.h"
#include "map/raster_reader.h"

namespace tv {
namespace {

using raster::ErrorCatcher;

// The registration function is looked up by name at run time, so a GDAL built without one of these
// drivers leaves it out instead of failing to link.
struct Driver {
    const char* name;     // GDAL's short name
    const char* function; // its registration function
};
const Driver kOverlayDrivers[] = {
    {"ESRI Shapefile", "RegisterOGRShape"},
    {"GeoJSON", "RegisterOGRGeoJSON"},
    {"GPKG", "RegisterOGRGeoPackage"},
    {"KML", "RegisterOGRKML"},
    {"GPX", "RegisterOGRGPX"},
    {"FlatGeobuf", "RegisterOGRFlatGeobuf"},
};

// A read that cannot go on: its message.
struct Refusal {
    std::string text;
};

// Throws, so the code after a call can rely on what was checked. ReadOverlaySources and
// PlaceOverlay catch it; a helper called from anywhere else would let it escape.
[[noreturn]] void Refuse(std::string text)
{
    throw Refusal{std::move(text)};
}

const char* const* OverlayDriverList()
{
    // Built once, on the first call, and kept for the process: RegisterOverlayDrivers must have
    // run before, or the list would stay without the drivers. GDALDataset::Open takes it as the
    // set of drivers it may try, ended by a null.
    static const std::vector<const char*> drivers = [] {
        std::vector<const char*> present;
        for (const Driver& d : kOverlayDrivers)
            if (GetGDALDriverManager()->GetDriverByName(d.name) != nullptr)
                present.push_back(d.name);
        present.push_back(nullptr);
        return present;
    }();
    return drivers.data();
}

std::string LocalName(const std::string& path)
{
    // A relative name gets "./" in front, so "coast.shp" becomes "./coast.shp" and a name that
    // begins like a GDAL prefix is still opened as a file. An absolute one stays as it is.
    return path.empty() || path.front() == '/' ? path : "./" + path;
}

struct SpatialRefDeleter {
    void operator()(OGRSpatialReference* s) const
    {
        if (s != nullptr)
            s->Release();
    }
};
using SpatialRefPtr = std::unique_ptr<OGRSpatialReference, SpatialRefDeleter>;
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation>;

// The copy outlives the dataset that owns the original. The traditional order makes x the
// longitude or easting and y the latitude or northing, whatever order the CRS's authority defines,
// so coordinates can be passed on as x and y.
SpatialRefPtr Traditional(const OGRSpatialReference& crs)
{
    SpatialRefPtr copy(crs.Clone());
    copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

TransformPtr TransformBetween(const OGRSpatialReference& from, const OGRSpatialReference& to)
{
    return TransformPtr(OGRCreateCoordinateTransformation(&from, &to));
}

std::string CrsShortName(const OGRSpatialReference& crs)
{
    const char* authority = crs.GetAuthorityName(nullptr);
    const char* code = crs.GetAuthorityCode(nullptr);
    if (authority != nullptr && code != nullptr)
        return std::string(authority) + ":" + code;
    const char* name = crs.GetName();
    return name != nullptr ? std::string(name) : std::string("its CRS");
}

// From map coordinates (in the raster's CRS) onto the grid.
class GridPlace {
public:
    explicit GridPlace(const OverlayRequest& request) : cells_(request.cellCoordinates)
    {
        if (!cells_ && request.placed) {
            double g[6];
            std::copy(request.geoTransform.begin(), request.geoTransform.end(), g);
            if (!GDALInvGeoTransform(g, inverse_))
                Refuse("The raster's geotransform cannot be inverted: an overlay cannot be placed "
                       "on its grid.");
        }
    }
    // nullopt for a point that lands nowhere (not a finite number).
    std::optional<std::array<double, 2>> Of(double x, double y) const
    {
        std::array<double, 2> at{x, y};
        // Columns and rows pass unchanged. Otherwise the half turns pixel coordinates into grid
        // units: with the origin at 100 and cells 10 wide, x = 125 is pixel 2.5 and lands on 3.0,
        // the centre of column 3.
        if (!cells_) {
            const double p = inverse_[0] + x * inverse_[1] + y * inverse_[2];
            const double l = inverse_[3] + x * inverse_[4] + y * inverse_[5];
            at = {p + 0.5, l + 0.5};
        }
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]))
            return std::nullopt;
        return at;
    }

private:
    bool cells_;
    // The identity, kept when the raster has no geotransform: coordinates are then pixel and line.
    double inverse_[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

// Lines and points collected onto the grid, a path broken where a point
// cannot be transformed.
class Collector {
public:
    Collector(const GridPlace& place, OverlayGeometry& out) : place_(place), out_(out) {}

    void SetTransform(OGRCoordinateTransformation* transform) { transform_ = transform; }
    std::size_t Placed() const { return placed_; }

    void Path(std::vector<double>& xs, std::vector<double>& ys, bool closed)
    {
        const std::vector<int> ok = Transform(xs, ys);
        Transformed(xs.data(), ys.data(), ok.data(), xs.size(), closed);
    }

    // A path whose points have been transformed, `ok` saying which were.
    void Transformed(const double* xs, const double* ys, const int* ok, std::size_t n, bool closed)
    {
        OverlayPath path;
        bool broken = false;
        // Each failed point ends the piece before it, and the next good one starts a new piece: of
        // five points with the third lost, two paths of two points remain. No line is drawn across
        // the gap.
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = ok[i] ? place_.Of(xs[i], ys[i]) : std::nullopt;
            if (!at) {
                broken = true;
                Finish(path);
                continue;
            }
            path.points.push_back(*at);
            ++placed_;
        }
        // A ring missing a point is drawn as the pieces it has.
        path.closed = closed && !broken;
        Finish(path);
    }

    void Points(std::vector<double>& xs, std::vector<double>& ys)
    {
        const std::vector<int> ok = Transform(xs, ys);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (const auto at = ok[i] ? place_.Of(xs[i], ys[i]) : std::nullopt) {
                out_.points.push_back(*at);
                ++placed_;
            }
        }
    }

private:
    std::vector<int> Transform(std::vector<double>& xs, std::vector<double>& ys)
    {
        std::vector<int> ok(xs.size(), TRUE);
        if (transform_ != nullptr && !xs.empty())
            transform_->Transform(xs.size(), xs.data(), ys.data(), nullptr, ok.data());
        return ok;
    }
    void Finish(OverlayPath& path)
    {
        // Empty pieces are dropped, so two lost points in a row, or one at the start, add no path.
        if (!path.points.empty())
            out_.paths.push_back(std::move(path));
        path = OverlayPath{};
    }

    // The place, the geometry and the transform are not owned and must outlive the collector.
    const GridPlace& place_;
    OverlayGeometry& out_;
    OGRCoordinateTransformation* transform_ = nullptr;
    std::size_t placed_ = 0;
};

// A layer's geometry as read, in its own CRS: paths and points, each a
// run of coordinates, transformed once the raster's CRS is known.
struct SourcePart {
    std::vector<double> xs, ys;
    bool closed = false;
};

struct SourceLayer {
    std::string shown; // "Overlay coast.shp, layer coast"
    SpatialRefPtr crs; // null: none
    std::vector<SourcePart> paths;
    SourcePart points;
    bool readFailed = false;
    std::string failure;
};

void AddCurve(const OGRSimpleCurve& curve, bool closed, SourceLayer& layer)
{
    const int n = curve.getNumPoints();
    SourcePart part;
    part.closed = closed;
    part.xs.resize(std::size_t(std::max(n, 0)));
    part.ys.resize(part.xs.size());
    for (int i = 0; i < n; ++i) {
        part.xs[std::size_t(i)] = curve.getX(i);
        part.ys[std::size_t(i)] = curve.getY(i);
    }
    // A ring's last point repeats its first; the path closes itself.
    if (closed && part.xs.size() > 1 && part.xs.front() == part.xs.back()
        && part.ys.front() == part.ys.back()) {
        part.xs.pop_back();
        part.ys.pop_back();
    }
    if (!part.xs.empty())
        layer.paths.push_back(std::move(part));
}

void AddGeometry(const OGRGeometry& geometry, SourceLayer& layer, int depth = 0)
{
    // Collections nest; a file nesting them without end is no overlay.
    if (depth > 64)
        return;
    if (geometry.hasCurveGeometry()) {
        // Arcs become line strings in a new geometry owned here. Testing that no curve is left
        // keeps this from calling itself again on the same kind of input.
        std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
        if (linear != nullptr && !linear->hasCurveGeometry())
            AddGeometry(*linear, layer, depth + 1);
        return;
    }
    // Flattening drops the Z and M marks from the type, so a point with a height is read as a
    // plain point.
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPoint: {
        const auto& point = *geometry.toPoint();
        if (!point.IsEmpty()) {
            // A layer's points share one run, since they are drawn singly; each line or ring is a
            // part of its own.
            layer.points.xs.push_back(point.getX());
            layer.points.ys.push_back(point.getY());
        }
        break;
    }
    case wkbLineString:
        AddCurve(*geometry.toLineString(), false, layer);
        break;
    case wkbLinearRing:
        AddCurve(*geometry.toLinearRing(), true, layer);
        break;
    case wkbPolygon:
    case wkbTriangle:
        // The outer ring and the holes alike become closed paths, since only outlines are drawn.
        for (const OGRLinearRing* ring : *geometry.toPolygon())
            AddCurve(*ring, true, layer);
        break;
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        for (const OGRGeometry* part : *geometry.toGeometryCollection())
            if (part != nullptr)
                AddGeometry(*part, layer, depth + 1);
        break;
    case wkbPolyhedralSurface:
    case wkbTIN:
        for (const OGRPolygon* part : *geometry.toPolyhedralSurface())
            if (part != nullptr)
                AddGeometry(*part, layer, depth + 1);
        break;
    default:
        break;
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a file passes; a directory, a pipe or a device
    // does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DriverNames()
{
    std::string names;
    for (const Driver& d : kOverlayDrivers)
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    return names;
}

void ReadFile(const std::string& path, std::vector<SourceLayer>& layers)
{
    const std::string shown = "Overlay " + path;
    // Looked at before anything is opened, since GDAL would take some names as network addresses
    // or virtual files.
    if (IsNonLocalName(path) || IsSubdatasetName(path))
        Refuse(shown
               + ": only local files are read, no network address or GDAL virtual file system.");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        Refuse(shown + ": no such file.");
    if (!IsRegularFile(path))
        Refuse(shown + ": not a regular file.");
    ErrorCatcher errors;
    GDALDataset* opened = GDALDataset::Open(
        LocalName(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
        OverlayDriverList(), nullptr, nullptr);
    if (opened == nullptr)
        Refuse(shown + ": not a vector file read here (" + DriverNames() + ")" + errors.Why());
    // Closes the dataset on every way out, a refusal thrown below included. Layers, features and
    // their CRS belong to it, so what is kept is copied.
    const std::unique_ptr<GDALDataset, void (*)(GDALDataset*)> dataset(
        opened, [](GDALDataset* d) { GDALClose(GDALDataset::ToHandle(d)); });
    for (OGRLayer* layer : dataset->GetLayers()) {
        if (layer == nullptr)
            continue;
        SourceLayer read;
        read.shown = shown + ", layer " + (layer->GetName() != nullptr ? layer->GetName() : "");
        if (const OGRSpatialReference* crs = layer->GetSpatialRef())
            read.crs = Traditional(*crs);
        layer->ResetReading();
        // Forgets what opening or an earlier layer reported, so that only this layer's errors are
        // looked at after its loop.
        errors.Clear();
        for (auto& feature : *layer) {
            for (int field = 0; field < feature->GetGeomFieldCount(); ++field)
                if (const OGRGeometry* geometry = feature->GetGeomFieldRef(field))
                    AddGeometry(*geometry, read);
        }
        if (!errors.First().empty() && read.paths.empty() && read.points.xs.empty())
            Refuse(read.shown + ": cannot be read" + errors.Why());
        layers.push_back(std::move(read));
    }
}

// Places a layer's geometry onto the grid, transformed from its CRS to
// `target` (none: the coordinates are the raster's own, or cells).
void PlaceLayer(SourceLayer& layer, const OGRSpatialReference* target, const GridPlace& place,
                OverlayGeometry& out)
{
    // All the layer's points in one run, transformed at once.
    std::vector<double> xs, ys;
    std::size_t total = layer.points.xs.size();
    for (const SourcePart& part : layer.paths)
        total += part.xs.size();
    xs.reserve(total);
    ys.reserve(total);
    for (const SourcePart& part : layer.paths) {
        xs.insert(xs.end(), part.xs.begin(), part.xs.end());
        ys.insert(ys.end(), part.ys.begin(), part.ys.end());
    }
    xs.insert(xs.end(), layer.points.xs.begin(), layer.points.xs.end());
    ys.insert(ys.end(), layer.points.ys.begin(), layer.points.ys.end());
    std::vector<int> ok;
    // A layer already in the raster's CRS, or one with no CRS to go from, keeps its coordinates,
    // and every point counts as good.
    const bool moved = target != nullptr && layer.crs && !layer.crs->IsSame(target);
    if (moved) {
        ErrorCatcher errors;
        const TransformPtr transform = TransformBetween(*layer.crs, *target);
        if (!transform)
            Refuse(layer.shown + ": its CRS (" + CrsShortName(*layer.crs)
                   + ") cannot be transformed to the raster's (" + CrsShortName(*target) + ")"
                   + errors.Why());
        // Starts as all failed, so that a point the transform does not reach is left out.
        ok.assign(total, FALSE);
        if (total > 0)
            transform->Transform(total, xs.data(), ys.data(), nullptr, ok.data());
    } else {
        ok.assign(total, TRUE);
    }
    Collector collect(place, out);
    // Walks the run in the order it was filled, paths first and points last: with paths of 3 and 4
    // vertices and 2 points, the slices are 0 to 2 and 3 to 6, and then come 7 and 8.
    std::size_t at = 0;
    for (const SourcePart& part : layer.paths) {
        collect.Transformed(xs.data() + at, ys.data() + at, ok.data() + at, part.xs.size(),
                            part.closed);
        at += part.xs.size();
    }
    for (; at < total; ++at)
        if (const auto point = ok[at] ? place.Of(xs[at], ys[at]) : std::nullopt)
            out.points.push_back(*point);
    // Looks for transformed points, not points on the raster: an overlay that lies wholly beside
    // the grid is no error, and neither is a layer without points.
    const bool anyPlaced = std::find(ok.begin(), ok.end(), TRUE) != ok.end();
    if (total > 0 && !anyPlaced && moved)
        Refuse(layer.shown + ": not one of its points can be transformed to the raster's CRS ("
               + CrsShortName(*target) + ").");
}

// The raster's extent in latitude and longitude, from points over its grid.
struct Extent {
    // Inside out to begin with, so the first point sets all four sides and an extent without
    // points reads as empty.
    double west = 1e300, east = -1e300, south = 1e300, north = -1e300;
    bool Empty() const { return west > east; }
};

void MakeGraticule(const OverlayRequest& request, const OGRSpatialReference& target,
                   const GridPlace& place, OverlayGeometry& out)
{
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const TransformPtr toDegrees = TransformBetween(target, geographic);
    const TransformPtr fromDegrees = TransformBetween(geographic, target);
    if (!toDegrees || !fromDegrees)
        Refuse("GRATICULE=: the raster's CRS (" + CrsShortName(target)
               + ") cannot be transformed to latitude and longitude.");
    const double step = request.graticuleStep;
    const auto& g = request.geoTransform;
    Extent extent;
    constexpr int kSamples = 64;
    std::vector<double> xs, ys;
    // 65 by 65 points, both edges included: with 640 columns they lie 10 pixels apart. The inside
    // is sampled too, since in a curved projection the extremes need not fall on the border.
    for (int i = 0; i <= kSamples; ++i)
        for (int j = 0; j <= kSamples; ++j) {
            const double p = double(request.columns) * i / kSamples;
            const double l = double(request.rows) * j / kSamples;
            xs.push_back(g[0] + p * g[1] + l * g[2]);
            ys.push_back(g[3] + p * g[4] + l * g[5]);
        }
    std::vector<int> ok(xs.size(), FALSE);
    toDegrees->Transform(xs.size(), xs.data(), ys.data(), nullptr, ok.data());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!ok[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        extent.west = std::min(extent.west, xs[i]);
        extent.east = std::max(extent.east, xs[i]);
        extent.south = std::min(extent.south, ys[i]);
        extent.north = std::max(extent.north, ys[i]);
    }
    if (extent.Empty())
        Refuse("GRATICULE=: no point of the raster has a latitude and longitude.");
    // A pole on the grid: every meridian meets there.
    for (double pole : {90.0, -90.0}) {
        double x = 0.0, y = pole;
        int poleOk = FALSE;
        fromDegrees->Transform(1, &x, &y, nullptr, &poleOk);
        const auto at = poleOk ? place.Of(x, y) : std::nullopt;
        // The bounds are the grid's outer edges: column 1 has its centre at 1 and so begins at
        // 0.5, and the last column ends at columns + 0.5.
        if (at && (*at)[0] >= 0.5 && (*at)[0] <= request.columns + 0.5 && (*at)[1] >= 0.5
            && (*at)[1] <= request.rows + 0.5) {
            // The samples need not hit the pole, so the extent is widened here to every longitude
            // and up to the pole itself.
            extent.west = -180.0;
            extent.east = 180.0;
            (pole > 0 ? extent.north : extent.south) = pole;
        }
    }
    // From the multiple of the step below the extent to the one above it, so
    // that the lines reach the grid's edges.
    const double west = std::floor(extent.west / step) * step;
    const double east = std::ceil(extent.east / step) * step;
    const double south = std::max(std::floor(extent.south / step) * step, -90.0);
    const double north = std::min(std::ceil(extent.north / step) * step, 90.0);
    // Rounded, since a step such as 0.1 is not exact and the quotient may come out just under a
    // whole number; 0 to 20 by 5 gives 4 + 1 = 5 meridians. The counts stay doubles until the
    // limit is checked, as a tiny step could make one too large for an int.
    const double meridians = std::round((east - west) / step) + 1;
    const double parallels = std::round((north - south) / step) + 1;
    if (meridians + parallels > kMaxGraticuleLines) {
        // As short as the step was written: 0.001, not 0.001000; 1e-09, not 0.000000.
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", step);
        Refuse("GRATICULE=: a step of " + std::string(shown) + " degrees makes more than "
               + std::to_string(kMaxGraticuleLines)
               + " lines over this raster; a larger step draws it.");
    }
    // Each line in short pieces, so that it bends where the projection bends it.
    const double lines = meridians + parallels;
    // Aims at no more than two million pieces in all, and at most 1024 a line: 100 lines get 1024
    // each, 20000 lines get 100 each.
    const int pieces = int(std::clamp(2.0e6 / lines, 16.0, 1024.0));
    Collector collect(place, out);
    collect.SetTransform(fromDegrees.get());
    const auto line = [&](double lon0, double lat0, double lon1, double lat1) {
        std::vector<double> lon(std::size_t(pieces) + 1), lat(lon.size());
        for (int i = 0; i <= pieces; ++i) {
            const double t = double(i) / pieces;
            lon[std::size_t(i)] = lon0 + (lon1 - lon0) * t;
            lat[std::size_t(i)] = lat0 + (lat1 - lat0) * t;
        }
        collect.Path(lon, lat, false);
    };
    for (int k = 0; k < int(parallels); ++k) {
        // Multiplied instead of added up, so rounding errors do not pile up from line to line.
        const double lat = south + k * step;
        // A parallel at a pole is a single point, so it is left out.
        if (std::abs(lat) < 90.0)
            line(west, lat, east, lat);
    }
    for (int k = 0; k < int(meridians); ++k) {
        const double lon = west + k * step;
        line(lon, south, lon, north);
    }
}

} // namespace

void RegisterOverlayDrivers()
{
    // GDAL's drivers and options belong to the whole process, so they are set up once, whichever
    // half is called first.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Driver& d : kOverlayDrivers) {
            if (GetGDALDriverManager()->GetDriverByName(d.name) != nullptr)
                continue;
            // Null when no loaded library exports the function; the driver is then missing from
            // OverlayDriverList too.
            auto* call = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, d.function));
            if (call != nullptr)
                call();
        }
        // KML and GPX read nothing but the file; GeoPackage's SQLite reads
        // the file alone. No side-car is ever written.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        CPLSetConfigOption("OGR_SQLITE_JOURNAL", "OFF");
    });
}

// Defined here, so that SourceLayer stays out of the header; the destructor and the moves below
// must come after it, as unique_ptr needs the whole type to delete it.
struct OverlaySources::Layers {
    std::vector<SourceLayer> layers;
};

OverlaySources::OverlaySources() : read_(std::make_unique<Layers>())
{
}
OverlaySources::~OverlaySources() = default;
OverlaySources::OverlaySources(OverlaySources&&) noexcept = default;
OverlaySources& OverlaySources::operator=(OverlaySources&&) noexcept = default;

OverlaySources ReadOverlaySources(const std::vector<std::string>& paths)
{
    RegisterOverlayDrivers();
    OverlaySources sources;
    try {
        // The first refusal ends the reading. Layers read before it stay, but PlaceOverlay looks
        // at the error first and does not use them.
        for (const std::string& path : paths)
            ReadFile(path, sources.read_->layers);
        // PROJ opens its database on the first CRS it looks up; done now,
        // while the program still reads its raster.
        OGRSpatialReference geographic;
        geographic.importFromEPSG(4326);
        geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        // The transformations are thrown away and a failure is passed over here: PlaceLayer makes
        // its own and reports what goes wrong.
        for (const SourceLayer& layer : sources.read_->layers)
            if (layer.crs)
                TransformBetween(*layer.crs, geographic);
    } catch (const Refusal& refusal) {
        sources.error_ = refusal.text;
    }
    return sources;
}

OverlayResult PlaceOverlay(OverlaySources& sources, const OverlayRequest& request)
{
    RegisterOverlayDrivers();
    OverlayResult result;
    if (!sources.error_.empty()) {
        result.error = sources.error_;
        return result;
    }
    try {
        // Stays empty for a map data file or a raster without a CRS; the layers' coordinates are
        // then taken as the grid's or the raster's own.
        std::optional<OGRSpatialReference> target;
        if (!request.cellCoordinates && !request.crsWkt.empty()) {
            target.emplace();
            if (target->importFromWkt(request.crsWkt.c_str()) != OGRERR_NONE)
                Refuse("The raster's CRS cannot be read: an overlay cannot be placed on it.");
            target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        }
        const GridPlace place(request);
        for (SourceLayer& layer : sources.read_->layers) {
            if (!request.cellCoordinates && target && !layer.crs)
                Refuse(layer.shown + ": has no CRS, and the raster has one ("
                       + CrsShortName(*target) + "); the overlay cannot be placed on it.");
            PlaceLayer(layer, request.cellCoordinates || !target ? nullptr : &*target, place,
                       result.geometry);
        }
        if (request.graticuleStep > 0.0) {
            if (!target || !request.placed)
                Refuse("GRATICULE= draws lines of latitude and longitude, which need a raster "
                       "with a geotransform and a CRS; this map has none.");
            if (!(request.graticuleStep <= kMaxGraticuleStep))
                Refuse("GRATICULE=: the step must be a number of degrees above 0, up to 90.");
            MakeGraticule(request, *target, place, result.geometry);
        }
        result.ok = true;
    } catch (const Refusal& refusal) {
        // Drops what was placed before the refusal, so a failed result carries no partial overlay.
        result = OverlayResult{};
        result.error = refusal.text;
    }
    return result;
}

OverlayResult ReadOverlay(const OverlayRequest& request)
{
    OverlaySources sources = ReadOverlaySources(request.paths);
    return PlaceOverlay(sources, request);
}

} // namespace tv
