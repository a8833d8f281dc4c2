// make_grid PATH [COLUMNS ROWS VALUES]: writes a large map data file for
// timing the reader by hand (default 2000 x 2000 cells, 3 values, ~130 MB).

#include <charconv>
#include <cstdio>
#include <string_view>

#include "grid_file.h"

namespace {

bool ParseCount(std::string_view text, int low, int high, int& out)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && out >= low && out <= high;
}

} // namespace

int main(int argc, char** argv)
{
    int columns = 2000, rows = 2000, values = 3;
    const bool sized = argc == 5;
    if ((argc != 2 && !sized) ||
        (sized && !(ParseCount(argv[2], 1, 1000000, columns) &&
                    ParseCount(argv[3], 1, 1000000, rows) && ParseCount(argv[4], 1, 100, values)))) {
        std::fprintf(stderr, "usage: make_grid PATH [COLUMNS ROWS VALUES]\n"
                             "  COLUMNS, ROWS 1..1000000 (default 2000), VALUES 1..100 (default 3)\n");
        return 2;
    }
    if (!tv::bench::WriteGridFile(argv[1], columns, rows, values)) {
        std::fprintf(stderr, "make_grid: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
