/*
 * Builds the model that the map drawing takes from an array of floats in memory. Shapes the model
 * cannot hold are refused first, with the message as the result. The grid is then filled in two
 * parallel passes over bands of rows: one counts the cells with data and finds the ranges, a
 * running sum gives each band its first cell number, and the other writes. Each band thus has its
 * own stretch of the output and needs no lock. An array of one item can be used where it lies
 * instead of being copied.
 */
#include "array_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

#include "map/map_reader.h"
#include "map/thread_count.h"
#include "map/worker_pool.h"

namespace tv::python {

// Keeps at most the given number of bytes without splitting a UTF-8 character. The byte looked at
// is the first one dropped: cutting "aé" (61 C3 A9) to 2 bytes finds A9, steps back to C3 and
// leaves "a".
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

// The array holds one item after another, each row by row: item b at row y, column x is values[b *
// plane + y * columns + x]. With a keeper and a single item the model adopts that memory and takes
// the keeper along; otherwise the values are copied.
std::variant<MapModel, std::string> ModelOfArray(const float* values, const ArrayShape& shape,
                                                 const std::vector<std::string>& names,
                                                 std::shared_ptr<const void> keeper)
{
    const std::size_t B = shape.bands;
    if (B < 1 || B > std::size_t(kMaxMapItems))
        return "An array of " + std::to_string(B) + " items cannot be drawn; there must be 1 to "
             + std::to_string(kMaxMapItems);
    if (names.size() != B)
        return std::to_string(names.size()) + " names were given for " + std::to_string(B)
             + " items";
    for (const auto& [side, count] :
         {std::pair{"columns", shape.columns}, std::pair{"rows", shape.rows}}) {
        if (count < 1 || count > std::size_t(kMaxGridSide))
            return "An array of " + std::to_string(count) + " " + side
                 + " cannot be drawn; there must be 1 to " + std::to_string(kMaxGridSide);
    }
    // Also the distance between the values of one cell in neighbouring items.
    const std::size_t plane = shape.rows * shape.columns;
    // Cells index their first value with 32 bits.
    if (plane * B >= std::size_t(kEmptyCell))
        return "An array of " + std::to_string(plane * B) + " values is too large to draw";

    MapModel m;
    m.VarCount = static_cast<std::int32_t>(B);
    // The grid has an empty border around the data: 3 columns take grid columns 1 to 3, with the
    // border at 0 and 4.
    m.MaxColumn = static_cast<std::int32_t>(shape.columns) + 1;
    m.MaxRow = static_cast<std::int32_t>(shape.rows) + 1;
    // Items are numbered from 1, so the lists by item have an unused slot 0.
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
    // The model keeps the values of a cell side by side, the array those of an item. Only with one
    // item are the two orders the same.
    const bool inPlace = keeper != nullptr && B == 1;
    if (inPlace)
        m.Values.Adopt(values, plane, std::move(keeper));
    else
        m.Values.resize(plane * B);

    // In bands of rows on the program's worker threads: first each band's
    // cells with data and its ranges, then, each band knowing where its
    // cells start, the grid and the values. The same model on any number.
    const std::size_t threads =
        std::min<std::size_t>(std::size_t(DefaultThreadCount()), shape.rows);
    const std::size_t bandCount = std::min<std::size_t>(shape.rows, threads * 4);
    // Rounded up, so there may be fewer bands than planned: 100 rows on 4 threads plan 16 bands,
    // take 7 rows each and make 15, the last of 2 rows.
    const std::size_t bandRows = (shape.rows + bandCount - 1) / bandCount;
    struct Band {
        std::size_t first = 0, last = 0;  // rows [first, last)
        std::size_t cells = 0, start = 0; // cells with data, and the first one's number
        std::vector<float> lo, hi;
    };
    std::vector<Band> bands;
    for (std::size_t y = 0; y < shape.rows; y += bandRows) {
        Band band;
        band.first = y;
        band.last = std::min(shape.rows, y + bandRows);
        // Starting values that any finite number replaces; a band without data leaves them, and
        // they change nothing when the bands are merged.
        band.lo.assign(B, std::numeric_limits<float>::infinity());
        band.hi.assign(B, -std::numeric_limits<float>::infinity());
        bands.push_back(std::move(band));
    }
    // One finite value among the items is enough; NaN and the infinities count as missing.
    const auto hasData = [&](std::size_t i) {
        for (std::size_t b = 0; b < B; ++b)
            if (std::isfinite(values[b * plane + i]))
                return true;
        return false;
    };
    WorkerPool pool(static_cast<int>(threads));
    pool.Run(bands.size(), [&](std::size_t n) {
        Band& band = bands[n];
        for (std::size_t i = band.first * shape.columns; i < band.last * shape.columns; ++i) {
            if (!hasData(i))
                continue;
            ++band.cells;
            for (std::size_t b = 0; b < B; ++b) {
                const float v = values[b * plane + i];
                if (std::isfinite(v)) {
                    band.lo[b] = std::min(band.lo[b], v);
                    band.hi[b] = std::max(band.hi[b], v);
                }
            }
        }
    });
    // Needs the counts of all bands: 5, 0 and 3 cells give starts 0, 5 and 5, and k ends at 8.
    std::size_t k = 0;
    for (Band& band : bands) {
        band.start = k;
        k += band.cells;
    }
    // The top and bottom border rows belong to no band; the side borders are written with each row
    // below.
    std::fill_n(m.Cells.data(), gridColumns, kEmptyCell);
    std::fill_n(m.Cells.data() + std::size_t(m.MaxRow) * gridColumns, gridColumns, kEmptyCell);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    float* const out = inPlace ? nullptr : m.Values.data();
    pool.Run(bands.size(), [&](std::size_t n) {
        const Band& band = bands[n];
        std::size_t cell = band.start;
        for (std::size_t y = band.first; y < band.last; ++y) {
            std::uint32_t* gridRow = m.Cells.data() + (y + 1) * gridColumns;
            gridRow[0] = kEmptyCell;
            gridRow[shape.columns + 1] = kEmptyCell;
            for (std::size_t x = 0; x < shape.columns; ++x) {
                const std::size_t i = y * shape.columns + x;
                if (!hasData(i)) {
                    gridRow[x + 1] = kEmptyCell;
                    continue;
                }
                if (inPlace) { // a value with data is finite: it is drawn as it is
                    // Here the index is the place in the caller's array, so cells without data
                    // leave gaps in the numbering.
                    gridRow[x + 1] = static_cast<std::uint32_t>(i);
                    continue;
                }
                // Cells with data are packed: with 3 items, cell 7 has its values at 21 to 23. The
                // size check above keeps this below kEmptyCell.
                gridRow[x + 1] = static_cast<std::uint32_t>(cell * B);
                for (std::size_t b = 0; b < B; ++b) {
                    const float v = values[b * plane + i];
                    out[cell * B + b] = std::isfinite(v) ? v : kNaN;
                }
                ++cell;
            }
        }
    });
    // The count can exceed 32 signed bits though the indexes fit in 32 unsigned ones, so it stops
    // at the maximum.
    m.CellCount = static_cast<std::int32_t>(
        std::min<std::size_t>(k, std::numeric_limits<std::int32_t>::max()));
    // The room was for every cell; now that the writing is over, the tail left by cells without
    // data is cut off.
    if (!inPlace)
        m.Values.resize(k * B);
    std::vector<float> lo(B, std::numeric_limits<float>::infinity());
    std::vector<float> hi(B, -std::numeric_limits<float>::infinity());
    for (const Band& band : bands) {
        for (std::size_t b = 0; b < B; ++b) {
            lo[b] = std::min(lo[b], band.lo[b]);
            hi[b] = std::max(hi[b], band.hi[b]);
        }
    }
    m.VarMinimum.assign(B + 1, 0.0f);
    m.VarMaximum.assign(B + 1, 0.0f);
    // An item without a finite value hands over infinity and minus infinity here.
    for (std::size_t p = 1; p <= B; ++p)
        std::tie(m.VarMinimum[p], m.VarMaximum[p]) = DrawnRangeOf(lo[p - 1], hi[p - 1]);
    return m;
}

} // namespace tv::python
