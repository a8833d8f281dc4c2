#pragma once
// An overlay's geometry as the raster reader program hands it back: written
// into a memory file by the reader, read back by the program once the
// reader has said it is whole. The reader may have been subverted by the
// file it read, so every count is checked against the bytes there are and
// every coordinate is a finite number before the geometry is used.

#include <optional>
#include <string>

#include "map/overlay_geometry.h"

namespace tv {

// What the reader made: the geometry, or why there is none.
struct OverlayResult {
    bool ok = false;
    OverlayGeometry geometry; // when ok
    std::string error;        // when not: the whole message, naming the file
};

// Writes `result` at the start of `fd`; false when the file cannot take it.
bool WriteOverlayResult(int fd, const OverlayResult& result);

// The result in `fd`, or nullopt when it is not one a reader wrote whole.
std::optional<OverlayResult> ReadOverlayResult(int fd);

} // namespace tv
