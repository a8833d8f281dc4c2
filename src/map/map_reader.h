#pragma once
// Reading a map data file into a MapModel. Plain C++: no window, no menus.

#include <string>
#include <string_view>

#include "map/map_model.h"

namespace tv {

// Largest number of data columns or data rows a file may give: it keeps every
// picture dimension (at most 9 pixels per cell) far inside int. The grid must
// also fit in a quarter of the machine's physical memory.
inline constexpr int kMaxGridSide = 1'000'000;

enum class MapReadStatus {
    Ok,          // model filled
    CannotOpen,  // missing or unreadable file: no message, the caller falls back
    Malformed,   // the file opened but is not a well-formed map data file
};

struct MapReadResult {
    MapReadStatus status = MapReadStatus::CannotOpen;
    MapModel model;      // filled only when status is Ok; empty otherwise
    std::string error;   // for Malformed: names the file and the line, e.g.
                         // survey.txt, line 7: "3,5" is not a number
};

// Reads the file at `path` in one pass. `displayName` is the name used in
// error messages (normally the file-name part of the path).
MapReadResult ReadMapData(const std::string& path);

// The same on text already in memory; `displayName` prefixes error messages.
MapReadResult ParseMapData(std::string_view text, std::string_view displayName);

// Strips leading and trailing blanks and tabs.
std::string TrimName(std::string_view text);

} // namespace tv
