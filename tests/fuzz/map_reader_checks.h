#pragma once
// What the map reader's fuzz targets share: which inputs they pass over, and
// how two readings of the same bytes are compared.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "map/map_reader.h"

namespace tv {

inline constexpr std::string_view kDisplayName = "fuzz.txt";

// The grid is dense: four bytes a grid cell whatever the file holds, so a
// header alone may ask for gigabytes. Such headers are the reader's limits'
// business (tested on their own); here they would only exhaust the fuzzer.
inline constexpr std::uint64_t kMaxFuzzGridEntries = std::uint64_t{1} << 20;

// The header's counts as the reader takes them: tokens end at bytes of code
// 32 or less. nullopt when a count is no plain integer (the reader refuses those).
inline std::optional<long long> HeaderCount(std::string_view& text)
{
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > 32)
        ++end;
    std::string_view token = text.substr(i, end - i);
    text.remove_prefix(end);
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || token.size() > 12)
        return std::nullopt;
    long long value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

inline bool GridTooLargeForFuzzing(std::string_view text)
{
    HeaderCount(text);
    HeaderCount(text);
    const auto columns = HeaderCount(text);
    const auto rows = HeaderCount(text);
    return columns && rows && *columns > 0 && *rows > 0
        && static_cast<std::uint64_t>(*columns + 2) * static_cast<std::uint64_t>(*rows + 2)
               > kMaxFuzzGridEntries;
}

inline std::string Describe(const MapReadResult& r)
{
    const char* status = r.status == MapReadStatus::Ok          ? "Ok"
                         : r.status == MapReadStatus::Malformed ? "Malformed"
                                                                : "CannotOpen";
    return std::string(status) + " [" + r.error + "]";
}

inline bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool SameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i]))
            return false;
    return true;
}

// The same map, compared by what it says rather than by where its values lie.
inline bool SameModel(const MapModel& a, const MapModel& b)
{
    if (a.CellCount != b.CellCount || a.VarCount != b.VarCount || a.MaxColumn != b.MaxColumn ||
        a.MaxRow != b.MaxRow || a.MapValueIndex != b.MapValueIndex || a.MapNames != b.MapNames ||
        !SameFloats(a.VarMinimum, b.VarMinimum) || !SameFloats(a.VarMaximum, b.VarMaximum) ||
        a.CellRows != b.CellRows || a.CellColumns != b.CellColumns || a.Cells.size() != b.Cells.size())
        return false;
    for (int r = 0; r <= a.MaxRow; ++r) {
        for (int c = 0; c <= a.MaxColumn; ++c) {
            const float* x = a.Cell(r, c);
            const float* y = b.Cell(r, c);
            if ((x == nullptr) != (y == nullptr))
                return false;
            for (int p = 0; x && p < a.VarCount; ++p)
                if (!SameBits(x[p], y[p]))
                    return false;
        }
    }
    return true;
}

inline void CheckSame(const MapReadResult& a, const MapReadResult& b, const char* how)
{
    FUZZ_CHECK(a.status == b.status && a.error == b.error,
               std::string(how) + ": " + Describe(a) + " then " + Describe(b));
    if (a.status == MapReadStatus::Ok)
        FUZZ_CHECK(SameModel(a.model, b.model), std::string(how) + ": the models differ");
}

} // namespace tv
