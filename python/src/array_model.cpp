#include "array_model.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "map/map_reader.h"

namespace tv::python {

std::string CutName(const std::string& name, std::size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    std::size_t end = bytes;
    // Back over continuation bytes to the start of the character cut.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::variant<MapModel, std::string> ModelOfArray(const float* values, const ArrayShape& shape,
                                                 const std::vector<std::string>& names)
{
    const std::size_t B = shape.bands;
    if (B < 1 || B > std::size_t(kMaxMapItems))
        return "An array of " + std::to_string(B) + " items cannot be drawn; there must be 1 to " +
               std::to_string(kMaxMapItems);
    if (names.size() != B)
        return std::to_string(names.size()) + " names were given for " + std::to_string(B) + " items";
    for (const auto& [side, count] : {std::pair{"columns", shape.columns}, std::pair{"rows", shape.rows}}) {
        if (count < 1 || count > std::size_t(kMaxGridSide))
            return "An array of " + std::to_string(count) + " " + side + " cannot be drawn; there must be 1 to " +
                   std::to_string(kMaxGridSide);
    }
    const std::size_t plane = shape.rows * shape.columns;
    // Cells index their first value with 32 bits.
    if (plane * B >= std::size_t(kEmptyCell))
        return "An array of " + std::to_string(plane * B) + " values is too large to draw";

    MapModel m;
    m.VarCount = static_cast<std::int32_t>(B);
    m.MaxColumn = static_cast<std::int32_t>(shape.columns) + 1;
    m.MaxRow = static_cast<std::int32_t>(shape.rows) + 1;
    m.MapValueIndex.assign(B + 1, 0);
    m.MapNames.assign(B + 1, std::string());
    for (std::size_t n = 1; n <= B; ++n) {
        m.MapValueIndex[n] = static_cast<std::int32_t>(n);
        m.MapNames[n] = TrimName(CutName(names[n - 1], kMaxMapNameLength));
    }
    // Values in memory have no cell lines to number: only the unused slot 0.
    m.CellRows.assign(1, 0);
    m.CellColumns.assign(1, 0);
    m.Source.Reader = "array";
    m.Source.NoData.assign(B + 1, std::nullopt);

    const std::size_t gridColumns = std::size_t(m.GridColumns());
    m.Cells.resize(std::size_t(m.GridRows()) * gridColumns);
    std::fill(m.Cells.begin(), m.Cells.end(), kEmptyCell);
    m.Values.resize(plane * B);

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> lo(B, std::numeric_limits<float>::infinity());
    std::vector<float> hi(B, -std::numeric_limits<float>::infinity());
    float* out = m.Values.data();
    std::size_t k = 0;
    for (std::size_t y = 0; y < shape.rows; ++y) {
        std::uint32_t* gridRow = m.Cells.data() + (y + 1) * gridColumns + 1;
        const std::size_t rowStart = y * shape.columns;
        for (std::size_t x = 0; x < shape.columns; ++x) {
            const std::size_t i = rowStart + x;
            bool any = false;
            float* cell = out + k * B;
            for (std::size_t b = 0; b < B; ++b) {
                const float v = values[b * plane + i];
                if (std::isfinite(v)) {
                    any = true;
                    lo[b] = std::min(lo[b], v);
                    hi[b] = std::max(hi[b], v);
                    cell[b] = v;
                } else {
                    cell[b] = kNaN;
                }
            }
            if (any) {
                gridRow[x] = static_cast<std::uint32_t>(k * B);
                ++k;
            }
        }
    }
    m.CellCount = static_cast<std::int32_t>(std::min<std::size_t>(k, std::numeric_limits<std::int32_t>::max()));
    m.Values.resize(k * B);
    m.VarMinimum.assign(B + 1, 0.0f);
    m.VarMaximum.assign(B + 1, 0.0f);
    for (std::size_t p = 1; p <= B; ++p) {
        float bottom = lo[p - 1], top = hi[p - 1];
        if (bottom > top) {   // no valid value at all
            bottom = 0.0f;
            top = 1.0f;
        }
        m.VarMinimum[p] = bottom;
        m.VarMaximum[p] = top;
        if (m.VarMaximum[p] - m.VarMinimum[p] == 0.0f)
            m.VarMaximum[p] = m.VarMinimum[p] + 1.0f;
    }
    return m;
}

} // namespace tv::python
