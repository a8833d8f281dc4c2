#pragma once
// Pictures a GIS or a globe puts at their place: SAVE=name.tif writes the
// whole picture as a GeoTIFF (RGB, tiled, DEFLATE) with the raster's CRS
// and a geotransform that puts every cell's square on its cell, margins and
// bar outside the grid's extent; SAVE=name.kmz writes a KMZ whose ground
// overlay is the grid part of the picture (warped to WGS 84 where the CRS is
// not WGS 84's longitude and latitude) and whose screen overlay is the
// colour bar. GDAL makes them in the raster reader program; what it hands
// back is checked and written here as every picture is (picture_saving.h).

#include <QImage>
#include <QString>

#include "batch/streamed_picture.h"
#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

enum class GeoPictureType { None, GeoTiff, Kmz };

// GeoTiff for a name ending in ".tif" or ".tiff", Kmz for ".kmz", any case.
GeoPictureType GeoPictureTypeOf(const QString& fileName);

// "SAVE=name.tif and SAVE=name.kmz write single pictures or series, not posters."
extern const QString GeoPicturePosterNote;

// Why a picture of `source` cannot be saved as `type`, said after the data
// file's name (": has no georeference; SAVE=name.tif cannot place its
// picture."), or empty when it can.
QString GeoPictureSourceProblem(const DataSource& source, GeoPictureType type);

// Writes the picture of `model` drawn with `view` as a GeoTIFF or KMZ named
// `fileName` (GeoPictureTypeOf). `picture` is that picture when drawn
// already; when null it is drawn here a band at a time, so a picture too
// large to hold is never held, and `drawOver` draws over each band as
// WritePictureInBands does. `title` names a KMZ's overlay. False with
// `note` set (what to say after the data file's name) when GDAL cannot make
// it, or with `writeError` set, worded as SaveBitmapCopy's, when the file
// cannot be written; the file is then left as it was. `bandRows` 0 chooses
// some 4 MiB of pixels a band.
bool SaveGeoreferencedPicture(const MapModel& model, const ViewSettings& view,
                              const QImage* picture, const QString& fileName, const QString& title,
                              QString* note, QString* writeError,
                              const BandOverDrawing& drawOver = {}, int bandRows = 0);

} // namespace tv
