#pragma once
// A raster read's result as the raster reader program hands it to the
// program: written into a memory file (memfd) by the reader, read back by the
// program once the reader has ended. The reader may have been subverted by
// the file it read, so what comes back is checked whole before it is used:
// every count against the bytes there are, every cell's values inside the
// values, every name and range as a model needs them.

#include <optional>

#include "map/raster_reader.h"

namespace tv {

// Writes `result` at the start of `fd`; false when the file cannot take it.
bool WriteRasterResult(int fd, const RasterReadResult& result);

// The result in `fd`, or nullopt when it is not one a reader wrote whole.
std::optional<RasterReadResult> ReadRasterResult(int fd);

} // namespace tv
