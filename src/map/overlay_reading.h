#pragma once
// Reading overlays with OGR and making graticules, in the raster reader
// program alone (it links GDAL): every layer's lines, polygon rings and
// points transformed from the layer's CRS to the raster's and onto the
// grid (map/overlay_geometry.h).

#include "map/overlay_geometry.h"
#include "map/overlay_wire.h"

namespace tv {

// The vector drivers a file may be read with: ESRI Shapefile, GeoJSON,
// GPKG, KML, GPX, FlatGeobuf, registered alone (no VRT, no network service).
void RegisterOverlayDrivers();

// What the request makes: the geometry, or the message that says why not.
OverlayResult ReadOverlay(const OverlayRequest& request);

} // namespace tv
