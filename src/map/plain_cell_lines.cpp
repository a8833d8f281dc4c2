#include "map/plain_cell_lines.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>

namespace tv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A blank that may stand between tokens (code 1 to 32): NUL never does.
bool IsSeparator(char c) { return static_cast<unsigned char>(c - 1) < 32; }

// A column or row: digits with an optional '+', 1..`high`, then a blank.
bool PlainIndex(const char*& p, std::int32_t high, std::int32_t& out)
{
    const char* s = p + (*p == '+');
    if (!IsDigit(*s))
        return false;
    const char* const first = s;
    std::uint32_t value = 0;
    for (; IsDigit(*s); ++s) {
        // Nine digits fit easily in 32 bits; a tenth is refused, even after leading zeros, so the
        // sum cannot overflow.
        if (s - first == 9)
            return false;
        value = value * 10 + static_cast<std::uint32_t>(*s - '0');
    }
    // PutCellLines indexes the grid with these numbers unchecked, so the range must be enforced
    // here.
    if (!IsSeparator(*s) || value < 1 || value > static_cast<std::uint32_t>(high))
        return false;
    out = static_cast<std::int32_t>(value);
    p = s;
    return true;
}

// Most values in a data file are short decimals: seven digits at most and
// no exponent. Their digits make an integer that a float holds exactly, and
// ten to the number of decimals is exact too, so one float division rounds
// the value as from_chars does, at a fraction of its cost. The token at `s`
// has its '+' taken off; it lies before a line feed. False for anything else.
bool ShortDecimal(const char*& p, const char* s, float& out)
{
    static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    constexpr int kMostDigits = 7; // 9999999 < 2^24
    const bool negative = *s == '-';
    s += negative;
    std::uint32_t whole = 0;
    int digits = 0;
    for (; IsDigit(*s); ++s) {
        if (++digits > kMostDigits)
            return false;
        whole = whole * 10 + static_cast<std::uint32_t>(*s - '0');
    }
    int decimals = 0;
    if (*s == '.') {
        for (++s; IsDigit(*s); ++s, ++decimals) {
            if (++digits > kMostDigits)
                return false;
            whole = whole * 10 + static_cast<std::uint32_t>(*s - '0');
        }
    }
    if (digits == 0 || !IsSeparator(*s))
        return false;
    const float value = static_cast<float>(whole) / kTens[decimals];
    out = negative ? -value : value;
    p = s;
    return true;
}

// A real as the sequential parser takes it, without its special cases.
bool PlainReal(const char*& p, const char* end, float& out)
{
    const char* digits = p;
    if (*digits == '+' && *++digits == '-')
        return false;
    const char* lead = *digits == '-' ? digits + 1 : digits;
    if (!(IsDigit(*lead) || *lead == '.'))
        return false;
    if (ShortDecimal(p, digits, out))
        return true;
    const auto [ptr, ec] = std::from_chars(digits, end, out, std::chars_format::general);
    if (ec != std::errc() || ptr == digits || !IsSeparator(*ptr))
        return false;
    p = ptr;
    return true;
}

} // namespace

PlainRun ParsePlainLines(const char* begin, const char* end, const GridShape& shape,
                         std::uint64_t maxLines, LineBuffer& out)
{
    const std::size_t varCount = static_cast<std::size_t>(shape.varCount);
    const char* p = begin;
    std::uint64_t lines = 0, lineFeeds = 0;
    while (lines < maxLines) {
        // q and feeds run ahead while p and lineFeeds stay at the last complete cell line. A break
        // therefore reports the start of the doubtful one, with blank lines before it not yet
        // counted.
        const char* q = p;
        std::uint64_t feeds = lineFeeds;
        while (q != end && IsSeparator(*q))
            feeds += *q++ == '\n';
        // Only blanks were left, so the whole range counts as read, their line feeds included.
        if (q == end)
            return {end, lines, feeds};
        std::int32_t column = 0, row = 0;
        if (!PlainIndex(q, shape.columnCount, column))
            break;
        while (q != end && IsSeparator(*q))
            feeds += *q++ == '\n';
        if (q == end || !PlainIndex(q, shape.rowCount, row))
            break;
        const std::size_t first = out.values.size();
        std::size_t v = 0;
        for (; v < varCount; ++v) {
            // Line feeds count as blanks, so a cell may spread over several text lines. With one
            // value per cell, "1 2\n3.5 x\n" is one cell line and two line feeds.
            while (q != end && IsSeparator(*q))
                feeds += *q++ == '\n';
            float value;
            if (q == end || !PlainReal(q, end, value))
                break;
            out.values.push_back(value);
        }
        if (v < varCount) {
            // Values are appended as they are read, so those of an unfinished cell are taken back
            // to keep the three buffers in step.
            out.values.resize(first);
            break;
        }
        // Text after the last value is skipped up to the line feed; a NUL in it makes the line
        // doubtful.
        while (*q != '\n' && *q != '\0')
            ++q;
        if (*q == '\0') {
            out.values.resize(first);
            break;
        }
        out.columns.push_back(column);
        out.rows.push_back(row);
        p = q + 1;
        lineFeeds = feeds + 1;
        ++lines;
    }
    return {p, lines, lineFeeds};
}



bool ParseChunks(WorkerPool& pool, const char* begin, const char* end, std::size_t chunkBytes,
                 const GridShape& shape, std::uint64_t maxLines, std::vector<PlainChunk>& chunks)
{
    const std::size_t size = static_cast<std::size_t>(end - begin);
    // About two chunks per thread, but at least 64 KiB each: 16 MiB on 8 threads gives a nominal
    // 1048577 bytes.
    if (chunkBytes == 0)
        chunkBytes = std::max<std::size_t>(std::size_t{64} << 10,
                                           size / (2 * static_cast<std::size_t>(pool.Threads())) + 1);
    std::size_t count = 0;
    for (const char* from = begin; from != end; ++count) {
        const char* to = end;
        if (static_cast<std::size_t>(end - from) > chunkBytes) {
            // The search starts at the chunk's last nominal byte, so a chunk that already ends in
            // a line feed is not stretched by another line. memchr must find one, which the final
            // line feed guarantees.
            const char* nominal = from + chunkBytes;
            to = static_cast<const char*>(
                     std::memchr(nominal - 1, '\n', static_cast<std::size_t>(end - nominal + 1))) + 1;
        }
        // Chunks from an earlier call are reused, along with the memory of their buffers.
        if (chunks.size() == count)
            chunks.emplace_back();
        chunks[count].begin = from;
        chunks[count].end = to;
        from = to;
    }
    chunks.resize(count);

    // Each token takes at least one character and one blank. With 3 values a cell line needs 10
    // bytes, so a 1000-byte chunk reserves room for 101 lines.
    const std::size_t minLineBytes = 2 * (2 + static_cast<std::size_t>(shape.varCount));
    std::atomic<bool> outOfMemory{false};
    pool.Run(count, [&](std::size_t i) {
        PlainChunk& chunk = chunks[i];
        chunk.lines.Clear();
        // Set before anything can throw, so a chunk that runs out of memory reports nothing read.
        chunk.run = {chunk.begin, 0, 0};
        try {
            const std::size_t bound = static_cast<std::size_t>(chunk.end - chunk.begin) / minLineBytes + 1;
            chunk.lines.columns.reserve(bound);
            chunk.lines.rows.reserve(bound);
            chunk.lines.values.reserve(bound * static_cast<std::size_t>(shape.varCount));
            // maxLines limits each chunk by itself, so the chunks together may hold more. A cell
            // whose values cross a cut leaves the earlier run short of its chunk's end.
            chunk.run = ParsePlainLines(chunk.begin, chunk.end, shape, maxLines, chunk.lines);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    return !outOfMemory;
}

// Puts buffered cell lines into the model as the sequential parser would
// have: a new cell takes the next slot, a cell named again is overwritten.
// All threads assume every cell is new; if one is not, its slots are undone
// and the lines go in one by one.
void PutCellLines(MapModel& m, const std::vector<LineSegment>& segments, WorkerPool& pool)
{
    // Running totals fix every line's place before the threads start, so they write to separate
    // ranges: with 10 lines stored and segments of 3 and 5, the first lines are 10 and 13.
    std::uint64_t total = 0;
    std::vector<std::size_t> firstLine(segments.size());
    const std::size_t lineBase = m.CellRows.size();
    for (std::size_t s = 0; s < segments.size(); ++s) {
        firstLine[s] = lineBase + static_cast<std::size_t>(total);
        total += segments[s].count;
    }
    if (total == 0)
        return;
    const std::size_t varCount = static_cast<std::size_t>(m.VarCount);
    // With one position kept, a cell holds that value alone, and no line its row and column.
    const bool all = m.KeptPosition == 0;
    const std::size_t perCell = m.ValuesPerCell();
    // KeptPosition counts from 1: position 3 copies from offset 2 of each line's values.
    const std::size_t from0 = all ? 0 : static_cast<std::size_t>(m.KeptPosition - 1);
    const std::size_t slotBase = m.Values.size();
    if (all) {
        m.CellRows.resize(lineBase + total);
        m.CellColumns.resize(lineBase + total);
    }
    m.Values.resize(slotBase + total * perCell);
    const std::size_t gridColumns = static_cast<std::size_t>(m.GridColumns());
    std::atomic<bool> repeated{false};
    pool.Run(segments.size(), [&](std::size_t s) {
        const LineSegment& seg = segments[s];
        const LineBuffer& lines = *seg.lines;
        bool again = false;
        for (std::size_t j = 0; j < seg.count; ++j) {
            const std::size_t from = seg.first + j;
            const std::size_t line = firstLine[s] + j;
            const std::int32_t c = lines.columns[from], r = lines.rows[from];
            if (all) {
                m.CellColumns[line] = c;
                m.CellRows[line] = r;
            }
            const std::size_t slot = slotBase + (line - lineBase) * perCell;
            std::copy_n(lines.values.data() + from * varCount + from0, perCell, m.Values.data() + slot);
            std::uint32_t expected = kEmptyCell;
            // The exchange succeeds only on an empty cell, so a cell filled earlier, or by another
            // thread just now, sets the flag. Relaxed order is enough because no thread reads
            // values through the slot here.
            again |= !std::atomic_ref(m.Cells[static_cast<std::size_t>(r) * gridColumns + c])
                          .compare_exchange_strong(expected, static_cast<std::uint32_t>(slot),
                                                   std::memory_order_relaxed);
        }
        if (again)
            repeated = true;
    });
    if (!repeated)
        return;

    // Slots at or above slotBase were handed out just now.
    pool.Run(segments.size(), [&](std::size_t s) {
        const LineSegment& seg = segments[s];
        for (std::size_t j = 0; j < seg.count; ++j) {
            const std::size_t from = seg.first + j;
            std::atomic_ref cell(m.Cells[static_cast<std::size_t>(seg.lines->rows[from]) * gridColumns +
                                          seg.lines->columns[from]]);
            const std::uint32_t slot = cell.load(std::memory_order_relaxed);
            // Cells filled before this call have slots below slotBase and keep them. Two threads
            // may clear the same cell, with the same result.
            if (slot != kEmptyCell && slot >= slotBase)
                cell.store(kEmptyCell, std::memory_order_relaxed);
        }
    });
    std::size_t next = slotBase;
    for (const LineSegment& seg : segments) {
        for (std::size_t j = 0; j < seg.count; ++j) {
            const std::size_t from = seg.first + j;
            std::uint32_t& slot = m.Cells[static_cast<std::size_t>(seg.lines->rows[from]) * gridColumns +
                                           seg.lines->columns[from]];
            // Going in segment order makes the last line for a cell win. The values come from the
            // line buffers again, since slots now move down over what the first pass wrote.
            if (slot == kEmptyCell) {
                slot = static_cast<std::uint32_t>(next);
                next += perCell;
            }
            std::copy_n(seg.lines->values.data() + from * varCount + from0, perCell, m.Values.data() + slot);
        }
    }
    // Cuts off the room repeated cells did not use: from slotBase 100, 4 lines of 2 values with
    // one repeat end at 106, not 108. CellRows and CellColumns still keep an entry for every line.
    m.Values.resize(next);
}

} // namespace tv
