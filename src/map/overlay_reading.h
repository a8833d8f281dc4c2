#pragma once
// Reading overlays with OGR and making graticules, in the raster reader
// program alone (it links GDAL): every layer's lines, polygon rings and
// points transformed from the layer's CRS to the raster's and onto the
// grid (map/overlay_geometry.h).

#include <memory>
#include <string>
#include <vector>

#include "map/overlay_geometry.h"
#include "map/overlay_wire.h"

namespace tv {

// The vector drivers a file may be read with: ESRI Shapefile, GeoJSON,
// GPKG, KML, GPX, FlatGeobuf, registered alone (no VRT, no network service).
void RegisterOverlayDrivers();

// The files read, before the raster they are drawn over is known: every
// layer's geometry in its own CRS, or the message that says why not.
class OverlaySources {
public:
    OverlaySources();
    ~OverlaySources();
    OverlaySources(OverlaySources&&) noexcept;
    OverlaySources& operator=(OverlaySources&&) noexcept;

private:
    friend OverlaySources ReadOverlaySources(const std::vector<std::string>& paths);
    friend OverlayResult PlaceOverlay(OverlaySources& sources, const OverlayRequest& request);
    struct Layers;
    std::unique_ptr<Layers> read_;
    std::string error_;
};

OverlaySources ReadOverlaySources(const std::vector<std::string>& paths);

// The sources placed on the grid of `request` (its paths are not looked at),
// with the graticule it asks for: the geometry, or the message that says why not.
OverlayResult PlaceOverlay(OverlaySources& sources, const OverlayRequest& request);

// Both at once.
OverlayResult ReadOverlay(const OverlayRequest& request);

} // namespace tv
