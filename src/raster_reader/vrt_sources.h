#pragma once
// What a VRT may take its pixels from. A VRT is XML naming other files, and
// GDAL goes by a file's bytes, not its name, so any file may be one. Before a
// pixel is read, every source it names (and every source of the VRTs those
// name) is found with GDAL's own XML parser, as the VRT driver finds them,
// and must be a regular local file; a raw band, which turns any bytes into
// pixels, must read a file in the VRT's folder or below it.

#include <string>
#include <string_view>

namespace tv {

inline constexpr int kMaxVrtDepth = 8;      // a VRT naming a VRT naming ...
inline constexpr int kMaxVrtSources = 1000; // sources named, counted each time they are reached
inline constexpr std::size_t kMaxVrtBytes = std::size_t{256} << 20;

// Empty when `path` is no VRT or one whose sources may all be read; else
// the message refusing it, starting with `displayName` and naming the source.
std::string VrtSourceRefusal(const std::string& path, std::string_view displayName);

} // namespace tv
