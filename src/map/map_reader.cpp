#include "map/map_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace tv {
namespace {

// Every byte of code 32 or less ends a token and is skipped before one.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Thrown inside the parser only; ParseMapData turns it into a Malformed result.
struct ParseError {
    const char* at;        // where in the text the fault lies
    std::string what;
};

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::uint64_t{4} << 30;   // unknown: assume a modest machine
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Large fresh buffers are filled once from front to back; on virtual
// machines a fault per 4 KiB page costs more than the filling itself, so ask
// for huge pages before the first touch. Only advice: ignored where unsupported.
void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < 4 * kHugePage)
        return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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

class MapParser {
public:
    explicit MapParser(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size())
    {
    }

    MapModel Parse();
    int LineOf(const char* at) const
    {
        return 1 + static_cast<int>(std::count(begin_, at, '\n'));
    }

private:
    void SkipBlanks()
    {
        while (p_ != end_ && IsBlank(*p_))
            ++p_;
    }

    // Drops everything up to and including the next LF. Mostly that is the
    // very next byte, so a plain loop beats a call to memchr.
    void SkipLine()
    {
        while (p_ != end_ && *p_ != '\n')
            ++p_;
        if (p_ != end_)
            ++p_;
    }

    std::string_view TokenAt(const char* at) const
    {
        const char* e = at;
        while (e != end_ && !IsBlank(*e))
            ++e;
        return {at, static_cast<std::size_t>(e - at)};
    }

    // The token at `at` in quotes, shortened so a runaway token keeps the message readable.
    std::string Quoted(const char* at) const
    {
        const std::string_view token = TokenAt(at);
        return "\"" + std::string(token.substr(0, 40)) + (token.size() > 40 ? "...\"" : "\"");
    }

    [[noreturn]] void BadToken(const char* at, const char* kind) const
    {
        throw ParseError{at, Quoted(at) + " is not " + kind};
    }

    // A number read at the end of the text reads as 0; `at` is where it began.
    std::int32_t ReadInt(const char*& at);
    float ReadReal();
    std::string ReadName();

    const char* begin_;
    const char* p_;
    const char* end_;
};

std::int32_t MapParser::ReadInt(const char*& at)
{
    SkipBlanks();
    at = p_;
    if (p_ == end_)
        return 0;
    const char* digits = p_;
    if (*digits == '+' && ++digits != end_ && *digits == '-')   // from_chars takes no '+'
        BadToken(at, "an integer");
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits, end_, value);
    if (ptr == digits || (ptr != end_ && !IsBlank(*ptr)))
        BadToken(at, "an integer");
    if (ec == std::errc::result_out_of_range)
        throw ParseError{at, Quoted(at) + " is too large for an integer"};
    p_ = ptr;
    return value;
}

float MapParser::ReadReal()
{
    SkipBlanks();
    if (p_ == end_)
        return 0.0f;
    const char* at = p_;
    const char* digits = p_;
    if (*digits == '+' && ++digits != end_ && *digits == '-')
        BadToken(at, "a number");
    // from_chars would also take "inf" and "nan"; a real here starts with a digit or point.
    const char* lead = digits != end_ && *digits == '-' ? digits + 1 : digits;
    if (lead == end_ || !(IsDigit(*lead) || *lead == '.'))
        BadToken(at, "a number");
    float value = 0.0f;
    const auto [ptr, ec] = std::from_chars(digits, end_, value, std::chars_format::general);
    if (ptr == digits || (ptr != end_ && !IsBlank(*ptr)))
        BadToken(at, "a number");
    if (ec == std::errc::result_out_of_range) {
        // Rounding to nearest takes a tiny value to zero; a huge one has no float.
        const std::string_view token(at, static_cast<std::size_t>(ptr - at));
        if (!Underflows(token))
            throw ParseError{at, Quoted(at) + " is too large for a 32-bit real"};
        value = lead != digits ? -0.0f : 0.0f;
    }
    p_ = ptr;
    return value;
}

// The rest of the item line after its integer, line end excluded, cut to
// kMaxMapNameLength bytes (the separating blanks count), then trimmed; the
// whole line is consumed.
std::string MapParser::ReadName()
{
    const void* lf = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
    const char* lineEnd = lf ? static_cast<const char*>(lf) : end_;
    const char* textEnd = lineEnd;
    if (lf && textEnd != p_ && textEnd[-1] == '\r')
        --textEnd;
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(textEnd - p_), kMaxMapNameLength);
    std::string name = TrimName(std::string_view(p_, length));
    p_ = lf ? lineEnd + 1 : end_;
    return name;
}

MapModel MapParser::Parse()
{
    MapModel m;
    const char* cellCountAt = nullptr;
    const char* varCountAt = nullptr;
    const char* columnCountAt = nullptr;
    const char* rowCountAt = nullptr;
    const std::int32_t cellCount = ReadInt(cellCountAt);
    const std::int32_t varCount = ReadInt(varCountAt);
    const std::int32_t columnCount = ReadInt(columnCountAt);
    const std::int32_t rowCount = ReadInt(rowCountAt);
    SkipLine();

    if (cellCount < 0)
        throw ParseError{cellCountAt,
                         "the cell line count " + std::to_string(cellCount) + " is negative"};
    if (varCount < 1 || varCount > kMaxMapItems)
        throw ParseError{varCountAt, "the file gives " + std::to_string(varCount) +
                                         " map items; there must be 1 to " +
                                         std::to_string(kMaxMapItems)};
    if (columnCount < 1 || columnCount > kMaxGridSide)
        throw ParseError{columnCountAt, "the grid has " + std::to_string(columnCount) +
                                            " columns; there must be 1 to " +
                                            std::to_string(kMaxGridSide)};
    if (rowCount < 1 || rowCount > kMaxGridSide)
        throw ParseError{rowCountAt, "the grid has " + std::to_string(rowCount) +
                                         " rows; there must be 1 to " +
                                         std::to_string(kMaxGridSide)};
    m.MaxColumn = columnCount + 1;
    m.MaxRow = rowCount + 1;
    const std::uint64_t gridEntries =
        static_cast<std::uint64_t>(m.GridRows()) * static_cast<std::uint64_t>(m.GridColumns());
    if (gridEntries * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        throw ParseError{rowCountAt, "a grid of " + std::to_string(columnCount) + " columns by " +
                                         std::to_string(rowCount) +
                                         " rows is too large for this machine's memory"};
    // A grid whose picture could not be made even at 1 pixel per cell is of
    // no use; refuse it before its index grid takes gigabytes.
    const std::uint64_t smallestPicture =
        static_cast<std::uint64_t>(m.GridColumns()) * (static_cast<std::uint64_t>(m.MaxRow) + 8 + 64) * 4;
    if (smallestPicture > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw ParseError{rowCountAt, "a grid of " + std::to_string(columnCount) + " columns by " +
                                         std::to_string(rowCount) +
                                         " rows is too large to draw, even at 1 pixel per cell"};
    m.CellCount = cellCount;
    m.VarCount = varCount;

    m.MapValueIndex.assign(static_cast<std::size_t>(varCount) + 1, 0);
    m.MapNames.assign(static_cast<std::size_t>(varCount) + 1, std::string());
    for (int n = 1; n <= varCount; ++n) {
        const char* at = nullptr;
        const std::int32_t position = ReadInt(at);
        if (at == end_)
            throw ParseError{at, "the file ended after " + std::to_string(n - 1) + " of " +
                                     std::to_string(varCount) + " map item lines"};
        m.MapNames[n] = ReadName();
        if (position < 1 || position > varCount)
            throw ParseError{at, "map item " + std::to_string(n) + " shows value position " +
                                     std::to_string(position) + "; positions run 1.." +
                                     std::to_string(varCount)};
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

    m.Cells.reserve(static_cast<std::size_t>(gridEntries));
    AdviseHugePages(m.Cells.data(), m.Cells.capacity() * sizeof(std::uint32_t));
    m.Cells.assign(static_cast<std::size_t>(gridEntries), kEmptyCell);

    // Reserve for the lines the text can still hold (each has 2 + VarCount
    // tokens of at least two bytes with their separator), never for the
    // header's word alone.
    const std::size_t lineBound =
        static_cast<std::size_t>(end_ - p_) / (2 * (2 + static_cast<std::size_t>(varCount))) + 1;
    const std::size_t lines = std::min(static_cast<std::size_t>(cellCount), lineBound);
    m.CellRows.reserve(lines + 1);
    m.CellColumns.reserve(lines + 1);
    m.CellRows.push_back(0);
    m.CellColumns.push_back(0);
    m.Values.reserve(lines * static_cast<std::size_t>(varCount));
    AdviseHugePages(m.CellRows.data(), m.CellRows.capacity() * sizeof(std::int32_t));
    AdviseHugePages(m.CellColumns.data(), m.CellColumns.capacity() * sizeof(std::int32_t));
    AdviseHugePages(m.Values.data(), m.Values.capacity() * sizeof(float));

    const std::size_t gridColumns = static_cast<std::size_t>(m.GridColumns());
    for (std::int32_t k = 1; k <= cellCount; ++k) {
        const char* columnAt = nullptr;
        const char* rowAt = nullptr;
        const std::int32_t c = ReadInt(columnAt);
        const std::int32_t r = ReadInt(rowAt);
        if (rowAt == end_)
            throw ParseError{columnAt, "the file ended after " + std::to_string(k - 1) + " of " +
                                           std::to_string(cellCount) + " cell lines"};
        if (c < 1 || c > columnCount)
            throw ParseError{columnAt, "cell column " + std::to_string(c) +
                                           " is outside the grid (1.." +
                                           std::to_string(columnCount) + ")"};
        if (r < 1 || r > rowCount)
            throw ParseError{rowAt, "cell row " + std::to_string(r) + " is outside the grid (1.." +
                                        std::to_string(rowCount) + ")"};
        m.CellColumns.push_back(c);
        m.CellRows.push_back(r);

        // A later line for the same cell overwrites the earlier line's values.
        std::uint32_t& slot = m.Cells[static_cast<std::size_t>(r) * gridColumns + c];
        if (slot == kEmptyCell) {
            if (m.Values.size() >= kEmptyCell)
                throw ParseError{columnAt, "the file holds more cell values than can be kept"};
            slot = static_cast<std::uint32_t>(m.Values.size());
            for (std::int32_t p = 0; p < varCount; ++p)
                m.Values.push_back(ReadReal());
        } else {
            float* values = m.Values.data() + slot;
            for (std::int32_t p = 0; p < varCount; ++p)
                values[p] = ReadReal();
        }
        SkipLine();
    }
    return m;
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

} // namespace

MapReadResult ParseMapData(std::string_view text, std::string_view displayName)
{
    MapReadResult result;
    MapParser parser(text);
    try {
        result.model = parser.Parse();
        result.status = MapReadStatus::Ok;
    } catch (const ParseError& e) {
        result.status = MapReadStatus::Malformed;
        result.error = std::string(displayName) + ", line " + std::to_string(parser.LineOf(e.at)) +
                       ": " + e.what;
    } catch (const std::bad_alloc&) {
        result.status = MapReadStatus::Malformed;
        result.error = std::string(displayName) + ": not enough memory to hold the map";
    }
    return result;
}

MapReadResult ReadMapData(const std::string& path)
{
    MapReadResult result;   // CannotOpen
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode))
        return result;

    const std::string displayName(FileNamePart(path));
    try {
        // One read of the whole file; the size is a first guess only, as the
        // file may change or report none (a pipe).
        std::size_t capacity = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
        auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
        AdviseHugePages(buffer.get(), capacity);
        std::size_t size = 0;
        for (;;) {
            if (size == capacity) {
                const std::size_t grown = capacity * 2;
                auto bigger = std::make_unique_for_overwrite<char[]>(grown);
                std::memcpy(bigger.get(), buffer.get(), size);
                buffer = std::move(bigger);
                capacity = grown;
            }
            const ssize_t got = ::read(file.fd, buffer.get() + size, capacity - size);
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                result.status = MapReadStatus::Malformed;
                result.error = displayName + ": the file cannot be read: " + std::strerror(errno);
                return result;
            }
            size += static_cast<std::size_t>(got);
        }
        return ParseMapData(std::string_view(buffer.get(), size), displayName);
    } catch (const std::bad_alloc&) {
        result.status = MapReadStatus::Malformed;
        result.error = displayName + ": the file is too large to read into memory";
        return result;
    }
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
