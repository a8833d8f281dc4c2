/*
 * Checks that a map text gives the same result however its reading is split among threads, chunks
 * and blocks. ExpectSameEveryWay parses a text once with Sequential and once for each entry of
 * kWays, and ExpectSameRead compares the outcomes, status and error included, so malformed texts
 * can be used too. Such a comparison would miss a mistake common to all the ways, which is why
 * ExpectExampleModel holds literal values for the example. Replace makes variants of a text, and
 * GridFile builds a longer one with varied number forms.
 */
#pragma once
// What the reader's tests share: the example, small edits of a text, a
// larger grid, the ways of reading it and a comparison of two readings.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "map/map_reader.h"
#include "support/example_data.h"

namespace tv::test {

inline const std::string kExample = ExampleMapText();

// An empty vector stands for a cell without data, so a missing cell fails a comparison instead of
// being read through null. The VarCount values of a cell lie next to each other.
inline std::vector<float> CellValues(const MapModel& m, int row, int column)
{
    const float* v = m.Cell(row, column);
    return v ? std::vector<float>(v, v + m.VarCount) : std::vector<float>{};
}

// The search resumes behind the inserted text, so `to` may contain `from`: "aa" with "a" to "ab"
// gives "abab". `from` must not be empty, because an empty text is found at every position and the
// loop would not end.
inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline void ExpectExampleModel(const MapModel& m)
{
    EXPECT_EQ(m.CellCount, 6);
    EXPECT_EQ(m.VarCount, 2);
    EXPECT_EQ(m.MaxColumn, 4);
    EXPECT_EQ(m.MaxRow, 3);
    // Items, values and cells count from 1, and entry 0 is a filler. Item 1 (Depth) shows value 2,
    // hence its range of 10 to 120 stands last in the two lists below.
    EXPECT_EQ(m.MapValueIndex, (std::vector<std::int32_t>{0, 2, 1}));
    EXPECT_EQ(m.MapNames, (std::vector<std::string>{"", "Depth", "Temperature"}));
    EXPECT_EQ(m.VarMinimum, (std::vector<float>{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(m.VarMaximum, (std::vector<float>{0.0f, 25.5f, 120.0f}));
    EXPECT_EQ(m.CellColumns, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(m.CellRows, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 2, 2}));
    // Three columns and two rows of data with a margin of one cell on each side make 4 rows of 5.
    // The assertion leaves the function before any cell is looked up in a grid of another size.
    ASSERT_EQ(m.Cells.size(), 4u * 5u);
    EXPECT_EQ(CellValues(m, 1, 1), (std::vector<float>{3.5f, 10.0f}));
    EXPECT_EQ(CellValues(m, 1, 2), (std::vector<float>{4.0f, 12.5f}));
    EXPECT_EQ(CellValues(m, 2, 2), (std::vector<float>{6.25f, 35.0f}));
    EXPECT_EQ(CellValues(m, 2, 3), (std::vector<float>{25.5f, 120.0f}));
    for (int c = 0; c <= m.MaxColumn; ++c) {
        EXPECT_EQ(m.Cell(0, c), nullptr) << "top margin, column " << c;
        EXPECT_EQ(m.Cell(m.MaxRow, c), nullptr) << "bottom margin, column " << c;
    }
    for (int r = 0; r <= m.MaxRow; ++r) {
        EXPECT_EQ(m.Cell(r, 0), nullptr) << "left margin, row " << r;
        EXPECT_EQ(m.Cell(r, m.MaxColumn), nullptr) << "right margin, row " << r;
    }
}

// Comparing bit patterns also lets a NaN equal an identical NaN, which a comparison of floats
// would reject.
inline std::vector<std::uint32_t> Bits(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (const float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// Field by field, floats by their bits (so -0 and 0 differ).
inline void ExpectSameRead(const MapReadResult& want, const MapReadResult& got)
{
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.error, want.error);
    const MapModel& w = want.model;
    const MapModel& g = got.model;
    EXPECT_EQ(g.CellCount, w.CellCount);
    EXPECT_EQ(g.VarCount, w.VarCount);
    EXPECT_EQ(g.MaxColumn, w.MaxColumn);
    EXPECT_EQ(g.MaxRow, w.MaxRow);
    EXPECT_EQ(g.MapValueIndex, w.MapValueIndex);
    EXPECT_EQ(g.MapNames, w.MapNames);
    EXPECT_EQ(Bits(g.VarMinimum), Bits(w.VarMinimum));
    EXPECT_EQ(Bits(g.VarMaximum), Bits(w.VarMaximum));
    EXPECT_EQ(g.CellRows, w.CellRows);
    EXPECT_EQ(g.CellColumns, w.CellColumns);
    EXPECT_EQ(g.Cells, w.Cells);
    EXPECT_EQ(Bits(std::vector<float>(g.Values.begin(), g.Values.end())),
              Bits(std::vector<float>(w.Values.begin(), w.Values.end())));
}

// A `blockBytes` of 0 leaves the block settings at their defaults. A `chunkBytes` of 0 is what
// kWays calls even chunks.
inline MapReadOptions Way(int threads, std::size_t chunkBytes, std::size_t blockBytes)
{
    MapReadOptions o;
    o.threads = threads;
    o.chunkBytes = chunkBytes;
    o.minParallelBytes = 0;   // threads even for a few lines
    if (blockBytes) {
        o.blockBytes = blockBytes;
        o.textInBlocks = true;
    }
    return o;
}

// Sequential in memory is the reference; the others put chunk and block
// boundaries everywhere.
inline const struct {
    const char* name;
    MapReadOptions options;
} kWays[] = {
    {"1 thread, 64-byte blocks", Way(1, 0, 64)},
    {"8 threads, 1-byte chunks", Way(8, 1, 0)},
    {"3 threads, 5-byte chunks", Way(3, 5, 0)},
    {"4 threads, 17-byte chunks, 64-byte blocks", Way(4, 17, 64)},
    {"2 threads, even chunks, 100-byte blocks", Way(2, 0, 100)},
    {"16 threads, 40-byte chunks, 256-byte blocks", Way(16, 40, 256)},
};

inline MapReadOptions Sequential()
{
    MapReadOptions o;
    o.threads = 1;
    return o;
}

inline void ExpectSameEveryWay(const std::string& text)
{
    // Both calls get the same file name because the error texts are compared too.
    const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        ExpectSameRead(want, ParseMapData(text, "grid.txt", way.options));
    }
}

// A 6 x 5 grid of 3 values, every cell named once, numbers written in
// several ways.
inline std::string GridFile()
{
    std::string text = "30 3 6 5\n1 Depth\n3  Sea level\n2 T\n-1.5 0 1e2\n10 .5 2E+2\n";
    // With three values a cell and six forms, cells take the first three and the last three forms
    // in turn. Column 1 of row 1 becomes "1 1 8.25 -9 10e-1", column 2 becomes "2 1 +9. 0.10 11".
    const char* forms[] = {"%d.25", "-%d", "%de-1", "+%d.", "0.%d", "%d"};
    int n = 0;
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 6; ++c) {
            text += std::to_string(c) + " " + std::to_string(r);
            for (int v = 0; v < 3; ++v) {
                char value[32];
                std::snprintf(value, sizeof value, forms[n++ % 6], r * 7 + c + v);
                text += ' ';
                text += value;
            }
            text += "\n";
        }
    return text;
}

} // namespace tv::test
