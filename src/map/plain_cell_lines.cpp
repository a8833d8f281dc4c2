#include "map/plain_cell_lines.h"

#include <charconv>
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
        if (s - first == 9)
            return false;
        value = value * 10 + static_cast<std::uint32_t>(*s - '0');
    }
    if (!IsSeparator(*s) || value < 1 || value > static_cast<std::uint32_t>(high))
        return false;
    out = static_cast<std::int32_t>(value);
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
        const char* q = p;
        std::uint64_t feeds = lineFeeds;
        while (q != end && IsSeparator(*q))
            feeds += *q++ == '\n';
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
            while (q != end && IsSeparator(*q))
                feeds += *q++ == '\n';
            float value;
            if (q == end || !PlainReal(q, end, value))
                break;
            out.values.push_back(value);
        }
        if (v < varCount) {
            out.values.resize(first);
            break;
        }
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


} // namespace tv
