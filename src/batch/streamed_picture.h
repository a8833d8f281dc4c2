#pragma once
// A picture drawn and written a band of rows at a time, so that it is never
// held whole: for pictures larger than memory allows, or than one image can
// be. The file is byte for byte the one SaveBitmapCopy writes of the whole
// picture.

#include <cstdint>
#include <functional>
#include <optional>

#include <QImage>
#include <QString>

#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

// Pictures of more pixel bytes than this are written in bands by a batch run.
inline constexpr std::int64_t kStreamPictureBytes = std::int64_t{256} << 20;

// Whether the picture of `model` and `view` is to be written in bands.
bool StreamsPicture(const MapModel& model, const ViewSettings& view);

// A BMP's sizes are 32-bit: one of width x height pixels that would pass
// 4 GiB cannot be written. nullopt when it fits, else the note that says so
// and suggests PNG.
std::optional<QString> BmpSizeProblem(std::int64_t width, std::int64_t height);

// Draws the picture in bands of `bandRows` rows (0 chooses some 16 MiB of
// pixels a band; a PNG's bands are made whole pieces of its deflated rows)
// and writes it to `fileName` as SaveBitmapCopy would (PNG
// for a name ending in .png). False with `drawError` set when the picture
// cannot be drawn or a BMP would pass 4 GiB, with `writeError` set when the
// file cannot be written; the file is then left as it was. `drawOver`, when
// given, draws over each band (its rows from `top`) before it is written.
using BandOverDrawing = std::function<void(QImage& band, int top)>;
bool WritePictureInBands(const MapModel& model, const ViewSettings& view, const QString& fileName,
                         QString* drawError, QString* writeError, int bandRows = 0,
                         const BandOverDrawing& drawOver = {});

// The grid rows of a picture written in bands, from whoever holds them: fills
// `rows` with grid rows [first, last] (DrawMapPictureBandOfRows's model of
// some rows); [nextFirst, nextLast] are those the band after will ask for
// (nextFirst > nextLast: none), to be read meanwhile. False with `error` set
// when they cannot be had.
using GridRowSource = std::function<bool(int first, int last, int nextFirst, int nextLast,
                                         MapModel& rows, QString* error)>;

// WritePictureInBands for a model of which only the shape is held
// (`shape`: sizes, items, ranges and source; no cells), its rows taken from
// `source` a band at a time: the same file, byte for byte.
bool WritePictureFromRows(const MapModel& shape, const ViewSettings& view, const QString& fileName,
                          const GridRowSource& source, QString* drawError, QString* writeError,
                          int bandRows = 0, const BandOverDrawing& drawOver = {});

} // namespace tv
