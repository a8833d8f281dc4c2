#pragma once
// The raster reader's confinement, entered before a file is looked at: no
// socket can be made (so no address in any file, however spelt, is
// fetched), no core file is left, and the memory it may take is bounded.

#include <cstdint>
#include <string>

namespace tv {

// Empty when entered, else what failed; the reader then reads nothing.
std::string EnterSandbox(std::uint64_t memoryBytes);

} // namespace tv
