#pragma once
// A raster read's result as the raster reader program hands it to the
// program: written into a memory file (memfd) by the reader, read back by the
// program once the reader has said it is done. The reader may have been
// subverted by the file it read, so what comes back is checked whole before
// it is used: every count against the bytes there are, every cell's values
// inside the values, every name and range as a model needs them. The
// program seals the file against writing first; sealed, the model's values
// stay where they lie in the mapped file, with no copy.

#include <optional>

#include "map/raster_reader.h"

namespace tv {

// Writes `result` at the start of `fd`; false when the file cannot take it.
bool WriteRasterResult(int fd, const RasterReadResult& result);

// The result in `fd`, or nullopt when it is not one a reader wrote whole.
// A memory file made with MFD_ALLOW_SEALING is sealed against writing and
// growing or shrinking, and the model's Values use its mapping.
std::optional<RasterReadResult> ReadRasterResult(int fd);

} // namespace tv
