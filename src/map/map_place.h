#pragma once
// Where a cell of a raster lies on the Earth: its map coordinates from the
// raster's geotransform, and latitude and longitude where its CRS can be
// transformed to WGS 84. A map data file has no place; every function here
// then gives nothing.

#include <array>
#include <optional>
#include <string>

#include "map/map_model.h"

namespace tv {

struct MapPoint {
    double X = 0.0;
    double Y = 0.0;
};

// The point at raster pixel coordinates (pixel, line): GDAL's convention,
// (0, 0) the top-left corner of the first cell, (0.5, 0.5) its centre.
MapPoint PointAt(const std::array<double, 6>& geoTransform, double pixel, double line);

// The centre of the model's grid cell (column, row); the grid's first data
// cell is column 1, row 1 (the raster's first pixel).
MapPoint CellCentre(const DataSource& source, int column, int row);

// The CRS's EPSG code ("EPSG:32633"), else the name its WKT gives, else empty.
std::string CrsName(const DataSource& source);

// How many decimals resolve a tenth of a cell of this geotransform (1..9).
int PlaceDecimals(const std::array<double, 6>& geoTransform);

// Latitude and longitude in degrees.
struct LatLon {
    double Latitude = 0.0;
    double Longitude = 0.0;
};

// The transform from a CRS to WGS 84, through PROJ loaded the first time one
// is made. Invalid when PROJ cannot be loaded or cannot transform the CRS.
class LatLonTransform {
public:
    explicit LatLonTransform(const std::string& crsWkt);
    ~LatLonTransform();
    LatLonTransform(const LatLonTransform&) = delete;
    LatLonTransform& operator=(const LatLonTransform&) = delete;

    bool Valid() const { return transform_ != nullptr; }
    // The point's latitude and longitude; nothing where it has none.
    std::optional<LatLon> Of(MapPoint point) const;

private:
    void* context_ = nullptr;
    void* transform_ = nullptr;
};

// "52.1234 N  4.5678 E"
std::string LatLonText(LatLon place);

// The place of a cell for the status line, after its value:
//   "x 512345.0  y 4012345.0  EPSG:32633  36.2345 N  15.1234 E"
//   "x 512345.0  y 4012345.0"            (a raster without a CRS)
// and empty without a geotransform. The transform of the last CRS asked for
// is kept, so moving the mouse does not build one anew.
std::string CellPlaceText(const DataSource& source, int column, int row);

} // namespace tv
