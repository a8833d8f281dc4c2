// The map data file format: what reads as what, what is refused with which
// message, and the model a read leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map_reader.h"
#include "map_reader_test_support.h"

namespace tv {
namespace {

using namespace tv::test;

// Files laid out differently that must read exactly as the example does.
TEST(MapReader, LayoutsThatReadAsTheExample)
{
    // Each row edits one part of the example, whose header 6 2 3 2 announces 6 cell lines, 2 map
    // items, 3 columns and 2 rows. The edit of the maximum line takes the "1 1" after it into the
    // search text, because 25.5 also occurs in the last cell line. The control byte literals are
    // split because a hex escape takes in every hex digit that follows: "\x012" would be a single
    // character.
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
        // A refused read leaves an empty model, and comparing that would bury the reader's message
        // under follow-up failures. The assertion leaves the whole test, so later layouts are not
        // tried after a refusal.
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        EXPECT_EQ(result.error, "");
        ExpectExampleModel(result.model);
    }
}

// Single rules of the format, each with the part of the model that shows it.
TEST(MapReader, ReadingRules)
{
    // The characters all differ, so a cut at the wrong place shows. After one blank, 35 - 1 = 34
    // characters are left for the name and the last one kept is 7; after four blanks, 35 - 4 = 31
    // are left and the last is 4.
    const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // Where the first header number is 0, the file needs no cell lines and may end with its
    // minimum and maximum lines. In the row with bytes above 127, \xb0 and C are separate
    // literals, since C is a hex digit and would join the escape.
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
             // Index 0 is a filler, so that item n is found at index n. Item 2 has no text after
             // its position, which gives an empty name and not a refusal, and the two blanks
             // inside the first name stay.
             EXPECT_EQ(m.MapNames, (std::vector<std::string>{"", "Sea  level", ""}));
         }},
        {"bytes above 127 stay in the name", "0 1 1 1\n1 Temp\xe9rature \xb0" "C\n0\n1\n",
         [](const MapModel& m) { EXPECT_EQ(m.MapNames[1], "Temp\xe9rature \xb0" "C"); }},
        {"items may share a value position in any order", "0 3 1 1\n3 C\n1 A\n3 D\n0 0 0\n1 1 1\n",
         [](const MapModel& m) {
             // Items 1 and 3 both show value position 3, item 2 shows position 1, and no item
             // shows position 2. Neither the repeat nor the gap is an error.
             EXPECT_EQ(m.MapValueIndex, (std::vector<std::int32_t>{0, 3, 1, 3}));
         }},
        {"equal bottom and top become bottom..bottom+1", "0 2 1 1\n1 A\n2 B\n5 -0\n5 0\n",
         [](const MapModel& m) {
             // A range from 5 to 5 would have no width, so the top is raised to 5 + 1 = 6 while
             // the bottom stays as read.
             EXPECT_EQ(m.VarMinimum[1], 5.0f);
             EXPECT_EQ(m.VarMaximum[1], 6.0f);
             EXPECT_EQ(m.VarMaximum[2] - m.VarMinimum[2], 1.0f) << "-0 and 0 are equal";
         }},
        {"equal huge bottom and top: bottom + 1 is lost in a float", "0 1 1 1\n1 A\n1e9\n1e9\n",
         [](const MapModel& m) {
             // Floats near 1e9 are 64 apart, so 1e9 + 1 rounds back to 1e9. The width stays 0
             // here, and code that divides by maximum minus minimum cannot rely on the widening.
             EXPECT_EQ(m.VarMinimum[1], 1e9f);
             EXPECT_EQ(m.VarMaximum[1], 1e9f);
         }},
        {"a bottom above the top is kept", "0 1 1 1\n1 A\n10\n2\n",
         [](const MapModel& m) {
             // Only equal ends are changed. Users of the model have to cope with a maximum of 2
             // under a minimum of 10, a width of -8.
             EXPECT_EQ(m.VarMinimum[1], 10.0f);
             EXPECT_EQ(m.VarMaximum[1], 2.0f);
         }},
        {"reals round to nearest float", "0 4 1 1\n1 A\n2 B\n3 C\n4 D\n0.1 16777217 1e-50 -1e-60\n9 9 9 9\n",
         [](const MapModel& m) {
             // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218, and the tie
             // goes to the even one. 1e-50 is smaller than the smallest float above zero and
             // becomes 0, whereas a number too large for a float is refused.
             EXPECT_EQ(m.VarMinimum[1], 0.1f);
             EXPECT_EQ(m.VarMinimum[2], 16777216.0f);
             EXPECT_EQ(m.VarMinimum[3], 0.0f);
             EXPECT_EQ(m.VarMinimum[4], 0.0f);
             // The comparison with 0 holds for -0 as well, so the sign kept from -1e-60 needs a
             // check of its own.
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
             // MaxRow and MaxColumn are 4 for this 3 by 3 grid, because a border one cell wide
             // lies around the cells 1..3. The loops visit all 25 cells; the two cell lines fill 2
             // of them and 23 stay null.
             for (int r = 0; r <= m.MaxRow; ++r)
                 for (int c = 0; c <= m.MaxColumn; ++c)
                     empty += m.Cell(r, c) == nullptr;
             EXPECT_EQ(empty, 5 * 5 - 2);
         }},
        {"a later line for a cell replaces the earlier, in the same slot",
         "3 2 2 1\n1 A\n2 B\n0 0\n1 1\n1 1 1 2\n2 1 3 4\n1 1 5 6\n",
         [](const MapModel& m) {
             // A cell line gives the column first, but CellValues takes the row first: the line "2
             // 1 3 4" is asked for as row 1, column 2.
             EXPECT_EQ(CellValues(m, 1, 1), (std::vector<float>{5, 6}));
             EXPECT_EQ(CellValues(m, 1, 2), (std::vector<float>{3, 4}));
             // Three lines fill two cells of two values each, so 4 values are stored and not 6.
             EXPECT_EQ(m.Values.size(), 4u);
             // One entry per cell line follows the filler, including the line that was replaced,
             // so the length of this list does not tell how many cells are filled.
             EXPECT_EQ(m.CellColumns, (std::vector<std::int32_t>{0, 1, 2, 1}));
         }},
        {"values missing at the end of the file read 0", "2 3 2 1\n1 A\n2 B\n3 C\n0 0 0\n1 1 1\n1 1 7 8 9\n2 1 4",
         [](const MapModel& m) {
             // The file ends inside the second cell line, after its column, row and first value.
             // That much is enough for the line to count, while a file that ends after the column
             // alone is refused.
             EXPECT_EQ(CellValues(m, 1, 1), (std::vector<float>{7, 8, 9}));
             EXPECT_EQ(CellValues(m, 1, 2), (std::vector<float>{4, 0, 0}));
         }},
        {"a maximum line missing at the end of the file reads 0", "0 2 1 1\n1 A\n2 B\n5 -3",
         [](const MapModel& m) {
             // The minimum line is complete, so the ranges run from 5 to 0 and from -3 to 0. Their
             // ends differ, so neither is widened.
             EXPECT_EQ(m.VarMinimum, (std::vector<float>{0, 5, -3}));
             EXPECT_EQ(m.VarMaximum, (std::vector<float>{0, 0, 0}));
         }},
        {"no cell lines give an empty grid", "0 1 2 2\n1 A\n0\n1\n",
         [](const MapModel& m) {
             EXPECT_EQ(m.CellCount, 0);
             // With the border, 2 columns and 2 rows make 4 * 4 = 16 cells, which exist although
             // none is filled.
             EXPECT_EQ(m.Cells.size(), 16u);
             EXPECT_TRUE(m.Values.empty());
             EXPECT_EQ(m.CellRows, std::vector<std::int32_t>{0});
         }},
        {"100 map items are allowed", [] {
             // A lambda called on the spot builds this text while the table is initialised. The
             // file ends without any minimum or maximum, which is no error.
             std::string t = "0 100 1 1\n";
             for (int n = 1; n <= 100; ++n)
                 t += std::to_string(n) + " Item " + std::to_string(n) + "\n";
             return t + "\n\n";
         }(),
         [](const MapModel& m) {
             EXPECT_EQ(m.VarCount, 100);
             // Counting from 1, the last item sits at index 100, so the list holds 101 names.
             EXPECT_EQ(m.MapNames[100], "Item 100");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MapReadResult result = ParseMapData(c.text, "grid.txt");
        ASSERT_EQ(result.status, MapReadStatus::Ok) << result.error;
        // The checks index straight into the model, so they may run only after the assertion above
        // has shown that the read filled it.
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
        // Limits on single numbers are not enough for the grid: 1000000 columns and 1000000 rows
        // are each allowed, but together they ask for 10^12 cells and are refused for their
        // product.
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
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(result.error, c.error);
        // Many of these faults come after items and ranges have been read, so the reader has to
        // discard what it has gathered by then.
        EXPECT_EQ(result.model.VarCount, 0);
        EXPECT_TRUE(result.model.Cells.empty());
        EXPECT_TRUE(result.model.Values.empty());
        EXPECT_TRUE(result.model.MapNames.empty());
    }
}

// ReadMapData is given a whole path and takes the name for its messages from the last part,
// whereas ParseMapData gets that name from its caller.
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
    // A missing file, a folder and an empty path. On POSIX systems open() for reading succeeds on
    // a folder, so the success of that call alone would not settle the second case.
    for (const std::string& path : {data + "/map_no_such_file.txt", data, std::string()}) {
        SCOPED_TRACE(path);
        const MapReadResult result = ReadMapData(path);
        EXPECT_EQ(result.status, MapReadStatus::CannotOpen);
        // The caller has only the status to go by and must word its own message.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.model.VarCount, 0);
    }
}

TEST(MapReader, TrimNameStripsBlanksAndTabsOnly)
{
    // A carriage return counts as part of the name here. The reader therefore has to drop the one
    // before LF first, or it would shield the blank and tab in front of it in "Sea  level \t\r"
    // from trimming.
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
    // A refused read would leave an empty model, and the checks below would then pass without
    // Clear doing anything.
    ASSERT_EQ(result.status, MapReadStatus::Ok);
    MapModel& m = result.model;
    m.Clear();
    EXPECT_EQ(m.CellCount, 0);
    EXPECT_EQ(m.VarCount, 0);
    EXPECT_EQ(m.MaxColumn, 0);
    EXPECT_EQ(m.MaxRow, 0);
    EXPECT_TRUE(m.MapNames.empty());
    // clear() on a vector keeps its buffer, so a size of 0 would not show that the memory was
    // given back; the capacity does.
    EXPECT_EQ(m.Cells.capacity(), 0u);
    EXPECT_EQ(m.Values.capacity(), 0u);
    EXPECT_EQ(m.CellRows.capacity(), 0u);
}

} // namespace
} // namespace tv
