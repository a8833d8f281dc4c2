#include "map/map_reader.h"

#include "map/picture_size.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "map/byte_source.h"
#include "map/huge_pages.h"
#include "map/input_window.h"
#include "map/plain_cell_lines.h"
#include "map/worker_pool.h"

namespace tv {
namespace {

// Every byte of code 32 or less ends a token and is skipped before one.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* const kNulByte = "the line holds a NUL byte, which a text file never does";

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{4} << 30;   // unknown: assume a modest machine
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Whether a real that from_chars found out of range is too small (it then
// rounds to zero) rather than too large: the decimal exponent of its leading
// significant digit tells, and the two cases lie some 80 decades apart.
bool Underflows(std::string_view token)
{
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    bool seenDigit = false, inFraction = false;
    long long intDigits = 0, fractionZeros = 0;
    for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
        const char c = token[i];
        if (c == '.') { inFraction = true; continue; }
        if (!seenDigit && c == '0') { if (inFraction) ++fractionZeros; continue; }
        seenDigit = true;
        if (!inFraction) ++intDigits;
    }
    // Decimal exponent of the leading significant digit, before the 'e' part.
    const long long lead = intDigits > 0 ? intDigits - 1 : -fractionZeros - 1;
    long long exponent = 0;
    if (i < token.size()) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            negative = token[i++] == '-';
        for (; i < token.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    return lead + exponent < 0;
}

// ---- The parser ------------------------------------------------------------

struct Settings {
    int threads;
    std::size_t blockBytes;
    std::size_t chunkBytes;
    std::size_t minParallelBytes;
    std::uint64_t maxBytes;
    std::function<void(std::uint64_t)> betweenBlocks;
};

class MapParser {
public:
    // On text in memory, whole.
    MapParser(std::string_view text, const Settings& settings) : settings_(settings), in_(text) {}
    // On a source read in blocks; `sizeHint` is its size when known, else 0.
    MapParser(ByteSource& source, std::uint64_t sizeHint, const Settings& settings)
        : settings_(settings),
          in_(source, sizeHint, {settings.blockBytes, settings.maxBytes, settings.betweenBlocks})
    {
    }

    MapModel Parse();

private:
    void RefuseNulBytesAfterTheCellLines();
    struct Number {
        const char* at;   // where the token began, or the end of the text
        bool atEnd;       // no token: the text ended
    };

    // A cell line's destination: the model itself, or a buffer whose lines
    // are put into the model later in file order.
    class ModelSink;
    class BufferSink;

    [[noreturn]] void Fail(const char* at, std::string what) { FailLine(in_.LineAt(at), std::move(what)); }
    [[noreturn]] static void FailLine(std::uint64_t line, std::string what)
    {
        throw ParseError{line, std::move(what)};
    }

    void SkipBlanks()
    {
        for (;;) {
            for (; in_.p != in_.end && IsBlank(*in_.p); ++in_.p)
                if (*in_.p == '\0')
                    Fail(in_.p, kNulByte);
            if (in_.p != in_.end || !in_.Refill())
                return;
        }
    }

    // Drops everything up to and including the next LF. Mostly that is the
    // very next byte, so a plain loop beats a call to memchr.
    void SkipLine()
    {
        for (;;) {
            while (in_.p != in_.end) {
                const char c = *in_.p++;
                if (c == '\n')
                    return;
                if (c == '\0')
                    Fail(in_.p - 1, kNulByte);
            }
            if (!in_.Refill())
                return;
        }
    }

    // The end of the token at in_.p, which is then wholly in the window.
    const char* TokenEnd()
    {
        std::size_t length = 0;
        for (;;) {
            const char* e = in_.p + length;
            while (e != in_.end && !IsBlank(*e))
                ++e;
            length = static_cast<std::size_t>(e - in_.p);
            if (e != in_.end || !in_.Refill())
                return e;
        }
    }

    std::string_view TokenAt(const char* at) const
    {
        const char* e = at;
        while (e != in_.end && !IsBlank(*e))
            ++e;
        return {at, static_cast<std::size_t>(e - at)};
    }

    // The token at `at` in quotes, shortened so a runaway token keeps the message readable.
    std::string Quoted(const char* at) const
    {
        const std::string_view token = TokenAt(at);
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
        std::string quoted(1, '"');
        quoted.append(token.substr(0, 40));
        quoted.append(token.size() > 40 ? "...\"" : "\"");
        return quoted;
    }

    [[noreturn]] void BadToken(const char* at, const char* kind)
    {
        Fail(at, Quoted(at) + " is not " + kind);
    }

    // A number read at the end of the text reads as 0.
    template <class T, class... Format>
    bool TryNumber(T& value, Format... format);
    std::int32_t ReadInt(Number& number);
    float ReadReal();
    std::string ReadName();

    template <class Sink>
    void CellLine(std::int64_t k, Sink& sink);
    std::int64_t ParallelRegion(const char* begin, const char* end, std::int64_t k);
    void ReserveForCellLines();
    void MakePool()
    {
        pool_ = std::make_unique<WorkerPool>(settings_.threads);
        if (pool_->Threads() < 2)
            pool_.reset();
        in_.UseThreads(pool_.get());
    }

    const Settings& settings_;

    InputWindow in_;
    MapModel m_;
    GridShape shape_{};
    std::int64_t cellCount_ = 0;

    std::unique_ptr<WorkerPool> pool_;
    bool parallel_ = false;
    std::vector<PlainChunk> chunks_;
    LineBuffer serial_;
};

// The common case straight from the window: a well-formed number whose end
// is in sight. Anything else goes the careful way, which gives the message.
template <class T, class... Format>
bool MapParser::TryNumber(T& value, Format... format)
{
    const char* digits = in_.p;
    if (*digits == '+' && (++digits == in_.end || *digits == '-'))
        return false;
    if constexpr (sizeof...(Format) > 0) {
        const char* lead = digits != in_.end && *digits == '-' ? digits + 1 : digits;
        if (lead == in_.end || !(IsDigit(*lead) || *lead == '.'))
            return false;
    }
    const auto [ptr, ec] = std::from_chars(digits, in_.end, value, format...);
    if (ec != std::errc() || ptr == digits || (ptr == in_.end ? !in_.AtEnd() : !IsBlank(*ptr)))
        return false;
    in_.p = ptr;
    return true;
}

std::int32_t MapParser::ReadInt(Number& number)
{
    SkipBlanks();
    number = {in_.p, in_.p == in_.end};
    if (number.atEnd)
        return 0;
    std::int32_t quick = 0;
    if (TryNumber(quick))
        return quick;
    const char* const end = TokenEnd();
    const char* const at = number.at = in_.p;
    const char* digits = in_.p;
    if (*digits == '+' && ++digits != end && *digits == '-')   // from_chars takes no '+'
        BadToken(at, "an integer");
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits, end, value);
    if (ptr == digits || ptr != end)
        BadToken(at, "an integer");
    if (ec == std::errc::result_out_of_range)
        Fail(at, Quoted(at) + " is too large for an integer");
    in_.p = ptr;
    return value;
}

float MapParser::ReadReal()
{
    SkipBlanks();
    if (in_.p == in_.end)
        return 0.0f;
    float quick = 0.0f;
    if (TryNumber(quick, std::chars_format::general))
        return quick;
    const char* const end = TokenEnd();
    const char* const at = in_.p;
    const char* digits = in_.p;
    if (*digits == '+' && ++digits != end && *digits == '-')
        BadToken(at, "a number");
    // from_chars would also take "inf" and "nan"; a real here starts with a digit or point.
    const char* lead = digits != end && *digits == '-' ? digits + 1 : digits;
    if (lead == end || !(IsDigit(*lead) || *lead == '.'))
        BadToken(at, "a number");
    float value = 0.0f;
    const auto [ptr, ec] = std::from_chars(digits, end, value, std::chars_format::general);
    if (ptr == digits || ptr != end)
        BadToken(at, "a number");
    if (ec == std::errc::result_out_of_range) {
        // Rounding to nearest takes a tiny value to zero; a huge one has no float.
        const std::string_view token(at, static_cast<std::size_t>(ptr - at));
        if (!Underflows(token))
            Fail(at, Quoted(at) + " is too large for a 32-bit real");
        value = lead != digits ? -0.0f : 0.0f;
    }
    in_.p = ptr;
    return value;
}

// The rest of the item line after its integer, line end excluded, cut to
// kMaxMapNameLength bytes (the separating blanks count), then trimmed; the
// whole line is consumed.
std::string MapParser::ReadName()
{
    // A line feed further on than this leaves the name at full length.
    constexpr std::size_t kLook = kMaxMapNameLength + 1;
    while (static_cast<std::size_t>(in_.end - in_.p) < kLook && in_.Refill()) {
    }
    const std::size_t ahead = std::min<std::size_t>(static_cast<std::size_t>(in_.end - in_.p), kLook);
    const void* lf = std::memchr(in_.p, '\n', ahead);
    std::size_t length = kMaxMapNameLength;
    if (lf) {
        const char* textEnd = static_cast<const char*>(lf);
        if (textEnd != in_.p && textEnd[-1] == '\r')
            --textEnd;
        length = std::min<std::size_t>(static_cast<std::size_t>(textEnd - in_.p), length);
    } else {
        length = std::min(ahead, length);
    }
    if (const void* nul = std::memchr(in_.p, '\0', length))
        Fail(static_cast<const char*>(nul), kNulByte);
    std::string name = TrimName(std::string_view(in_.p, length));
    in_.p += length;
    SkipLine();
    return name;
}

class MapParser::ModelSink {
public:
    explicit ModelSink(MapModel& m) : m_(m), gridColumns_(static_cast<std::size_t>(m.GridColumns())) {}

    // Where the line's values go; nullptr when no more can be kept.
    float* Line(std::int32_t c, std::int32_t r)
    {
        const std::size_t varCount = static_cast<std::size_t>(m_.VarCount);
        try {
            m_.CellColumns.push_back(c);
            m_.CellRows.push_back(r);
            // A later line for the same cell overwrites the earlier line's values.
            std::uint32_t& slot = m_.Cells[static_cast<std::size_t>(r) * gridColumns_ + c];
            if (slot != kEmptyCell)
                return m_.Values.data() + slot;
            if (m_.Values.size() >= kEmptyCell)
                return nullptr;
            const std::size_t at = m_.Values.size();
            m_.Values.resize(at + varCount);
            slot = static_cast<std::uint32_t>(at);
            return m_.Values.data() + at;
        } catch (const std::bad_alloc&) {
            FailLine(0, "not enough memory for the values of " +
                            std::to_string(m_.CellRows.size()) + " cell lines");
        }
    }

private:
    MapModel& m_;
    std::size_t gridColumns_;
};

class MapParser::BufferSink {
public:
    BufferSink(LineBuffer& lines, std::size_t varCount) : lines_(lines), varCount_(varCount) {}
    float* Line(std::int32_t c, std::int32_t r)
    {
        lines_.columns.push_back(c);
        lines_.rows.push_back(r);
        lines_.values.resize(lines_.values.size() + varCount_);
        return lines_.values.data() + lines_.values.size() - varCount_;
    }

private:
    LineBuffer& lines_;
    std::size_t varCount_;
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
    SkipLine();
}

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
        m_.CellRows.reserve(lines + 1);
        m_.CellColumns.reserve(lines + 1);
        m_.Values.reserve(lines * static_cast<std::size_t>(shape_.varCount));
    } catch (const std::bad_alloc&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(lines) + " cell lines");
    } catch (const std::length_error&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(lines) + " cell lines");
    }
    m_.CellRows.push_back(0);
    m_.CellColumns.push_back(0);
    AdviseHugePages(m_.CellRows.data(), m_.CellRows.capacity() * sizeof(std::int32_t));
    AdviseHugePages(m_.CellColumns.data(), m_.CellColumns.capacity() * sizeof(std::int32_t));
    AdviseHugePages(m_.Values.data(), m_.Values.capacity() * sizeof(float));
}

MapModel MapParser::Parse()
{
    in_.Refill();
    MapModel& m = m_;
    Number cellCountAt{}, varCountAt{}, columnCountAt{}, rowCountAt{};
    // Lines are taken as the numbers are read: the window may move on.
    const std::int32_t cellCount = ReadInt(cellCountAt);
    const std::uint64_t cellCountLine = in_.LineAt(cellCountAt.at);
    const std::int32_t varCount = ReadInt(varCountAt);
    const std::uint64_t varCountLine = in_.LineAt(varCountAt.at);
    const std::int32_t columnCount = ReadInt(columnCountAt);
    const std::uint64_t columnCountLine = in_.LineAt(columnCountAt.at);
    const std::int32_t rowCount = ReadInt(rowCountAt);
    const std::uint64_t rowCountLine = in_.LineAt(rowCountAt.at);
    SkipLine();

    if (cellCount < 0)
        FailLine(cellCountLine, "the cell line count " + std::to_string(cellCount) + " is negative");
    if (varCount < 1 || varCount > kMaxMapItems)
        FailLine(varCountLine, "the file gives " + std::to_string(varCount) +
                                   " map items; there must be 1 to " + std::to_string(kMaxMapItems));
    if (columnCount < 1 || columnCount > kMaxGridSide)
        FailLine(columnCountLine, "the grid has " + std::to_string(columnCount) +
                                      " columns; there must be 1 to " + std::to_string(kMaxGridSide));
    if (rowCount < 1 || rowCount > kMaxGridSide)
        FailLine(rowCountLine, "the grid has " + std::to_string(rowCount) +
                                   " rows; there must be 1 to " + std::to_string(kMaxGridSide));
    m.MaxColumn = columnCount + 1;
    m.MaxRow = rowCount + 1;
    const std::string gridText = "a grid of " + std::to_string(columnCount) + " columns by " +
                                 std::to_string(rowCount) + " rows";
    const std::uint64_t gridEntries =
        static_cast<std::uint64_t>(m.GridRows()) * static_cast<std::uint64_t>(m.GridColumns());
    if (gridEntries * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        FailLine(rowCountLine, gridText + " is too large for this machine's memory");
    // A grid whose picture could not be made even at 1 pixel per cell is of
    // no use; refuse it before its index grid takes gigabytes.
    if (!PictureFits(PictureWidth(m.MaxColumn, 1), PictureHeight(m.MaxRow, 1, kMaxTextHeight)))
        FailLine(rowCountLine, gridText + " is too large to draw, even at 1 pixel per cell");
    m.CellCount = cellCount;
    m.VarCount = varCount;
    shape_ = {varCount, columnCount, rowCount};
    cellCount_ = cellCount;

    m.MapValueIndex.assign(static_cast<std::size_t>(varCount) + 1, 0);
    m.MapNames.assign(static_cast<std::size_t>(varCount) + 1, std::string());
    for (int n = 1; n <= varCount; ++n) {
        Number at{};
        const std::int32_t position = ReadInt(at);
        if (at.atEnd)
            Fail(at.at, "the file ended after " + std::to_string(n - 1) + " of " +
                            std::to_string(varCount) + " map item lines");
        const std::uint64_t line = in_.LineAt(at.at);
        m.MapNames[n] = ReadName();
        if (position < 1 || position > varCount)
            FailLine(line, "map item " + std::to_string(n) + " shows value position " +
                               std::to_string(position) + "; positions run 1.." +
                               std::to_string(varCount));
        m.MapValueIndex[n] = position;
    }

    m.VarMinimum.assign(static_cast<std::size_t>(varCount) + 1, 0.0f);
    m.VarMaximum.assign(static_cast<std::size_t>(varCount) + 1, 0.0f);
    for (int p = 1; p <= varCount; ++p)
        m.VarMinimum[p] = ReadReal();
    SkipLine();
    for (int p = 1; p <= varCount; ++p)
        m.VarMaximum[p] = ReadReal();
    SkipLine();
    // Equal bottom and top become bottom + 1. Far from zero the 1 is lost in
    // a float and the range stays a single point; the picture then gives
    // values above it the top colour and the rest the bottom colour.
    for (int p = 1; p <= varCount; ++p)
        if (m.VarMaximum[p] - m.VarMinimum[p] == 0.0f)
            m.VarMaximum[p] = m.VarMinimum[p] + 1.0f;

    // Slots of new cells are counted in 32 bits: a file that might pass the
    // limit is read on one thread, where the limit is met at its exact line.
    parallel_ = settings_.threads > 1 &&
                static_cast<std::uint64_t>(cellCount) * static_cast<std::uint64_t>(varCount) < kEmptyCell;
    // Threads start here for a large file or grid, to fill the grid and read
    // blocks; for a small file only if a block of cell lines asks for them.
    const std::uint64_t work = std::max<std::uint64_t>(in_.BytesAhead(), gridEntries * sizeof(std::uint32_t));
    if (parallel_ && work >= std::max<std::uint64_t>(settings_.minParallelBytes, std::uint64_t{1} << 20))
        MakePool();
    try {
        m.Cells.reserve(static_cast<std::size_t>(gridEntries));
        AdviseHugePages(m.Cells.data(), m.Cells.capacity() * sizeof(std::uint32_t));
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
    RefuseNulBytesAfterTheCellLines();
    return std::move(m_);
}

// What follows the last cell line is never parsed, but a NUL byte there
// still marks a file that is not text. A stream is not read on: it may
// never end.
void MapParser::RefuseNulBytesAfterTheCellLines()
{
    if (in_.BytesAhead() == 0)
        return;
    do {
        if (const void* nul = std::memchr(in_.p, '\0', static_cast<std::size_t>(in_.end - in_.p)))
            Fail(static_cast<const char*>(nul), kNulByte);
        in_.p = in_.end;
    } while (in_.Refill(false));
}

// Cell lines from k on in [begin, end), which ends after a line feed: the
// fast parse on all threads in chunks, then a walk in file order that takes
// each chunk whose start the lines before it reach exactly and reads the
// rest with the sequential parser. Returns the next cell line's number.
std::int64_t MapParser::ParallelRegion(const char* begin, const char* end, std::int64_t k)
{
    if (!pool_)
        MakePool();
    if (!pool_) {
        parallel_ = false;
        return k;
    }
    const std::uint64_t remaining = static_cast<std::uint64_t>(cellCount_ - k + 1);
    const bool parsed = ParseChunks(*pool_, begin, end, settings_.chunkBytes, shape_, remaining, chunks_);
    if (!parsed) {
        // The sequential parser needs no buffers: go on with it alone.
        chunks_.clear();
        chunks_.shrink_to_fit();
        parallel_ = false;
        return k;
    }

    std::vector<LineSegment> segments;
    serial_.Clear();
    BufferSink serialSink(serial_, static_cast<std::size_t>(shape_.varCount));
    std::size_t serialFirst = 0;
    const auto closeSerial = [&] {
        if (serial_.Lines() > serialFirst)
            segments.push_back({&serial_, serialFirst, serial_.Lines() - serialFirst});
        serialFirst = serial_.Lines();
    };
    // Plain lines on this thread, into the serial buffer.
    const auto takePlain = [&](const char* from, const char* to, std::uint64_t& left) {
        const PlainRun run = ParsePlainLines(from, to, shape_, left, serial_);
        in_.Counted(from, run.stop, run.lineFeeds);
        left -= run.lines;
        return run.stop;
    };

    const std::uint64_t refills = in_.Refills();
    const char* pos = begin;
    std::uint64_t left = remaining;
    bool moved = false;
    for (std::size_t i = 0; i < chunks_.size() && left > 0 && !moved; ++i) {
        const char* const from = chunks_[i].begin;
        const char* const to = chunks_[i].end;
        if (pos == from) {
            const PlainRun& run = chunks_[i].run;
            const std::uint64_t take = std::min(run.lines, left);
            if (take) {
                closeSerial();
                segments.push_back({&chunks_[i].lines, 0, static_cast<std::size_t>(take)});
            }
            left -= take;
            if (left == 0)
                break;
            in_.Counted(pos, run.stop, run.lineFeeds);
            pos = run.stop;
        }
        while (pos < to && left > 0) {
            // Something the fast parse left: one cell line the careful way.
            in_.p = pos;
            CellLine(k + static_cast<std::int64_t>(remaining - left), serialSink);
            --left;
            if (in_.Refills() != refills) {
                moved = true;   // the window moved on: the chunk bounds are gone
                break;
            }
            pos = in_.p;
            if (pos < to && left > 0)
                pos = takePlain(pos, to, left);
        }
    }
    closeSerial();
    if (!moved)
        in_.p = pos;
    try {
        PutCellLines(m_, segments, *pool_);
    } catch (const std::bad_alloc&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(k - 1 + static_cast<std::int64_t>(remaining - left)) +
                        " cell lines");
    }
    return k + static_cast<std::int64_t>(remaining - left);
}

std::string_view FileNamePart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Settings SettingsOf(const MapReadOptions& options)
{
    const int threads = options.threads > 0 ? std::min(options.threads, kMaxReadThreads)
                                            : DefaultReadThreads();
    return {threads,
            std::max<std::size_t>(options.blockBytes, 64),
            options.chunkBytes,
            options.minParallelBytes,
            options.maxFileBytes,
            options.betweenBlocks};
}

MapReadResult Run(MapParser& parser, std::string_view displayName)
{
    MapReadResult result;
    try {
        result.model = parser.Parse();
        result.status = MapReadStatus::Ok;
        return result;
    } catch (const ParseError& e) {
        result.error = std::string(displayName) +
                       (e.line ? ", line " + std::to_string(e.line) + ": " : std::string(": ")) + e.what;
    } catch (const std::bad_alloc&) {
        result.error = std::string(displayName) + ": not enough memory to hold the map";
    }
    result.status = MapReadStatus::Malformed;
    return result;
}

} // namespace

int DefaultReadThreads()
{
    return DefaultThreadCount();
}

MapReadResult ParseMapData(std::string_view text, std::string_view displayName)
{
    return ParseMapData(text, displayName, MapReadOptions{});
}

MapReadResult ParseMapData(std::string_view text, std::string_view displayName,
                           const MapReadOptions& options)
{
    const Settings settings = SettingsOf(options);
    if (options.textInBlocks) {
        TextSource source(text);
        MapParser parser(source, text.size(), settings);
        return Run(parser, displayName);
    }
    MapParser parser(text, settings);
    return Run(parser, displayName);
}

MapReadResult ReadMapData(const std::string& path)
{
    return ReadMapData(path, MapReadOptions{});
}

MapReadResult ReadMapData(const std::string& path, const MapReadOptions& options)
{
    MapReadResult result;   // CannotOpen
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode))
        return result;

    const std::string_view displayName = FileNamePart(path);
    const Settings settings = SettingsOf(options);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > settings.maxBytes) {
        result.status = MapReadStatus::Malformed;
        result.error = std::string(displayName) + ": " + TooLong(settings.maxBytes);
        return result;
    }
    // Anything else (a FIFO, a device) is a stream of unknown length.
    FileSource source(file.fd, path, info);
    MapParser parser(source, regular ? static_cast<std::uint64_t>(info.st_size) : 0, settings);
    return Run(parser, displayName);
}

std::string TrimName(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace tv
