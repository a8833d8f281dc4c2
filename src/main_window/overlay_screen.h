#pragma once
// Overlays as the view shows them: the lines, outlines and crosses of an
// overlay geometry drawn over the zoomed grid at the screen's own resolution,
// one device pixel wide and without antialiasing, from the geometry itself,
// so they stay sharp at every zoom (the saved picture carries them as the
// batch run draws them instead).

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include "map/overlay_drawing.h"
#include "map/overlay_geometry.h"

namespace tv {

// Where grid units fall in a picture: the picture point (pixel i spans
// [i, i + 1)) of grid coordinate x is x * Scale + Offset, across and down
// alike. Cell c's centre, at x = c, is the middle of its square.
struct OverlayPlacement {
    double Scale = 1.0;
    double Offset = 0.5;
};
// For a picture of `cell` pixels a cell (1..9), or, with `reduction` k above
// 1, of 1/k pixel a cell, where cells 1..k make the reduced grid's cell 1.
OverlayPlacement PlacementIn(int cell, int reduction);

// The device pixels that show the grid's data cells, the margin cells
// around them left out as the saved picture leaves them: of a grid part
// `gridSize` picture pixels large, `cell` pixels a cell, shown at `zoom`
// and `scroll`. A device pixel is in when its middle shows a data cell.
QRect DataCellsOnScreen(QSize gridSize, int cell, double zoom, QPointF scroll);

// Draws `geometry` in `colour` into `target`, whose pixels are device
// pixels: picture point p lands at p * zoom - scroll. Nothing is drawn
// outside `clip`; segments far outside it cost no drawing. A point's cross,
// `crossArm` device pixels each way, is drawn where its middle is inside.
void DrawOverlayOnScreen(QImage& target, const OverlayGeometry& geometry,
                         const OverlayPlacement& placement, double zoom, QPointF scroll, QRect clip,
                         QRgb colour, int crossArm = kOverlayCrossArm);

// The device pixel a grid coordinate lands on, as DrawOverlayOnScreen
// places it.
QPoint DevicePixelOf(double x, double y, const OverlayPlacement& placement, double zoom,
                     QPointF scroll);

} // namespace tv
