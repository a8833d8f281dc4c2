#pragma once
// A saved picture's world file and .prj, so a GIS puts it at its place.

#include <array>
#include <optional>

#include <QString>

#include "map/map_model.h"

namespace tv {

// "WorldFile must be YES or NO."
extern const QString WorldFileValueNote;
// "WORLDFILE=YES needs a single picture saved as .png or .bmp."
extern const QString WorldFilePictureNote;
// Said after the data file's name: ": has no georeference; WORLDFILE=YES cannot place its picture."
extern const QString WorldFileNoPlaceNote;

// Whether WORLDFILE= asks for one: empty or NO no, YES or TRUE yes (the
// value upper-cased), anything else nothing.
std::optional<bool> WorldFileWanted(const QString& value);

// The six numbers of the world file for a picture of `pixelScale` pixels a
// cell (or, with `pixelReduction` k above 1, one pixel a block of k x k
// cells) drawn from a raster placed by GDAL's `geoTransform`: x size of a
// pixel, the two rotation terms, y size, and the centre of the picture's
// top-left pixel. The picture begins one of its cells (the margin) above
// and left of the raster's first cell.
std::array<double, 6> WorldFileNumbers(const std::array<double, 6>& geoTransform, int pixelScale,
                                       int pixelReduction = 1);

// GDAL's geotransform of that picture: the corner of its top-left pixel
// first, so a GeoTIFF of it puts every cell's square at its cell's place.
std::array<double, 6> PictureGeoTransform(const std::array<double, 6>& geoTransform, int pixelScale,
                                          int pixelReduction = 1);

// "map.pgw" beside "map.png", "map.bpw" beside "map.bmp" (the case of the
// picture's ending kept: "MAP.BPW" beside "MAP.BMP").
QString WorldFileName(const QString& pictureName);
QString PrjFileName(const QString& pictureName);

// Writes the world file, and the .prj where the source has a CRS, beside the
// saved picture, each whole or not at all. On failure false, `error` worded
// as a picture's ("Cannot create file ...").
bool SaveWorldFile(const DataSource& source, int pixelScale, int pixelReduction,
                   const QString& pictureName, QString* error);

} // namespace tv
