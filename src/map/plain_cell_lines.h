#pragma once
// The fast parse of cell lines that the map reader runs on all threads: it
// takes only what it is sure of and leaves the rest, and every message, to
// the sequential parser.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/map_model.h"
#include "map/worker_pool.h"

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

// A piece of [begin, end) cut at a line feed, and what ParsePlainLines made of it.
struct PlainChunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    PlainRun run{};
    LineBuffer lines;
};

// Cuts [begin, end), which ends after a line feed, into chunks of about
// `chunkBytes` (0: two a thread) at line feeds and parses them on all
// threads. False when a chunk's buffer found no memory.
bool ParseChunks(WorkerPool& pool, const char* begin, const char* end, std::size_t chunkBytes,
                 const GridShape& shape, std::uint64_t maxLines, std::vector<PlainChunk>& chunks);

// Buffered cell lines, `count` from line `first` of `lines`.
struct LineSegment {
    const LineBuffer* lines;
    std::size_t first, count;
};

// Appends the lines of the segments, in order, to the model as the
// sequential parser would have put them: a new cell takes the next slot of
// Values, a cell named again is overwritten in its slot. Throws bad_alloc.
void PutCellLines(MapModel& m, const std::vector<LineSegment>& segments, WorkerPool& pool);

} // namespace tv
