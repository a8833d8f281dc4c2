#pragma once
// Drawing an overlay's geometry over a batch picture: lines one pixel wide
// without antialiasing and points as small crosses, inside the grid's data
// cells only (the empty margin, the bar and the labels stay as drawn), so
// the same picture comes out byte for byte on every machine, whole or in
// bands of rows, at every pixel scale and reduction.

#include <cstdint>

#include <QImage>

#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/overlay_geometry.h"

namespace tv {

// Half the width of a point's cross, in pixels: a cross is 5 pixels across.
inline constexpr int kOverlayCrossArm = 2;

// Draws `geometry` (grid units) in `color` (a ColorValue, red in the low
// byte) over `picture`, which holds the rows from `top` of the picture of
// `model` drawn with `view` (all of it, with `top` 0).
void DrawOverlay(const OverlayGeometry& geometry, std::uint32_t color, const MapModel& model,
                 const ViewSettings& view, QImage& picture, int top = 0);

} // namespace tv
