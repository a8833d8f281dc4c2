#pragma once
// Large synthetic map data files for the benchmarks: every cell of a
// columns x rows grid named once, in row order, with `values` reals each.

#include <string>

namespace tv::bench {

// The text of such a file (about 27 bytes per cell line for 3 values).
std::string GridText(int columns, int rows, int values);

// Writes GridText to `path`; false when the file cannot be written.
bool WriteGridFile(const std::string& path, int columns, int rows, int values);

} // namespace tv::bench
