#pragma once
// The whole picture of a grid read a window at a time, drawn and written a
// band of rows at a time: each band's cells are read at full resolution and
// drawn as the whole model would draw them, so the file holds the very
// pixels of the whole picture without the grid ever being held whole.

#include <QString>

#include "map/grid_source.h"
#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

// Writes the picture of `view` of the grid `source` reads, whose shell
// (ModelShellOf, with the item's exact range) is `shell`, to `fileName` as
// SaveBitmapCopy would write it whole. False with `drawError` set when it
// cannot be drawn or read, with `writeError` when the file cannot be
// written; the file is then left as it was. `bandCells` bounds the cells
// read at a time (0: some sixteen million).
bool WriteTiledPicture(GridSource& source, const MapModel& shell, const ViewSettings& view,
                       const QString& fileName, QString* drawError, QString* writeError,
                       std::int64_t bandCells = 0);

} // namespace tv
