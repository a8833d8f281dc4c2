#pragma once
// How an overlay request travels to the raster reader program, in two
// parts, so that the files can be read while the raster they are drawn over
// is still being read: the graticule's step and the files as arguments,
//
//   tessaview-raster-reader --overlay SECONDS MEMORY PARENT STEP FILE...
//
// and later, once the raster is known, where its grid lies, as a text of
// fields separated by NUL bytes (CELLS PLACED GT0 .. GT5 COLUMNS ROWS
// CRS-WKT) in a memory file. Every number is written so that it reads back
// exactly.

#include <optional>
#include <string>
#include <vector>

#include "map/overlay_geometry.h"

namespace tv {

inline constexpr char kOverlayMode[] = "--overlay";
// The reader's exit status when it ran out of memory.
inline constexpr int kOverlayOutOfMemory = 3;
// A place text longer than this is no program's.
inline constexpr std::size_t kMaxOverlayPlaceBytes = std::size_t{16} << 20;

// The request's arguments, from STEP on.
std::vector<std::string> OverlayArguments(const OverlayRequest& request);
// Where the request's grid lies.
std::string OverlayPlaceText(const OverlayRequest& request);

// The step and files of those arguments into `request`; false when they are not such.
bool ReadOverlayArguments(const std::vector<std::string>& arguments, OverlayRequest& request);
// The place of that text into `request`; false when it is not such.
bool ReadOverlayPlace(const std::string& text, OverlayRequest& request);

} // namespace tv
