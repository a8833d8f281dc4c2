// The cell lines of a map data file: each read by the one sequential
// parser, which gives every message, unless a block of them goes to all threads.

#include "map/map_parser.h"


#include <algorithm>
#include <cstring>
#include <new>

namespace tv::map_parser {

class MapParser::ModelSink {
public:
    explicit ModelSink(MapModel& m)
        : m_(m), gridColumns_(static_cast<std::size_t>(m.GridColumns())),
          line_(m.KeptPosition ? static_cast<std::size_t>(m.VarCount) : 0)
    {
    }

    // Where the line's values go; nullptr when no more can be kept. With one
    // position kept they are read into a line of their own, and Done keeps it.
    float* Line(std::int32_t c, std::int32_t r)
    {
        const std::size_t perCell = m_.ValuesPerCell();
        try {
            if (m_.KeptPosition) {
                ++lines_;
            } else {
                m_.CellColumns.push_back(c);
                m_.CellRows.push_back(r);
            }
            // A later line for the same cell overwrites the earlier line's values.
            std::uint32_t& slot = m_.Cells[static_cast<std::size_t>(r) * gridColumns_ + c];
            if (slot == kEmptyCell) {
                if (m_.Values.size() >= kEmptyCell)
                    return nullptr;
                const std::size_t at = m_.Values.size();
                m_.Values.resize(at + perCell);
                slot = static_cast<std::uint32_t>(at);
            }
            if (!m_.KeptPosition)
                return m_.Values.data() + slot;
            kept_ = m_.Values.data() + slot;
            return line_.data();
        } catch (const std::bad_alloc&) {
            FailLine(0, "not enough memory for the values of " +
                            std::to_string(m_.KeptPosition ? lines_ : m_.CellRows.size()) + " cell lines");
        }
    }
    void Done()
    {
        if (m_.KeptPosition)
            *kept_ = line_[static_cast<std::size_t>(m_.KeptPosition - 1)];
    }

private:
    MapModel& m_;
    std::size_t gridColumns_;
    std::vector<float> line_;   // one line's values, with one position kept
    float* kept_ = nullptr;
    std::size_t lines_ = 1;     // as CellRows would count them, with its slot 0
};

// Cell line k: column, row, the values, the rest of the line.
template <class Sink>
void MapParser::CellLine(std::int64_t k, Sink& sink)
{
    Number column{}, row{};
    const std::int32_t c = ReadInt(column);
    in_.Mark(column.at);
    const std::int32_t r = ReadInt(row);
    if (row.atEnd)
        FailLine(in_.MarkLine(), "the file ended after " + std::to_string(k - 1) + " of " +
                                 std::to_string(cellCount_) + " cell lines");
    if (c < 1 || c > shape_.columnCount)
        FailLine(in_.MarkLine(), "cell column " + std::to_string(c) + " is outside the grid (1.." +
                                 std::to_string(shape_.columnCount) + ")");
    if (r < 1 || r > shape_.rowCount)
        Fail(row.at, "cell row " + std::to_string(r) + " is outside the grid (1.." +
                         std::to_string(shape_.rowCount) + ")");
    float* values = sink.Line(c, r);
    if (!values)
        FailLine(in_.MarkLine(), "the file holds more cell values than can be kept");
    in_.Unmark();
    for (std::int32_t p = 0; p < shape_.varCount; ++p)
        values[p] = ReadReal();
    sink.Done();
    SkipLine();
}

// The parallel reading hands the lines it leaves to this parser too.
template void MapParser::CellLine<MapParser::BufferSink>(std::int64_t, BufferSink&);

void MapParser::ReserveForCellLines()
{
    // Reserve for the lines the input can still hold (each has 2 + VarCount
    // tokens of at least two bytes with their separator), never for the
    // header's word alone.
    const std::uint64_t lineBound =
        in_.BytesAhead() / (2 * (2 + static_cast<std::uint64_t>(shape_.varCount))) + 1;
    const std::size_t lines =
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(cellCount_), lineBound));
    try {
        if (!m_.KeptPosition) {
            m_.CellRows.reserve(lines + 1);
            m_.CellColumns.reserve(lines + 1);
        }
        m_.Values.reserve(lines * m_.ValuesPerCell());
    } catch (const std::bad_alloc&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(lines) + " cell lines");
    } catch (const std::length_error&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(lines) + " cell lines");
    }
    if (!m_.KeptPosition) {
        m_.CellRows.push_back(0);
        m_.CellColumns.push_back(0);
    }
}

void MapParser::ParseCellLines()
{
    MapModel& m = m_;
    const std::int32_t cellCount = m.CellCount;
    const std::int32_t varCount = m.VarCount;
    const std::uint64_t gridEntries = gridEntries_;
    const std::string& gridText = gridText_;
    // Slots of new cells are counted in 32 bits: a file that might pass the
    // limit is read on one thread, where the limit is met at its exact line.
    parallel_ = settings_.threads > 1 &&
                static_cast<std::uint64_t>(cellCount) * static_cast<std::uint64_t>(varCount) < kEmptyCell;
    // Threads start here for a large file or grid, to fill the grid and read
    // blocks; for a small file only if a block of cell lines asks for them.
    const std::uint64_t work = std::max<std::uint64_t>(in_.BytesAhead(), gridEntries * sizeof(std::uint32_t));
    if (!pool_ && parallel_
        && work >= std::max<std::uint64_t>(settings_.minParallelBytes, std::uint64_t{1} << 20))
        MakePool();
    try {
        m.Cells.reserve(static_cast<std::size_t>(gridEntries));
        m.Cells.resize(static_cast<std::size_t>(gridEntries));
    } catch (const std::bad_alloc&) {
        FailLine(0, "not enough memory for " + gridText);
    }
    constexpr std::size_t kFillPiece = std::size_t{1} << 18;
    const std::size_t fillPieces = (m.Cells.size() + kFillPiece - 1) / kFillPiece;
    const auto fill = [&](std::size_t i) {
        std::fill(m.Cells.begin() + static_cast<std::ptrdiff_t>(i * kFillPiece),
                  m.Cells.begin() + static_cast<std::ptrdiff_t>(std::min(m.Cells.size(), (i + 1) * kFillPiece)),
                  kEmptyCell);
    };
    if (pool_ && fillPieces > 1)
        pool_->Run(fillPieces, fill);
    else
        for (std::size_t i = 0; i < fillPieces; ++i)
            fill(i);
    ReserveForCellLines();
    ModelSink sink(m);
    for (std::int64_t k = 1; k <= cellCount;) {
        if (parallel_) {
            in_.Refill(false);   // a full block ahead, where the input has one
            const std::size_t ahead =
                std::min<std::size_t>(static_cast<std::size_t>(in_.end - in_.p), settings_.blockBytes);
            const char* lastFeed = nullptr;
            if (ahead)
                if (const void* lf = ::memrchr(in_.p, '\n', ahead))
                    lastFeed = static_cast<const char*>(lf);
            if (lastFeed && static_cast<std::size_t>(lastFeed + 1 - in_.p) >= settings_.minParallelBytes) {
                k = ParallelRegion(in_.p, lastFeed + 1, k);
                continue;
            }
        }
        // On one thread up to the end, or until the window moves on.
        const std::uint64_t refills = in_.Refills();
        do
            CellLine(k++, sink);
        while (k <= cellCount && (!parallel_ || in_.Refills() == refills));
    }
}


} // namespace tv::map_parser
