#pragma once
// The map data file's parser, shared by the files that hold its parts: the
// header lines (map_parser_header.cpp), the cell lines on one thread
// (map_parser_cell_lines.cpp) and the parallel reading of blocks of them
// (map_parser_parallel.cpp). Only the reader includes it.

#include <cstddef>
#include <cstdint>
#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "map/byte_source.h"
#include "map/input_window.h"
#include "map/map_model.h"
#include "map/plain_cell_lines.h"
#include "map/worker_pool.h"

namespace tv::map_parser {

// Every byte of code 32 or less ends a token and is skipped before one.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline constexpr const char* kNulByte = "the line holds a NUL byte, which a text file never does";

// ---- The parser ------------------------------------------------------------

struct Settings {
    int threads;
    std::size_t blockBytes;
    std::size_t windowBytes;
    std::size_t chunkBytes;
    std::size_t minParallelBytes;
    std::uint64_t maxBytes;
    std::function<void(std::uint64_t)> betweenBlocks;
    std::function<int(const MapModel&)> keepOnly;
};

class MapParser {
public:
    // On text in memory, whole.
    MapParser(std::string_view text, const Settings& settings) : settings_(settings), in_(text) {}
    // On a source read in blocks; `sizeHint` is its size when known, else 0.
    MapParser(ByteSource& source, std::uint64_t sizeHint, const Settings& settings)
        : settings_(settings),
          in_(source, sizeHint, {settings.windowBytes, settings.maxBytes, settings.betweenBlocks})
    {
    }

    // The header lines, then the cell lines; whatever follows the last
    // cell line is never looked at.
    MapModel Parse()
    {
        // The first block of a large file is read on all threads too: on one
        // it would hold up everything behind it.
        if (settings_.threads > 1 && in_.BytesAhead() >= kThreadedFirstBlock)
            MakePool();
        ParseHeader();
        if (settings_.keepOnly) {
            const int kept = settings_.keepOnly(m_);
            if (kept >= 1 && kept <= m_.VarCount)
                m_.KeptPosition = kept;
        }
        ParseCellLines();
        return std::move(m_);
    }

private:
    struct Number {
        const char* at;   // where the token began, or the end of the text
        bool atEnd;       // no token: the text ended
    };

    // A cell line's destination: the model itself, or a buffer whose lines
    // are put into the model later in file order.
    class ModelSink;
    class BufferSink;

    void ParseHeader();       // the header lines, the map items and the ranges
    void ParseCellLines();    // on one thread or, a block at a time, on all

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
            if (e != in_.end)
                return e;
            // A refill moves the token to the front even when nothing more
            // comes: the input then ends with the token, wherever it now lies.
            if (!in_.Refill())
                return in_.end;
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
    static constexpr std::uint64_t kThreadedFirstBlock = std::uint64_t{8} << 20;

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
    std::uint64_t gridEntries_ = 0;
    std::string gridText_;   // "a grid of C columns by R rows"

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

// A cell line's destination when the lines go into a buffer first, to be
// put into the model later in file order.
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
    void Done() {}

private:
    LineBuffer& lines_;
    std::size_t varCount_;
};

} // namespace tv::map_parser
