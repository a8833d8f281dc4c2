/*
 * Turns a raster cell into the text the status line shows for it. CellPlaceText drives the rest:
 * it takes the cell's centre through the geotransform, picks decimals from the cell size, adds the
 * CRS name and, where a transform can be made, latitude and longitude. PROJ is opened by the first
 * transform that needs it, and its table of functions is then shared by every LatLonTransform. A
 * failure at any of these later stages only shortens the text.
 */
#include "map/map_place.h"

#include <dlfcn.h>
#include <proj.h> // declarations only: the library is opened when first needed

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tv {
namespace {

// The few PROJ functions used, from libproj opened at run time: a program
// that never shows a raster with a CRS never loads PROJ and its own
// dependencies.
struct ProjApi {
    // The types come from proj.h through decltype, which does not evaluate its operand, so the
    // program gets the right signatures without linking to the library.
    decltype(&proj_context_create) ContextCreate = nullptr;
    decltype(&proj_context_destroy) ContextDestroy = nullptr;
    decltype(&proj_log_level) LogLevel = nullptr;
    decltype(&proj_create_crs_to_crs) CrsToCrs = nullptr;
    decltype(&proj_normalize_for_visualization) Normalize = nullptr;
    decltype(&proj_trans) Trans = nullptr;
    decltype(&proj_destroy) Destroy = nullptr;
};

// Function is deduced from the field passed in, so the symbol is cast to the type that field
// declares. False means the library lacks the name.
template <class Function>
bool Bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never destroyed: transforms kept in statics are released at exit after it.
const ProjApi* Proj()
{
    // Runs once, even with several threads calling. A failure is kept as well: later calls get
    // nullptr at once and do not search for the library again.
    static const ProjApi* const api = []() -> const ProjApi* {
        // RTLD_NOW resolves the library's symbols here, so a missing dependency shows as a failed
        // open and not in the middle of a call.
        void* library = dlopen("libproj.so.25", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        auto loaded = std::make_unique<ProjApi>();
        // A table with even one name missing is dropped, so callers test only the table pointer
        // and not each function.
        const bool all = Bind(library, "proj_context_create", loaded->ContextCreate)
                      && Bind(library, "proj_context_destroy", loaded->ContextDestroy)
                      && Bind(library, "proj_log_level", loaded->LogLevel)
                      && Bind(library, "proj_create_crs_to_crs", loaded->CrsToCrs)
                      && Bind(library, "proj_normalize_for_visualization", loaded->Normalize)
                      && Bind(library, "proj_trans", loaded->Trans)
                      && Bind(library, "proj_destroy", loaded->Destroy);
        return all ? loaded.release() : nullptr;
    }();
    return api;
}

std::string Fixed(double value, int decimals)
{
    // A number of more than 63 characters is cut by snprintf, which keeps within the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

MapPoint PointAt(const std::array<double, 6>& g, double pixel, double line)
{
    return {g[0] + pixel * g[1] + line * g[2], g[3] + pixel * g[4] + line * g[5]};
}

MapPoint CellCentre(const DataSource& source, int column, int row)
{
    return PointAt(source.GeoTransform, column - 0.5, row - 0.5);
}

std::string CrsName(const DataSource& source)
{
    if (source.Epsg > 0)
        return "EPSG:" + std::to_string(source.Epsg);
    const std::string& wkt = source.CrsWkt;
    // The first quoted text after a bracket is the name of the outermost WKT element:
    // PROJCS["A",GEOGCS["B"... gives A.
    const std::size_t open = wkt.find("[\"");
    if (open == std::string::npos)
        return wkt.empty() ? std::string() : std::string("unnamed CRS");
    const std::size_t close = wkt.find('"', open + 2);
    if (close == std::string::npos || close == open + 2)
        return "unnamed CRS";
    return wkt.substr(open + 2, close - open - 2);
}

int PlaceDecimals(const std::array<double, 6>& g)
{
    // The lengths of one step along a row and one down a column, which hold for rotated rasters
    // too. The finer of the two sets the decimals.
    double step = std::min(std::hypot(g[1], g[4]), std::hypot(g[2], g[5]));
    // Written as a negation so that NaN is caught along with zero.
    if (!(step > 0.0))
        step = std::max(std::hypot(g[1], g[4]), std::hypot(g[2], g[5]));
    if (!(step > 0.0) || !std::isfinite(step))
        return 1;
    // A step of 0.25 gives ceil(0.60) + 1 = 2 decimals; a step of 30 gives ceil(-1.48) + 1 = 0,
    // raised to 1.
    return std::clamp(int(std::ceil(-std::log10(step))) + 1, 1, 9);
}

LatLonTransform::LatLonTransform(const std::string& crsWkt)
{
    const ProjApi* api = crsWkt.empty() ? nullptr : Proj();
    if (!api)
        return;
    PJ_CONTEXT* context = api->ContextCreate();
    if (!context)
        return;
    // PROJ would otherwise print its errors to stderr; here a failure shows only as an invalid
    // transform.
    api->LogLevel(context, PJ_LOG_NONE);
    PJ* raw = api->CrsToCrs(context, crsWkt.c_str(), "EPSG:4326", nullptr);
    // Easting before northing and longitude before latitude, as the
    // geotransform gives its x and y whatever the CRS's axis order.
    PJ* ordered = raw ? api->Normalize(context, raw) : nullptr;
    // Normalize returns a new object, so the first one is released whether or not that succeeded.
    if (raw)
        api->Destroy(raw);
    if (!ordered) {
        api->ContextDestroy(context);
        return;
    }
    context_ = context;
    transform_ = ordered;
}

LatLonTransform::~LatLonTransform()
{
    const ProjApi* api = Proj();
    if (!api)
        return;
    // The transform goes before the context it was created in.
    if (transform_)
        api->Destroy(static_cast<PJ*>(transform_));
    if (context_)
        api->ContextDestroy(static_cast<PJ_CONTEXT*>(context_));
}

std::optional<LatLon> LatLonTransform::Of(MapPoint point) const
{
    if (!transform_)
        return std::nullopt;
    PJ_COORD in{};
    in.xyzt.x = point.X;
    in.xyzt.y = point.Y;
    in.xyzt.z = 0.0;
    // HUGE_VAL is how PROJ is told that the coordinate has no time.
    in.xyzt.t = HUGE_VAL;
    // Proj() needs no test here: transform_ is set only after the table was loaded.
    const PJ_COORD out = Proj()->Trans(static_cast<PJ*>(transform_), PJ_FWD, in);
    const double longitude = out.xyzt.x;
    const double latitude = out.xyzt.y;
    // PROJ reports a point it cannot transform as HUGE_VAL, which the finite test turns into no
    // place.
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || std::fabs(latitude) > 90.0)
        return std::nullopt;
    return LatLon{latitude, longitude};
}

std::string LatLonText(LatLon place)
{
    // Rounded first, so that a place just south of the equator is not "0.0000 S".
    const double latitude = std::round(place.Latitude * 1e4) / 1e4;
    double longitude = std::round(place.Longitude * 1e4) / 1e4;
    // Brings the longitude into -180..180: 190 becomes -170 and is shown as 170.0000 W.
    while (longitude > 180.0)
        longitude -= 360.0;
    while (longitude < -180.0)
        longitude += 360.0;
    return Fixed(std::fabs(latitude), 4) + (latitude < 0.0 ? " S  " : " N  ")
         + Fixed(std::fabs(longitude), 4) + (longitude < 0.0 ? " W" : " E");
}

std::string CellPlaceText(const DataSource& source, int column, int row)
{
    if (!source.HasGeoTransform)
        return {};
    const MapPoint point = CellCentre(source, column, row);
    const int decimals = PlaceDecimals(source.GeoTransform);
    std::string text = "x " + Fixed(point.X, decimals) + "  y " + Fixed(point.Y, decimals);
    const std::string name = CrsName(source);
    if (name.empty())
        return text;
    text += "  " + name;

    // Main thread only: the window's status line.
    static std::string keptWkt;
    static std::unique_ptr<LatLonTransform> kept;
    // A transform that could not be made is kept too, so a CRS that PROJ rejects is not tried
    // again at each mouse move.
    if (!kept || keptWkt != source.CrsWkt) {
        kept = std::make_unique<LatLonTransform>(source.CrsWkt);
        keptWkt = source.CrsWkt;
    }
    if (const std::optional<LatLon> place = kept->Of(point))
        text += "  " + LatLonText(*place);
    return text;
}

} // namespace tv
