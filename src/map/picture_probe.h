#pragma once
// What lies under one pixel of a map picture: a cell of the grid with its
// value, or a point of the colour bar with the value it stands for. A
// function of the model, the view settings and the pixel, so the status
// line never needs the picture itself.

#include <QString>

#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

struct PictureProbe {
    enum class Place { Nothing, Cell, Bar };
    Place Where = Place::Nothing;

    // A data cell (margin cells count as nothing): its grid column and row,
    // which are the numbers its cell line gives.
    int Column = 0;
    int Row = 0;
    bool HasData = false;   // a cell line named it, with a value other than the no-data value
    float Value = 0.0f;     // its value at the item's position, as read

    // A point of the colour bar. Within the ticks it stands for BarValue, on
    // the labels' scale (after the multiplier when the fixed range is in
    // force); beyond them it stands for no value a cell can show, and
    // BarValue is the range end on that side.
    enum class Side { Within, Below, Above };
    Side BarSide = Side::Within;
    long double BarValue = 0.0L;
    long double BarStep = 0.0L;   // how much one pixel column of the bar spans
};

// The probe of pixel (x, y) of the picture that DrawMapPicture makes from
// `model` and `view`. Nothing outside it, over the margins, the ticks, the
// labels, or when that picture cannot be made.
PictureProbe ProbePicture(const MapModel& model, const ViewSettings& view, int x, int y);

// The status line for a probe:
//   "Column 12, row 7, Depth: 3.5"        (the value in the general 15-digit format)
//   "Column 12, row 7, Depth: 116.7 (x 0.1 = 11.67)"   (a multiplier other than 1
//                                         in force: the value on the bar's scale too)
//   "Column 12, row 7, Depth: no data"
//   "Color bar, Depth: 12.75"             (as many decimals as one bar column resolves)
//   "Color bar, Depth: below the range bottom 0"
//   "Color bar, Depth: above the range top 25.5"
// and empty for nothing.
QString ProbeText(const MapModel& model, const ViewSettings& view, const PictureProbe& probe);

} // namespace tv
