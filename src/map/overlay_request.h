#pragma once
// How an overlay request travels to the raster reader program: as its
// arguments after the mode word, every number written so that it reads back
// exactly.
//
//   tessaview-raster-reader --overlay SECONDS MEMORY PARENT STEP CELLS PLACED
//       GT0 .. GT5 COLUMNS ROWS CRS-WKT FILE...

#include <optional>
#include <string>
#include <vector>

#include "map/overlay_geometry.h"

namespace tv {

inline constexpr char kOverlayMode[] = "--overlay";
// The reader's exit status when it ran out of memory.
inline constexpr int kOverlayOutOfMemory = 3;

// The request's arguments, from STEP on.
std::vector<std::string> OverlayArguments(const OverlayRequest& request);

// The request of those arguments; nullopt when they are not such.
std::optional<OverlayRequest> OverlayRequestOf(const std::vector<std::string>& arguments);

} // namespace tv
