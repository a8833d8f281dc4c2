#pragma once
// A batch run's raster read a band of rows at a time through a raster
// session (map/raster_session.h), never whole: for a raster whose picture is
// written in bands or whose whole model would pass the run's memory budget.
// The picture is byte for byte the one drawn from the whole model.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "batch/batch_frames.h"
#include "batch/command_line.h"
#include "batch/streamed_picture.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/raster_session.h"

namespace tv {

// A whole model of more bytes than this is not read whole by a batch run:
// TESSAVIEW_MEMORY (MiB) when set, else 256 MiB.
std::int64_t BatchModelBudget();

// The bytes a whole read of the raster would hold.
std::int64_t WholeModelBytes(const RasterSession::Info& info);

struct StreamedRaster {
    std::unique_ptr<RasterSession> session;
    // The model's shape: sizes, items, value positions, source; ranges 0 to
    // 1 (a batch run's range is its own); no cells, no values.
    MapModel shape;
    std::string note;  // what a whole read would have said it left out
    QString readError; // why the last read failed, in a whole read's words
};

// The session for `path` when a batch run under `options` is to stream it:
// a raster file (not a map data file) whose model would pass the budget or
// whose picture is written in bands. nullopt when it is to be read whole, or
// cannot be opened (the whole read then says why).
std::optional<StreamedRaster> OpenStreamedRaster(const std::string& path,
                                                 const BatchOptionTexts& options,
                                                 std::int64_t budget = BatchModelBudget());

// Options of the reading and drawing, for tests: 0 takes the defaults.
struct StreamOptions {
    std::int64_t bandBytes = 0; // of values read at once (16 MiB)
    int pictureRows = 0;        // pixel rows a band of the picture
};

// The picture of `view` (a batch run's: FixedRange) written to `fileName` as
// WritePictureInBands writes the whole model's; errors as it gives them.
bool WriteStreamedRaster(StreamedRaster& raster, const ViewSettings& view, const QString& fileName,
                         QString* drawError, QString* writeError,
                         const StreamOptions& options = {}, const BandOverDrawing& drawOver = {});

// RANGE=ALL's first pass: the least and greatest value times `factor` of
// `items`, as ValueSpan takes them from a whole model.
bool FindStreamedRange(StreamedRaster& raster, const std::vector<int>& items, float factor,
                       const NoDataSettings& noData, FoundRange* range, QString* error,
                       const StreamOptions& options = {});

} // namespace tv
