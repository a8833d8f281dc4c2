/*
 * Checks how a batch run builds file names from the texts of its options. NumberCode turns one
 * number into six characters, and RangePart joins two such codes for the bottom and top of a
 * range. SplitLoadName and SaveBase cut a typed name at the first point after its folders, and
 * PictureExtension picks the ending for a saved picture. The series and poster tests then put
 * these parts together with a date and a number, so a change in one part shows up in the full
 * names as well.
 */
#include <limits>

#include <gtest/gtest.h>

#include "batch/batch_names.h"
#include "batch/batch_options.h"
#include "test_printers.h"

namespace tv {
namespace {

// The code is three rounded digits and a power of ten: 1500 is 150 times 10, "150+01", and 0.5 is
// 500 thousandths, "500-03". Sizes from 1 to below 10 get "+00" as well, so 1.5 and 150 share a
// code. The sign is dropped. Rounding can carry into the exponent: 999.6 becomes 1000 and so
// "100+01".
TEST(NumberCode, WritesThreeDigitsAndTheExponentPart)
{
    const struct {
        double x;
        const char* code;
    } cases[] = {
        {0, "000+00"},       {1.5, "150+00"},     {35.5, "355-01"},   {100, "100+00"},
        {1500, "150+01"},    {0.001, "100-05"},   {-5, "500+00"},     {150, "150+00"},
        {-0.0, "000+00"},    {9.999, "100-01"},   {999.6, "100+01"},  {12345678, "123+05"},
        {0.5, "500-03"},     {99.95, "999-01"},   {1e-30, "100-32"},  {3.4e38, "340+36"},
        {100.5, "101+00"},   // a tie goes away from zero
        {1.125, "113+00"},   // exactly representable tie
        {0.1, "100-03"},     {1.0049, "100+00"}, {2.0 / 3.0, "667-03"},
        {1e-45, "140-47"},   // the smallest float, 1.40E-45
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(NumberCode(c.x), c.code);
    }
}

// The nearest float to 1.00500001 is about 1.004999995, so it rounds down to 1.00. Rounding the
// double itself would give "101+00". A number beyond a float gets the same code as zero.
TEST(NumberCode, ConvertsToFloatFirst)
{
    // Just above the tie 1.005 as a double, just below it as a float.
    EXPECT_EQ(NumberCode(1.00500001), "100+00");
    EXPECT_EQ(NumberCode(1e39), "000+00");   // beyond a float: no number for a name
}

// Each code has six characters, so the two can stand together without a separator. 2.5E-2 is 250
// times 10 to the power -4, hence "250-04". If either side is missing, is no number or does not
// fit a float, there is no part at all.
TEST(RangePart, IsTheCodesOfBottomAndTop)
{
    const struct {
        const char* range;
        std::optional<QString> part;
    } cases[] = {
        {"0,100", "000+00100+00"},
        {"-5,35.5", "500+00355-01"},
        {"1E3,2.5E-2", "100+01250-04"},
        {"5,5", "500+00500+00"},   // the name shows the values as typed
        {"100", std::nullopt},
        {"A,1", std::nullopt},
        {"1,", std::nullopt},
        {"0,1E39", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(RangePart(c.range), c.part);
    }
}

// The last ending decides, in any letter case, and a point in a folder name does not count.
// Recognised endings come back in small letters, while anything else gives ".BMP" in capitals.
TEST(PictureExtension, IsPngOnlyForANameEndingInPng)
{
    const std::pair<const char*, const char*> cases[] = {
        {"out.png", ".png"},
        {"out.PNG", ".png"},
        {"out.Png", ".png"},
        {"a.gif.png", ".png"},
        {"out", ".BMP"},
        {"out.bmp", ".BMP"},
        {"out.png.gif", ".BMP"},
        {"outpng", ".BMP"},
        {"png.d/out", ".BMP"},
        // Georeferenced pictures keep their kind.
        {"out.tif", ".tif"},
        {"out.TIFF", ".tiff"},
        {"out.Kmz", ".kmz"},
        {"out.tif.gif", ".BMP"},
    };
    for (const auto& [save, extension] : cases) {
        SCOPED_TRACE(save);
        EXPECT_EQ(PictureExtension(save), extension);
    }
}

// The last ending picks the kind of picture, and the name is cut at the first point after its
// folders. "OUT.V2.png" is therefore cut to "OUT" and gets ".png". A name whose only ending is a
// recognised one stays as typed, capitals included.
TEST(SingleRunSaveName, EndsInBmpOrPng)
{
    const std::pair<const char*, const char*> cases[] = {
        {"OUT", "OUT.BMP"},
        {"out", "out.BMP"},
        {"OUT.BMP", "OUT.BMP"},
        {"out.bmp", "out.bmp"}, // the test for an existing .BMP ignores case
        {"out.Bmp", "out.Bmp"},
        {"OUT.GIF", "OUT.BMP"},
        {"OUT.V2.BMP", "OUT.BMP"},
        {"out.", "out.BMP"},
        {"maps.1/out", "maps.1/out.BMP"}, // a point in a folder name does not count
        {"maps.1/out.gif", "maps.1/out.BMP"},
        {"/tmp/a.b/c.d/Out.bmp", "/tmp/a.b/c.d/Out.bmp"},
        // ".png" in place of ".BMP": an existing .png stays as typed, in any case.
        {"out.png", "out.png"},
        {"out.PNG", "out.PNG"},
        {"OUT.V2.png", "OUT.png"},
        {"out.gif.PNG", "out.png"}, // the added text is ".png" itself
        {"maps.1/out.png", "maps.1/out.png"},
        {"out.png.gif", "out.BMP"},
        {"OUT.TIF", "OUT.TIF"},
        {"out.v2.tif", "out.tif"},
        {"maps.1/out.kmz", "maps.1/out.kmz"},
    };
    for (const auto& [save, name] : cases) {
        SCOPED_TRACE(save);
        EXPECT_EQ(SingleRunSaveName(save), name);
    }
}

// What follows the first point stays together as the extension, so "grid.v1.txt" gives ".v1.txt".
// Text put between the two parts therefore lands before "v1". A name without a point gets ".TXT".
TEST(SplitLoadName, SplitsAtTheFirstPointOfTheFileName)
{
    const struct {
        const char* load;
        const char* base;
        const char* extension;
    } cases[] = {
        {"grid.txt", "grid", ".txt"},
        {"GRID", "GRID", ".TXT"},
        {"grid.v1.txt", "grid", ".v1.txt"},
        {"data.v1/grid.txt", "data.v1/grid", ".txt"},
        {"data.v1/grid", "data.v1/grid", ".TXT"},
        {"/abs/Data/Grid.Txt", "/abs/Data/Grid", ".Txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.load);
        const LoadParts parts = SplitLoadName(c.load);
        EXPECT_EQ(parts.Base, c.base);
        EXPECT_EQ(parts.Extension, c.extension);
    }
    // SaveBase cuts at the same point as SplitLoadName but drops the rest, so the caller has to
    // supply an ending.
    const std::pair<const char*, const char*> saves[] = {
        {"out.bmp", "out"}, {"maps.1/out", "maps.1/out"}, {"maps.1/out.x.bmp", "maps.1/out"}};
    for (const auto& [save, base] : saves) {
        SCOPED_TRACE(save);
        EXPECT_EQ(SaveBase(save), base);
    }
}

// Three places are the least width, not a limit: 1000 keeps its four digits. The year is filled up
// to four places, so year 33 becomes "0033".
TEST(NumberAndDateParts, AreZeroPadded)
{
    const std::pair<int, const char*> numbers[] = {
        {1, "001"}, {42, "042"}, {999, "999"}, {1000, "1000"}};
    for (const auto& [number, part] : numbers) {
        SCOPED_TRACE(number);
        EXPECT_EQ(NumberPart(number), part);
    }
    const struct {
        int year, month, day;
        const char* part;
    } dates[] = {{2004, 3, 1, "20040301"}, {2007, 12, 31, "20071231"}, {33, 1, 2, "00330102"}};
    for (const auto& d : dates) {
        SCOPED_TRACE(testing::Message() << d.year << "-" << d.month << "-" << d.day);
        EXPECT_EQ(DatePart(d.year, d.month, d.day), d.part);
    }
}

TEST(SeriesNames, FollowTheExamples)
{
    // The optional is read without a test, so the range text here must be a valid one.
    const QString range = *RangePart("0,100");
    const QString date = ParseMult("3,03/01/2004")->DateText;
    // The expected names below contain this date, so the test stops here if it is wrong.
    ASSERT_EQ(date, "20040301");

    const LoadParts grid = SplitLoadName("grid.txt");
    // A data name is base, date, number and the extension of the loaded file. A saved picture has
    // the range before its ending: "out", "20040301", "001", "000+00100+00" and ".BMP".
    const struct {
        const char* made;   // what the name is made from
        QString name;
        const char* expected;
    } cases[] = {
        {"grid.txt, file 1", SeriesDataName(grid, date, 1), "grid20040301001.txt"},
        {"grid.txt, file 2", SeriesDataName(grid, date, 2), "grid20040301002.txt"},
        {"grid.txt, file 3", SeriesDataName(grid, date, 3), "grid20040301003.txt"},
        {"GRID, file 1", SeriesDataName(SplitLoadName("GRID"), date, 1), "GRID20040301001.TXT"},
        {"data.v1/grid.txt, file 1", SeriesDataName(SplitLoadName("data.v1/grid.txt"), date, 1),
         "data.v1/grid20040301001.txt"},
        {"save out, file 1", SeriesSaveName(SaveBase("out"), date, 1, range, ".BMP"),
         "out20040301001000+00100+00.BMP"},
        {"save OUT.BMP, file 3", SeriesSaveName(SaveBase("OUT.BMP"), date, 3, range, ".BMP"),
         "OUT20040301003000+00100+00.BMP"},
        {"save out, file 2, range -5,35.5",
         SeriesSaveName(SaveBase("out"), date, 2, *RangePart("-5,35.5"), ".BMP"),
         "out20040301002500+00355-01.BMP"},
        {"save out.PNG, file 1",
         SeriesSaveName(SaveBase("out.PNG"), date, 1, range, PictureExtension("out.PNG")),
         "out20040301001000+00100+00.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        EXPECT_EQ(c.name, c.expected);
    }
}

// The word goes after the last slash, so the poster stays in the folder of the save name. The
// count is passed in and not worked out from the dates: the first case spans seven days and has
// the count 4, written "004".
TEST(PosterName, PutsPosterInFrontOfTheFileName)
{
    const QString range = *RangePart("0,100");
    const struct {
        const char* save;
        const char* first;
        const char* last;
        int count;
        const char* extension;
        const char* name;
    } cases[] = {
        {"out", "20080101", "20080107", 4, ".BMP", "POSTERout20080101-20080107004000+00100+00.BMP"},
        {"maps/out", "20080101", "20080107", 4, ".BMP", "maps/POSTERout20080101-20080107004000+00100+00.BMP"},
        {"/a.b/OUT.BMP", "20071230", "20080101", 1, ".BMP", "/a.b/POSTEROUT20071230-20080101001000+00100+00.BMP"},
        {"maps/out.png", "20080101", "20080107", 4, ".png", "maps/POSTERout20080101-20080107004000+00100+00.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.save << " " << c.first << ".." << c.last << " x" << c.count);
        EXPECT_EQ(PosterSaveName(SaveBase(c.save), c.first, c.last, c.count, range, c.extension), c.name);
    }
}

} // namespace
} // namespace tv
