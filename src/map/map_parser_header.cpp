// The header lines of a map data file: the four counts, the map items and
// the ranges; and the numbers and names every part reads.

#include "map/map_parser.h"

#include "map/picture_size.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "map/map_reader.h"

namespace tv::map_parser {
namespace {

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

} // namespace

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

void MapParser::ParseHeader()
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
    gridText_ = "a grid of " + std::to_string(columnCount) + " columns by " +
                                 std::to_string(rowCount) + " rows";
    gridEntries_ =
        static_cast<std::uint64_t>(m.GridRows()) * static_cast<std::uint64_t>(m.GridColumns());
    if (gridEntries_ * sizeof(std::uint32_t) > PhysicalMemoryBytes() / 4)
        FailLine(rowCountLine, gridText_ + " is too large for this machine's memory");
    // A grid whose picture could not be made even at 1 pixel per cell is of
    // no use; refuse it before its index grid takes gigabytes.
    if (!PictureFits(PictureWidth(m.MaxColumn, 1), PictureHeight(m.MaxRow, 1, kMaxTextHeight)))
        FailLine(rowCountLine, gridText_ + " is too large to draw, even at 1 pixel per cell");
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
}

} // namespace tv::map_parser
