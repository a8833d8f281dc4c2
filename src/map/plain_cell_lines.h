#pragma once
// The fast parse of cell lines that the map reader runs on all threads: it
// takes only what it is sure of and leaves the rest, and every message, to
// the sequential parser.

#include <cstddef>
#include <cstdint>

#include "map/map_model.h"

namespace tv {

struct GridShape {
    std::int32_t varCount;
    std::int32_t columnCount;
    std::int32_t rowCount;
};

// Cell lines parsed but not yet in the model, in file order.
struct LineBuffer {
    NumberVector<std::int32_t> columns, rows;
    NumberVector<float> values;   // varCount per line
    std::size_t Lines() const { return columns.size(); }
    void Clear()
    {
        columns.clear();
        rows.clear();
        values.clear();
    }
};

struct PlainRun {
    const char* stop;          // start of the first cell line not taken
    std::uint64_t lines;       // cell lines taken
    std::uint64_t lineFeeds;   // line feeds before `stop`
};

// Takes cell lines from `begin` for as long as each is plain: well-formed
// numbers, a cell inside the grid, no NUL byte. It stops, taking nothing of
// that line, at anything else and at a line that runs past `end`, which must
// follow a line feed. Blanks at the end are taken: the next line skips them.
PlainRun ParsePlainLines(const char* begin, const char* end, const GridShape& shape,
                         std::uint64_t maxLines, LineBuffer& out);

} // namespace tv
