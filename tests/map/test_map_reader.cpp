#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map/map_reader.h"
#include "sanitizer_build.h"
#include "support/example_data.h"

namespace tv {
namespace {

const std::string kExample = ExampleMapText();

std::vector<float> CellValues(const MapModel& m, int row, int column)
{
    const float* v = m.Cell(row, column);
    return v ? std::vector<float>(v, v + m.VarCount) : std::vector<float>{};
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void ExpectExampleModel(const MapModel& m)
{
    EXPECT_EQ(m.CellCount, 6);
    EXPECT_EQ(m.VarCount, 2);
    EXPECT_EQ(m.MaxColumn, 4);
    EXPECT_EQ(m.MaxRow, 3);
    EXPECT_EQ(m.MapValueIndex, (std::vector<std::int32_t>{0, 2, 1}));
    EXPECT_EQ(m.MapNames, (std::vector<std::string>{"", "Depth", "Temperature"}));
    EXPECT_EQ(m.VarMinimum, (std::vector<float>{0.0f, 0.0f, 10.0f}));
    EXPECT_EQ(m.VarMaximum, (std::vector<float>{0.0f, 25.5f, 120.0f}));
    EXPECT_EQ(m.CellColumns, (std::vector<std::int32_t>{0, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(m.CellRows, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 2, 2}));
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

// Files laid out differently that must read exactly as the example does.
TEST(MapReader, LayoutsThatReadAsTheExample)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"example as given", kExample},
        {"header over two lines", Replace(kExample, "6 2 3 2\n", "6 2\n3 2\n")},
        {"fifth header number ignored", Replace(kExample, "6 2 3 2\n", "6 2 3 2 7 8\n")},
        {"CR LF line ends", Replace(kExample, "\n", "\r\n")},
        {"no line end after the last line", kExample.substr(0, kExample.size() - 1)},
        {"extra numbers after ranges and cells",
         Replace(Replace(Replace(kExample, "0.0 10\n", "0.0 10 99 x\n"), "1 1 3.5 10\n",
                         "1 1 3.5 10 77 junk\n"),
                 "25.5 120\n1 1", "25.5 120 -4\n1 1")},
        {"minimum and maximum spread over lines",
         Replace(kExample, "0.0 10\n25.5 120\n", "0.0\n\n10\n25.5\t\t120\n")},
        {"cell line spread over lines", Replace(kExample, "2 1 4.0 12.5\n", "2\n1\n4.0\n12.5\n")},
        {"control bytes separate tokens",
         Replace(kExample, "1 2 5.0 20\n", "1\x01" "2\x0b" "5.0\x1f" "20\n")},
        {"leading plus and exponents",
         Replace(kExample, "1 1 3.5 10\n", "+1 +1 +3.5E0 1e+1\n")},
        {"text after the last cell line never read", kExample + "garbage 3,5 ,,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult result = ParseMapData(c.text, "grid.txt");
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        EXPECT_EQ(result.error, "");
        ExpectExampleModel(result.model);
    }
}

// Single rules of the format, each with the part of the model that shows it.
TEST(MapReader, ReadingRules)
{
    const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const struct {
        const char* name;
        std::string text;
        std::function<void(const MapModel&)> check;
    } cases[] = {
        {"name after four blanks", "0 3 1 1\n1 A\n2 B\n3    Sea level\n0 0 0\n1 1 1\n",
         [](const MapModel& m) { EXPECT_EQ(m.MapNames[3], "Sea level"); }},
        {"four separating blanks count among the 35, leaving 31",
         "0 1 1 1\n1    " + name40 + "\n0\n1\n",
         [&](const MapModel& m) { EXPECT_EQ(m.MapNames[1], name40.substr(0, 31)); }},
        {"a name of exactly 34 after one blank is kept whole", "0 1 1 1\n1 " +
                                                                   name40.substr(0, 34) +
                                                                   "\r\n0\n1\n",
         [&](const MapModel& m) { EXPECT_EQ(m.MapNames[1], name40.substr(0, 34)); }},
        {"CR before LF is no part of the name, a tab and blanks are trimmed",
         "0 2 1 1\n1\tSea  level \t\r\n2\r\n0 0\r\n1 1\r\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.MapNames, (std::vector<std::string>{"", "Sea  level", ""}));
         }},
        {"bytes above 127 stay in the name", "0 1 1 1\n1 Temp\xe9rature \xb0" "C\n0\n1\n",
         [](const MapModel& m) { EXPECT_EQ(m.MapNames[1], "Temp\xe9rature \xb0" "C"); }},
        {"items may share a value position in any order", "0 3 1 1\n3 C\n1 A\n3 D\n0 0 0\n1 1 1\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.MapValueIndex, (std::vector<std::int32_t>{0, 3, 1, 3}));
         }},
        {"equal bottom and top become bottom..bottom+1", "0 2 1 1\n1 A\n2 B\n5 -0\n5 0\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum[1], 5.0f);
             EXPECT_EQ(m.VarMaximum[1], 6.0f);
             EXPECT_EQ(m.VarMaximum[2] - m.VarMinimum[2], 1.0f) << "-0 and 0 are equal";
         }},
        {"equal huge bottom and top: bottom + 1 is lost in a float", "0 1 1 1\n1 A\n1e9\n1e9\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum[1], 1e9f);
             EXPECT_EQ(m.VarMaximum[1], 1e9f);
         }},
        {"a bottom above the top is kept", "0 1 1 1\n1 A\n10\n2\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum[1], 10.0f);
             EXPECT_EQ(m.VarMaximum[1], 2.0f);
         }},
        {"reals round to nearest float", "0 4 1 1\n1 A\n2 B\n3 C\n4 D\n0.1 16777217 1e-50 -1e-60\n9 9 9 9\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum[1], 0.1f);
             EXPECT_EQ(m.VarMinimum[2], 16777216.0f);
             EXPECT_EQ(m.VarMinimum[3], 0.0f);
             EXPECT_EQ(m.VarMinimum[4], 0.0f);
             EXPECT_TRUE(std::signbit(m.VarMinimum[4]));
         }},
        {"points without digits on one side", "0 2 1 1\n1 A\n2 B\n.5 -7.\n1 1\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum[1], 0.5f);
             EXPECT_EQ(m.VarMinimum[2], -7.0f);
         }},
        {"cells no line names stay empty", "2 1 3 3\n1 A\n0\n1\n1 1 0.5\n3 3 0.75\n",
         [](const MapModel& m) {
             EXPECT_EQ(CellValues(m, 1, 1), std::vector<float>{0.5f});
             EXPECT_EQ(CellValues(m, 3, 3), std::vector<float>{0.75f});
             int empty = 0;
             for (int r = 0; r <= m.MaxRow; ++r)
                 for (int c = 0; c <= m.MaxColumn; ++c)
                     empty += m.Cell(r, c) == nullptr;
             EXPECT_EQ(empty, 5 * 5 - 2);
         }},
        {"a later line for a cell replaces the earlier, in the same slot",
         "3 2 2 1\n1 A\n2 B\n0 0\n1 1\n1 1 1 2\n2 1 3 4\n1 1 5 6\n",
         [](const MapModel& m) {
             EXPECT_EQ(CellValues(m, 1, 1), (std::vector<float>{5, 6}));
             EXPECT_EQ(CellValues(m, 1, 2), (std::vector<float>{3, 4}));
             EXPECT_EQ(m.Values.size(), 4u);
             EXPECT_EQ(m.CellColumns, (std::vector<std::int32_t>{0, 1, 2, 1}));
         }},
        {"values missing at the end of the file read 0", "2 3 2 1\n1 A\n2 B\n3 C\n0 0 0\n1 1 1\n1 1 7 8 9\n2 1 4",
         [](const MapModel& m) {
             EXPECT_EQ(CellValues(m, 1, 1), (std::vector<float>{7, 8, 9}));
             EXPECT_EQ(CellValues(m, 1, 2), (std::vector<float>{4, 0, 0}));
         }},
        {"a maximum line missing at the end of the file reads 0", "0 2 1 1\n1 A\n2 B\n5 -3",
         [](const MapModel& m) {
             EXPECT_EQ(m.VarMinimum, (std::vector<float>{0, 5, -3}));
             EXPECT_EQ(m.VarMaximum, (std::vector<float>{0, 0, 0}));
         }},
        {"no cell lines give an empty grid", "0 1 2 2\n1 A\n0\n1\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.CellCount, 0);
             EXPECT_EQ(m.Cells.size(), 16u);
             EXPECT_TRUE(m.Values.empty());
             EXPECT_EQ(m.CellRows, std::vector<std::int32_t>{0});
         }},
        {"100 map items are allowed", [] {
             std::string t = "0 100 1 1\n";
             for (int n = 1; n <= 100; ++n)
                 t += std::to_string(n) + " Item " + std::to_string(n) + "\n";
             return t + "\n\n";
         }(),
         [](const MapModel& m) {
             EXPECT_EQ(m.VarCount, 100);
             EXPECT_EQ(m.MapNames[100], "Item 100");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult result = ParseMapData(c.text, "grid.txt");
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        c.check(result.model);
    }
}

// Every refusal names the file, the line of the fault and what is wrong, and
// hands back an empty model.
TEST(MapReader, MalformedFilesAreRefusedWithFileAndLine)
{
    const std::string cells5 = kExample.substr(0, kExample.rfind("3 2 25.5"));
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"comma as decimal separator", Replace(kExample, "2 1 4.0 12.5", "2 1 4,0 12.5"),
         "grid.txt, line 7: \"4,0\" is not a number"},
        {"column with a decimal point", Replace(kExample, "3 1 4.5 15", "1.0 1 4.5 15"),
         "grid.txt, line 8: \"1.0\" is not an integer"},
        {"header count with a decimal point", Replace(kExample, "6 2 3 2", "6 2.0 3 2"),
         "grid.txt, line 1: \"2.0\" is not an integer"},
        {"value position that is no integer", Replace(kExample, "1 Temperature", "x Temperature"),
         "grid.txt, line 3: \"x\" is not an integer"},
        {"plus and minus", Replace(kExample, "1 2 5.0", "+-1 2 5.0"),
         "grid.txt, line 9: \"+-1\" is not an integer"},
        {"nan as a value", Replace(kExample, "2 2 6.25", "2 2 nan"),
         "grid.txt, line 10: \"nan\" is not a number"},
        {"trailing exponent letter", Replace(kExample, "0.0 10", "0.0 1e"),
         "grid.txt, line 4: \"1e\" is not a number"},
        {"real beyond the float range", Replace(kExample, "25.5 120", "25.5 1e39"),
         "grid.txt, line 5: \"1e39\" is too large for a 32-bit real"},
        {"integer beyond 32 bits", Replace(kExample, "3 2 25.5", "3 99999999999 25.5"),
         "grid.txt, line 11: \"99999999999\" is too large for an integer"},
        {"cell column 0", Replace(kExample, "1 2 5.0", "0 2 5.0"),
         "grid.txt, line 9: cell column 0 is outside the grid (1..3)"},
        {"cell column above the column count", Replace(kExample, "1 2 5.0", "4 2 5.0"),
         "grid.txt, line 9: cell column 4 is outside the grid (1..3)"},
        {"cell row above the row count", Replace(kExample, "2 2 6.25", "2 3 6.25"),
         "grid.txt, line 10: cell row 3 is outside the grid (1..2)"},
        {"negative cell row", Replace(kExample, "2 2 6.25", "2 -2 6.25"),
         "grid.txt, line 10: cell row -2 is outside the grid (1..2)"},
        {"file one cell line short", cells5,
         "grid.txt, line 11: the file ended after 5 of 6 cell lines"},
        {"file ends after a column", cells5 + "3",
         "grid.txt, line 11: the file ended after 5 of 6 cell lines"},
        {"empty file", "", "grid.txt, line 1: the file gives 0 map items; there must be 1 to 100"},
        {"no map items", "0 0 1 1\n", "grid.txt, line 1: the file gives 0 map items; there must be 1 to 100"},
        {"101 map items", "0\n101 1 1\n",
         "grid.txt, line 2: the file gives 101 map items; there must be 1 to 100"},
        {"no columns", "0 1 0 1\n1 A\n0\n1\n",
         "grid.txt, line 1: the grid has 0 columns; there must be 1 to 1000000"},
        {"negative rows", "0 1 1\n-1\n1 A\n0\n1\n",
         "grid.txt, line 2: the grid has -1 rows; there must be 1 to 1000000"},
        {"too many columns", "0 1 1000001 1\n1 A\n0\n1\n",
         "grid.txt, line 1: the grid has 1000001 columns; there must be 1 to 1000000"},
        {"grid beyond memory", "0 1 1000000 1000000\n1 A\n0\n1\n",
         "grid.txt, line 1: a grid of 1000000 columns by 1000000 rows is too large for this "
         "machine's memory"},
        {"grid too large to draw", "1 1 30000 30000\n1 A\n0\n1\n1 1 0.5\n",
         "grid.txt, line 1: a grid of 30000 columns by 30000 rows is too large to draw, even at 1 "
         "pixel per cell"},
        {"negative cell count", "-1 1 1 1\n1 A\n0\n1\n",
         "grid.txt, line 1: the cell line count -1 is negative"},
        {"value position 0", Replace(kExample, "1 Temperature", "0 Temperature"),
         "grid.txt, line 3: map item 2 shows value position 0; positions run 1..2"},
        {"value position above the value count", Replace(kExample, "2 Depth", "3 Depth"),
         "grid.txt, line 2: map item 1 shows value position 3; positions run 1..2"},
        {"item line missing at the end of the file", "0 2 1 1\n1 A\n",
         "grid.txt, line 3: the file ended after 1 of 2 map item lines"},
        {"CR LF file counts lines by LF", Replace(Replace(kExample, "\n", "\r\n"), "2 2 6.25", "2 2 6;25"),
         "grid.txt, line 10: \"6;25\" is not a number"},
        {"long bad token is shortened", Replace(kExample, "3 1 4.5", "3 1 " + std::string(60, 'z')),
         "grid.txt, line 8: \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult result = ParseMapData(c.text, "grid.txt");
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.model.VarCount, 0);
        EXPECT_TRUE(result.model.Cells.empty());
        EXPECT_TRUE(result.model.Values.empty());
        EXPECT_TRUE(result.model.MapNames.empty());
    }
}

TEST(MapReader, ReadsFilesAndNamesThemByTheirFileNamePart)
{
    const std::string data = TV_TEST_DATA;
    const MapReadResult good = ReadMapData(data + "/map_example.txt");
    ASSERT_EQ(good.status, MapReadStatus::Ok) << good.error;
    ExpectExampleModel(good.model);

    const MapReadResult bad = ReadMapData(data + "/map_comma_decimal.txt");
    EXPECT_EQ(bad.status, MapReadStatus::Malformed);
    EXPECT_EQ(bad.error, "map_comma_decimal.txt, line 6: \"3,5\" is not a number");
}

TEST(MapReader, UnopenableFilesGiveCannotOpenWithoutMessage)
{
    const std::string data = TV_TEST_DATA;
    for (const std::string& path : {data + "/map_no_such_file.txt", data, std::string()}) {
        SCOPED_TRACE(path);
        const MapReadResult result = ReadMapData(path);
        EXPECT_EQ(result.status, MapReadStatus::CannotOpen);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.model.VarCount, 0);
    }
}

TEST(MapReader, TrimNameStripsBlanksAndTabsOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Depth\t", "Depth"}, {"\t \t", ""}, {"", ""},
        {"Sea  level", "Sea  level"}, {"\rX\r", "\rX\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TrimName(c.in), c.out);
    }
}

TEST(MapModel, ClearGivesTheEmptyModelAndFreesMemory)
{
    MapReadResult result = ParseMapData(kExample, "grid.txt");
    ASSERT_EQ(result.status, MapReadStatus::Ok);
    MapModel& m = result.model;
    m.Clear();
    EXPECT_EQ(m.CellCount, 0);
    EXPECT_EQ(m.VarCount, 0);
    EXPECT_EQ(m.MaxColumn, 0);
    EXPECT_EQ(m.MaxRow, 0);
    EXPECT_TRUE(m.MapNames.empty());
    EXPECT_EQ(m.Cells.capacity(), 0u);
    EXPECT_EQ(m.Values.capacity(), 0u);
    EXPECT_EQ(m.CellRows.capacity(), 0u);
}

// ---- The same model and message on any number of threads ---------------------

std::vector<std::uint32_t> Bits(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (const float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// Field by field, floats by their bits (so -0 and 0 differ).
void ExpectSameRead(const MapReadResult& want, const MapReadResult& got)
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

MapReadOptions Way(int threads, std::size_t chunkBytes, std::size_t blockBytes)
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
const struct {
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

MapReadOptions Sequential()
{
    MapReadOptions o;
    o.threads = 1;
    return o;
}

void ExpectSameEveryWay(const std::string& text)
{
    const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        ExpectSameRead(want, ParseMapData(text, "grid.txt", way.options));
    }
}

// A 6 x 5 grid of 3 values, every cell named once, numbers written in
// several ways.
std::string GridFile()
{
    std::string text = "30 3 6 5\n1 Depth\n3  Sea level\n2 T\n-1.5 0 1e2\n10 .5 2E+2\n";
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

// The text with its cell line for column c, row r changed by `edit`.
std::string EditCell(const std::string& text, int c, int r,
                     const std::function<std::string(const std::string&)>& edit)
{
    const std::string start = "\n" + std::to_string(c) + " " + std::to_string(r) + " ";
    const std::size_t at = text.find(start, text.find("2E+2\n")) + 1;
    const std::size_t end = text.find('\n', at) + 1;
    return text.substr(0, at) + edit(text.substr(at, end - at)) + text.substr(end);
}

std::string InCellLines(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t cells = text.find("2E+2\n") + 5;
    return text.substr(0, cells) + Replace(text.substr(cells), from, to);
}

TEST(MapReaderThreads, MutatedFilesReadTheSameEveryWay)
{
    const std::string grid = GridFile();
    const auto line = [&](int c, int r) { return EditCell(grid, c, r, [](const std::string& l) { return l; }); };
    ASSERT_EQ(line(2, 3), grid);
    const auto cell = [&](int c, int r, std::string replacement) {
        return EditCell(grid, c, r, [&](const std::string&) { return replacement; });
    };
    const auto append = [&](int c, int r, std::string tail) {
        return EditCell(grid, c, r, [&](const std::string& l) { return l.substr(0, l.size() - 1) + tail; });
    };
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"as written", grid, true},
        {"CR LF", Replace(grid, "\n", "\r\n"), true},
        {"bare CR and vertical tab between numbers", cell(3, 2, "3\r2\x0b" "1 2 3\n"), true},
        {"blank lines between cell lines", InCellLines(grid, "\n", "\n\n \t\n"), true},
        {"tabs and runs of blanks", InCellLines(grid, " ", " \t  "), true},
        {"blanks before each line", InCellLines(grid, "\n", "\n   "), true},
        {"signs", cell(4, 4, "+4 +4 -0 +0.5 -.5\n"), true},
        {"exponents", cell(5, 1, "5 1 1e1 2.5E-3 .5e+2\n"), true},
        {"tiny values round to zero", cell(1, 5, "1 5 1e-50 -1e-60 4\n"), true},
        {"leading zeros, also ten digits", cell(6, 2, "0006 0000000002 1 2 3\n"), true},
        {"a cell line spread over lines", cell(2, 2, "2\n2\n\n7\n8 9\n"), true},
        {"a short cell line takes the next line's numbers", cell(3, 3, "3 3 1 2\n"), false},
        {"short lines throughout", InCellLines(grid, "\n", " 7\n"), true},
        {"long cell lines", InCellLines(grid, "\n", " 9 9 9 9\n"), true},
        {"trailing text", InCellLines(grid, "\n", " junk ,,, 3,5\n"), true},
        {"a value longer than a block", cell(2, 4, "2 4 " + std::string(300, '0') + "1.5 2 3\n"), true},
        {"repeated cells, near and far", append(1, 1, "\n1 1 5 5 5\n3 4 6 6 6") + "1 1 7 7 7\n", true},
        {"repeated cells with a small count", Replace(grid, "30 3 6 5", "28 3 6 5") + "", true},
        {"count short of the lines: the rest is never read", Replace(grid, "30 3 6 5", "12 3 6 5") + "x,y", true},
        {"count short of the lines: a NUL in the rest still counts", Replace(grid, "30 3 6 5", "12 3 6 5") + std::string("x\0y", 3), false},
        {"count beyond the lines: the file ends early", Replace(grid, "30 3 6 5", "31 3 6 5"), false},
        {"the file ends inside a cell line", grid.substr(0, grid.size() - 9), true},
        {"no line feed at the end", grid.substr(0, grid.size() - 1), true},
        {"blanks after the last line", grid + "\n\n   \n", true},
        {"nan", cell(4, 2, "4 2 1 nan 3\n"), false},
        {"inf", cell(4, 2, "4 2 inf 2 3\n"), false},
        {"comma decimal", cell(5, 5, "5 5 1 2,5 3\n"), false},
        {"real beyond the float range", cell(2, 5, "2 5 1 2 -3e39\n"), false},
        {"column beyond 32 bits", cell(2, 5, "99999999999 5 1 2 3\n"), false},
        {"column 0", cell(1, 3, "0 3 1 2 3\n"), false},
        {"row beyond the grid", cell(6, 5, "6 6 1 2 3\n"), false},
        {"negative column", cell(6, 5, "-6 5 1 2 3\n"), false},
        {"plus and minus", cell(6, 5, "6 5 +-1 2 3\n"), false},
        {"decimal point in a row", cell(6, 5, "6 5.0 1 2 3\n"), false},
        {"NUL inside a number", cell(2, 3, std::string("2 3 6.\0" "25 1 2\n", 14)), false},
        {"NUL in trailing text", cell(2, 3, std::string("2 3 6 1 2 x\0\n", 13)), false},
        {"NUL in a name", Replace(grid, "Sea level", std::string("Sea\0level", 9)), false},
        {"NUL after the name's 35 bytes", Replace(grid, "1 Depth", "1 Depth" + std::string(40, ' ') + std::string(1, '\0')), false},
        {"NUL between header numbers", Replace(grid, "30 3 6 5", std::string("30 3\0 6 5", 9)), false},
        {"NUL after the last cell line", grid + std::string("\0\0", 2), false},
        // A block ends between the column and the row: the fault is on the column's line.
        {"column 0, its row blocks later", cell(1, 3, "0" + std::string(150, '\n') + "3 1 2 3\n"), false},
        {"the file ends blocks after a column",
         Replace(grid, "30 3 6 5", "31 3 6 5") + "7" + std::string(150, '\n'), false},
        {"header counts lines apart", Replace(grid, "30 3 6 5", "30\n3" + std::string(150, '\n') + "6 0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult want = ParseMapData(c.text, "grid.txt", Sequential());
        EXPECT_EQ(want.status == MapReadStatus::Ok, c.ok) << want.error;
        ExpectSameEveryWay(c.text);
    }
}

TEST(MapReaderThreads, NulBytesAreRefusedAtTheirLine)
{
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {Replace(kExample, "4.0 12.5", std::string("6.\0" "25", 5)),
         "grid.txt, line 7: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "Depth", std::string("De\0pth", 6)),
         "grid.txt, line 2: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "25.5 120\n1 1", std::string("25.5 120 \0\n1 1", 14)),
         "grid.txt, line 5: the line holds a NUL byte, which a text file never does"},
        {Replace(kExample, "3 1 4.5 15\n", "3 1 4.5 15" + std::string(20000, '\n') + std::string("\0", 1)),
         "grid.txt, line 20008: the line holds a NUL byte, which a text file never does"},
        // After the last cell line nothing is parsed, but a NUL byte still marks a file that is not text.
        {kExample + "notes\n" + std::string(5000, '\n') + std::string("x\0", 2),
         "grid.txt, line 5013: the line holds a NUL byte, which a text file never does"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const MapReadResult result = ParseMapData(c.text, "grid.txt", Sequential());
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
        ExpectSameEveryWay(c.text);
    }
}

// Random edits of a small file, the same seed every run.
TEST(MapReaderThreads, RandomMutationsReadTheSameEveryWay)
{
    const std::string grid = GridFile();
    const std::string alphabet = std::string(" \t\r\n\n\n\0+-.eE0123456789nix,", 26);
    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const MapReadOptions ways[] = {Way(4, 3, 0), Way(3, 11, 64), Way(6, 1, 0)};
    int ok = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = grid;
        for (std::size_t edits = 1 + pick(4); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = pick(text.size());
            switch (pick(5)) {
            case 0: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
            case 1: text.erase(at, 1); break;
            case 2: text[at] = alphabet[pick(alphabet.size())]; break;
            case 3: {   // a line copied elsewhere: repeated cells
                const std::size_t from = text.rfind('\n', at) + 1;
                const std::size_t to = text.find('\n', at);
                const std::string copy = text.substr(from, to == std::string::npos ? std::string::npos : to - from + 1);
                text.insert(text.find('\n', pick(text.size())) + 1, copy);
                break;
            }
            default: text.resize(at); break;
            }
        }
        const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
        ok += want.status == MapReadStatus::Ok;
        for (const MapReadOptions& way : ways) {
            const MapReadResult got = ParseMapData(text, "grid.txt", way);
            if (got.status != want.status || got.error != want.error || got.model.Cells != want.model.Cells ||
                Bits(std::vector<float>(got.model.Values.begin(), got.model.Values.end())) !=
                    Bits(std::vector<float>(want.model.Values.begin(), want.model.Values.end())) ||
                got.model.CellRows != want.model.CellRows || got.model.CellColumns != want.model.CellColumns) {
                SCOPED_TRACE("round " + std::to_string(round) + ", text:\n" + text);
                ExpectSameRead(want, got);
                return;
            }
        }
    }
    // Enough of the edits must leave a good file for the models to be compared.
    EXPECT_GT(ok, 300);
}

TEST(MapReaderThreads, ThreadCountComesFromTheEnvironment)
{
    const char* saved = std::getenv("TESSAVIEW_THREADS");
    const std::string keep = saved ? saved : "";
    ::unsetenv("TESSAVIEW_THREADS");
    const int cores = DefaultReadThreads();
    EXPECT_GE(cores, 1);
    const struct {
        const char* value;
        int threads;
    } cases[] = {
        {"1", 1}, {"4", 4}, {"256", 256}, {"0", cores}, {"-2", cores}, {"257", cores},
        {"4x", cores}, {" 4", cores}, {"", cores}, {"many", cores},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("TESSAVIEW_THREADS", c.value, 1);
        EXPECT_EQ(DefaultReadThreads(), c.threads);
    }
    if (saved)
        ::setenv("TESSAVIEW_THREADS", keep.c_str(), 1);
    else
        ::unsetenv("TESSAVIEW_THREADS");
}

// ---- Files of every kind --------------------------------------------------------

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tv-reader-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string file = (path / name).string();
        std::ofstream(file, std::ios::binary) << text;
        // Dated in the past, so that any change while it is read shows in its time.
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), past, 0);
        return file;
    }
};

// Writes `text` into a FIFO from a thread, then closes it, or holds it open
// (for at most 10 s), or writes blanks until the reader goes away. Never
// waits for a reader that does not come.
class FifoWriter {
public:
    enum Then { Close, Hold, Blanks };
    FifoWriter(const std::string& path, std::string text, Then then)
        : thread_([=, this] {
              int fd = -1;
              for (int i = 0; i < 2000 && fd < 0 && !stop_; ++i) {
                  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd < 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              if (fd < 0)
                  return;
              ::fcntl(fd, F_SETFL, 0);
              const std::string blanks(4096, ' ');
              bool good = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
              for (int i = 0; then == Hold && i < 2000 && !stop_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              while (good && then == Blanks && !stop_)
                  good = ::write(fd, blanks.data(), blanks.size()) > 0;
              closed_ = true;
              ::close(fd);
          })
    {
    }
    ~FifoWriter()
    {
        stop_ = true;
        thread_.join();
    }
    bool Closed() const { return closed_; }

private:
    std::atomic<bool> stop_{false}, closed_{false};
    std::thread thread_;
};

class MapReaderFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        // A writer whose reader has gone gets EPIPE instead of a signal.
        ::signal(SIGPIPE, SIG_IGN);
    }
    TempFolder folder;
};

TEST_F(MapReaderFiles, FilesReadInSmallBlocksGiveTheSameModel)
{
    const std::string text = Replace(GridFile(), "\n", "\r\n");
    const std::string path = folder.Write("grid.txt", text);
    const MapReadResult want = ParseMapData(text, "grid.txt", Sequential());
    ASSERT_EQ(want.status, MapReadStatus::Ok) << want.error;
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        ExpectSameRead(want, ReadMapData(path, way.options));
    }
    ExpectSameRead(want, ReadMapData(path));
}

TEST_F(MapReaderFiles, AFifoIsReadAsAStream)
{
    const std::string path = (folder.path / "fifo.txt").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    {
        const FifoWriter writer(path, kExample, FifoWriter::Close);
        const MapReadResult result = ReadMapData(path);
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        ExpectExampleModel(result.model);
    }
    {
        // Read to its last cell line while the writer still holds it open.
        const FifoWriter writer(path, kExample, FifoWriter::Hold);
        const MapReadResult result = ReadMapData(path);
        EXPECT_FALSE(writer.Closed());
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        ExpectExampleModel(result.model);
    }
    {
        // A stream that never ends is refused once it passes the limit.
        const FifoWriter writer(path, "1 1 1 1\n1 A\n0\n1\n", FifoWriter::Blanks);
        MapReadOptions options;
        options.maxFileBytes = 64 << 10;
        options.blockBytes = 4096;
        const MapReadResult result = ReadMapData(path, options);
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, "fifo.txt: the file is longer than 64 KiB, the most a data file may hold");
    }
}

TEST_F(MapReaderFiles, DevicesAreRefusedQuickly)
{
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"/dev/zero", "zero, line 1: the line holds a NUL byte, which a text file never does"},
        {"/dev/null", "null, line 1: the file gives 0 map items; there must be 1 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MapReadResult result = ReadMapData(c.path);
        EXPECT_EQ(result.status, MapReadStatus::Malformed);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST_F(MapReaderFiles, AFileChangedWhileItIsReadIsRefused)
{
    const std::string text = GridFile();
    const std::string other = folder.Write("other.txt", text);
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* error;
    } cases[] = {
        {"truncated", [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 100), 0); },
         "grid.txt: the file became shorter while it was read"},
        {"written in place",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             EXPECT_EQ(::pwrite(fd, "9", 1, 300), 1);
             ::close(fd);
         },
         "grid.txt: the file changed while it was read"},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "1 1 1 1 1\n"; },
         "grid.txt: the file changed while it was read"},
        {"replaced", [&](const std::string& path) { std::filesystem::copy_file(other, path + ".new");
                                                    std::filesystem::rename(path + ".new", path); },
         "grid.txt: the file was replaced while it was read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("grid.txt", text);
        for (const int threads : {1, 4}) {
            folder.Write("grid.txt", text);
            MapReadOptions options = Way(threads, 16, 128);
            bool changed = false;
            options.betweenBlocks = [&](std::uint64_t) {
                if (!std::exchange(changed, true))
                    c.change(path);
            };
            const MapReadResult result = ReadMapData(path, options);
            EXPECT_TRUE(changed);
            EXPECT_EQ(result.status, MapReadStatus::Malformed);
            EXPECT_EQ(result.error, c.error);
            EXPECT_TRUE(result.model.Cells.empty());
        }
    }
}

TEST_F(MapReaderFiles, AFileLongerThanTheLimitIsRefusedBeforeReading)
{
    const std::string path = folder.Write("big.txt", "");
    ASSERT_EQ(::truncate(path.c_str(), 2048), 0);   // sparse: nothing to read, had it been read
    MapReadOptions options;
    options.maxFileBytes = 1024;
    const MapReadResult result = ReadMapData(path, options);
    EXPECT_EQ(result.status, MapReadStatus::Malformed);
    EXPECT_EQ(result.error, "big.txt: the file is longer than 1 KiB, the most a data file may hold");
    options.maxFileBytes = 2048;
    EXPECT_EQ(ReadMapData(path, options).error, "big.txt, line 1: the line holds a NUL byte, which a text file never does");
}

// ---- Memory ---------------------------------------------------------------

#if !TV_SHADOW_MEMORY_SANITIZER
// The address space this process has mapped, from /proc/self/status.
std::size_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}
#endif

// In a child with little address space left, each allocation of the model
// fails with a message naming what was too large.
TEST(MapReaderMemoryLimit, AllocationsBeyondMemoryGiveAMessage)
{
#if TV_SHADOW_MEMORY_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 8 MB of text after the header may hold 1.4 million cell lines, whose
    // columns, rows and values the reader reserves for before reading them.
    const std::string lines = "2000000 1 1 1\n1 A\n0\n1\n" + std::string(8 << 20, ' ');
    const struct {
        const char* name;
        std::string text;
        std::size_t headroom;
        const char* error;
    } cases[] = {
        {"a grid of 1.6 GB", "1 1 20000 20000\n1 A\n0\n1\n1 1 5\n", std::size_t{256} << 20,
         "^grid.txt: not enough memory for a grid of 20000 columns by 20000 rows$"},
        {"the values of the cell lines", lines, std::size_t{8} << 20,
         "^grid.txt: not enough memory for the values of 1398102 cell lines$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto readUnderLimit = [&] {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = MappedBytes() + c.headroom;
            ::setrlimit(RLIMIT_AS, &limit);
            const MapReadResult result = ParseMapData(c.text, "grid.txt", Sequential());
            std::fputs(result.error.c_str(), stderr);
            std::_Exit(result.status == MapReadStatus::Malformed ? 0 : 1);
        };
        EXPECT_EXIT(readUnderLimit(), testing::ExitedWithCode(0), c.error);
    }
#endif
}

} // namespace
} // namespace tv
