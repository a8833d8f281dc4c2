#pragma once
// Vector overlays and graticules over a map's grid: coastlines, survey
// outlines and tracks from vector files, and lines of equal latitude and
// longitude, placed on the grid of a model. OGR reads the files in the
// raster reader program (map/raster_process.h), never in the program itself;
// what comes back is checked before it is used.
//
// Coordinates are in grid units: the model's column c and row r (1-based,
// as MapModel numbers them) have their cell's centre at x = c, y = r, so a
// raster's pixel/line coordinate (p, l) is x = p + 0.5, y = l + 0.5. A
// map data file has no place on the Earth: there an overlay's coordinates
// are taken as columns and rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/map_model.h"

namespace tv {

struct OverlayPath {
    std::vector<std::array<double, 2>> points;
    bool closed = false; // a polygon's ring: the last point joins the first
};

struct OverlayGeometry {
    std::vector<OverlayPath> paths;
    std::vector<std::array<double, 2>> points; // drawn as small crosses

    bool Empty() const { return paths.empty() && points.empty(); }
    std::size_t VertexCount() const;
};

// Graticule steps in degrees: a positive number up to 90. Finer steps are
// refused where they would make more than kMaxGraticuleLines lines over the
// raster.
inline constexpr double kMaxGraticuleStep = 90.0;
inline constexpr int kMaxGraticuleLines = 20000;

// What the reader program is asked for: the files, the graticule step (0:
// none) and where the grid lies (from the model).
struct OverlayRequest {
    std::vector<std::string> paths;
    double graticuleStep = 0.0;
    bool cellCoordinates = true;          // a map data file: no georeference at all
    bool placed = false;                  // a geotransform (else pixel/line coordinates)
    std::array<double, 6> geoTransform{}; // GDAL's order
    std::string crsWkt;                   // empty: no CRS
    int columns = 0;                      // the grid's data columns and rows
    int rows = 0;
};

OverlayRequest OverlayRequestFor(const std::vector<std::string>& paths, double graticuleStep,
                                 const MapModel& model);

// Reads every layer of every file in `paths` (local vector files: ESRI
// Shapefile, GeoJSON, GeoPackage, KML, GPX, FlatGeobuf) and, with
// `graticuleStep` above 0, makes the graticule, all placed on `model`'s grid.
// False with `error` (naming the file) when a file cannot be read, a layer
// without a CRS lies over a raster with one, a layer cannot be transformed to
// the raster's CRS, or a graticule is asked for where there is no CRS.
bool LoadOverlayGeometry(const std::vector<std::string>& paths, double graticuleStep,
                         const MapModel& model, OverlayGeometry* out, std::string* error);

// The same for a request, in `program` (RasterReaderProgram()).
bool LoadOverlayInReader(const std::string& program, const OverlayRequest& request,
                         OverlayGeometry* out, std::string* error);

// An overlay read started before the raster it is drawn over is known: the
// reader program reads the files meanwhile and places them once told where,
// so that a batch run waits for little more than the placing.
class OverlayLoad {
public:
    OverlayLoad() = default;
    ~OverlayLoad(); // a reader still running is stopped
    OverlayLoad(const OverlayLoad&) = delete;
    OverlayLoad& operator=(const OverlayLoad&) = delete;

    // Starts reading the request's files (its place is not looked at) in
    // `program`; false with `error` when the reader cannot be started.
    bool Start(const std::string& program, const OverlayRequest& request, std::string* error);
    bool Started() const { return pid_ > 0; }
    // Places them on the grid `place` gives (its paths and step are not
    // looked at) and waits for the result. Once a Start.
    bool Finish(const OverlayRequest& place, OverlayGeometry* out, std::string* error);

private:
    void Stop();

    int pid_ = -1;
    int result_ = -1;     // the memory file of the result
    int ready_ = -1;      // the read end of the reader's ready pipe
    int place_ = -1;      // the memory file of the place
    int placeGiven_ = -1; // the event file that says it is there
    int seconds_ = 1;
    std::uint64_t memory_ = 0;
    std::string shown_;
};

} // namespace tv
