#include <limits>

#include <gtest/gtest.h>

#include "batch/batch_names.h"
#include "batch/batch_options.h"

// Readable failures: gtest finds this through QString's namespace.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tv {
namespace {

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

TEST(NumberCode, ConvertsToFloatFirst)
{
    // Just above the tie 1.005 as a double, just below it as a float.
    EXPECT_EQ(NumberCode(1.00500001), "100+00");
    EXPECT_EQ(NumberCode(1e39), "000+00");   // beyond a float: no number for a name
}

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

TEST(PictureExtension, IsPngOnlyForANameEndingInPng)
{
    const std::pair<const char*, const char*> cases[] = {
        {"out.png", ".png"}, {"out.PNG", ".png"}, {"out.Png", ".png"}, {"a.gif.png", ".png"},
        {"out", ".BMP"},     {"out.bmp", ".BMP"}, {"out.png.gif", ".BMP"}, {"outpng", ".BMP"},
        {"png.d/out", ".BMP"},
    };
    for (const auto& [save, extension] : cases) {
        SCOPED_TRACE(save);
        EXPECT_EQ(PictureExtension(save), extension);
    }
}

TEST(SingleRunSaveName, EndsInBmpOrPng)
{
    const std::pair<const char*, const char*> cases[] = {
        {"OUT", "OUT.BMP"},
        {"out", "out.BMP"},
        {"OUT.BMP", "OUT.BMP"},
        {"out.bmp", "out.bmp"},          // the test for an existing .BMP ignores case
        {"out.Bmp", "out.Bmp"},
        {"OUT.GIF", "OUT.BMP"},
        {"OUT.V2.BMP", "OUT.BMP"},
        {"out.", "out.BMP"},
        {"maps.1/out", "maps.1/out.BMP"},   // a point in a folder name does not count
        {"maps.1/out.gif", "maps.1/out.BMP"},
        {"/tmp/a.b/c.d/Out.bmp", "/tmp/a.b/c.d/Out.bmp"},
        // ".png" in place of ".BMP": an existing .png stays as typed, in any case.
        {"out.png", "out.png"},
        {"out.PNG", "out.PNG"},
        {"OUT.V2.png", "OUT.png"},
        {"out.gif.PNG", "out.png"},   // the added text is ".png" itself
        {"maps.1/out.png", "maps.1/out.png"},
        {"out.png.gif", "out.BMP"},
    };
    for (const auto& [save, name] : cases) {
        SCOPED_TRACE(save);
        EXPECT_EQ(SingleRunSaveName(save), name);
    }
}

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
    EXPECT_EQ(SaveBase("out.bmp"), "out");
    EXPECT_EQ(SaveBase("maps.1/out"), "maps.1/out");
    EXPECT_EQ(SaveBase("maps.1/out.x.bmp"), "maps.1/out");
}

TEST(NumberAndDateParts, AreZeroPadded)
{
    EXPECT_EQ(NumberPart(1), "001");
    EXPECT_EQ(NumberPart(42), "042");
    EXPECT_EQ(NumberPart(999), "999");
    EXPECT_EQ(NumberPart(1000), "1000");
    EXPECT_EQ(DatePart(2004, 3, 1), "20040301");
    EXPECT_EQ(DatePart(2007, 12, 31), "20071231");
    EXPECT_EQ(DatePart(33, 1, 2), "00330102");
}

TEST(SeriesNames, FollowTheExamples)
{
    const QString range = *RangePart("0,100");
    const QString date = ParseMult("3,03/01/2004")->DateText;
    ASSERT_EQ(date, "20040301");

    const LoadParts grid = SplitLoadName("grid.txt");
    EXPECT_EQ(SeriesDataName(grid, date, 1), "grid20040301001.txt");
    EXPECT_EQ(SeriesDataName(grid, date, 2), "grid20040301002.txt");
    EXPECT_EQ(SeriesDataName(grid, date, 3), "grid20040301003.txt");
    EXPECT_EQ(SeriesDataName(SplitLoadName("GRID"), date, 1), "GRID20040301001.TXT");
    EXPECT_EQ(SeriesDataName(SplitLoadName("data.v1/grid.txt"), date, 1),
              "data.v1/grid20040301001.txt");

    EXPECT_EQ(SeriesSaveName(SaveBase("out"), date, 1, range, ".BMP"), "out20040301001000+00100+00.BMP");
    EXPECT_EQ(SeriesSaveName(SaveBase("OUT.BMP"), date, 3, range, ".BMP"),
              "OUT20040301003000+00100+00.BMP");
    EXPECT_EQ(SeriesSaveName(SaveBase("out"), date, 2, *RangePart("-5,35.5"), ".BMP"),
              "out20040301002500+00355-01.BMP");
    EXPECT_EQ(SeriesSaveName(SaveBase("out.PNG"), date, 1, range, PictureExtension("out.PNG")),
              "out20040301001000+00100+00.png");
}

TEST(PosterName, PutsPosterInFrontOfTheFileName)
{
    const QString range = *RangePart("0,100");
    EXPECT_EQ(PosterSaveName(SaveBase("out"), "20080101", "20080107", 4, range, ".BMP"),
              "POSTERout20080101-20080107004000+00100+00.BMP");
    EXPECT_EQ(PosterSaveName(SaveBase("maps/out"), "20080101", "20080107", 4, range, ".BMP"),
              "maps/POSTERout20080101-20080107004000+00100+00.BMP");
    EXPECT_EQ(PosterSaveName(SaveBase("/a.b/OUT.BMP"), "20071230", "20080101", 1, range, ".BMP"),
              "/a.b/POSTEROUT20071230-20080101001000+00100+00.BMP");
    EXPECT_EQ(PosterSaveName(SaveBase("maps/out.png"), "20080101", "20080107", 4, range, ".png"),
              "maps/POSTERout20080101-20080107004000+00100+00.png");
}

TEST(ParseMult, ReadsCountAndDate)
{
    const struct {
        const char* mult;
        int count;
        const char* dateText;
        int month, day, year;
        bool wellFormed;
    } cases[] = {
        {"3,03/01/2004", 3, "20040301", 3, 1, 2004, true},
        {"4,01-01-2008", 4, "20080101", 1, 1, 2008, true},   // separators of any kind
        {"1,12/30/2007", 1, "20071230", 12, 30, 2007, true},
        {"0,03/01/2004", 0, "20040301", 3, 1, 2004, true},   // the caller reads nothing
        {"-2,03/01/2004", -2, "20040301", 3, 1, 2004, true},
        {"12,03/01/2004XYZ", 12, "20040301", 3, 1, 2004, true},
        {"3,3/1/2004", 3, "043//2", 0, 0, 0, false},   // the fixed places, as they are
        {"3,03/01/04", 3, "040301", 3, 1, 0, false},    // too short: what there is
        {"3,", 3, "", 0, 0, 0, false},
        {"3,13/01/2004", 3, "20041301", 13, 1, 2004, false},
        {"3,00/01/2004", 3, "20040001", 0, 1, 2004, false},
        {"3,03/32/2004", 3, "20040332", 3, 32, 2004, false},
        {"3,03/00/2004", 3, "20040300", 3, 0, 2004, false},
        {"3,03/01/0000", 3, "00000301", 3, 1, 0, false},
        {"3,0A/01/2004", 3, "20040A01", 0, 1, 2004, false},
        {"3,+3/01/2004", 3, "2004+301", 0, 1, 2004, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mult);
        const auto value = ParseMult(c.mult);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->Count, c.count);
        EXPECT_EQ(value->DateText, c.dateText);
        EXPECT_EQ(value->DateIsWellFormed, c.wellFormed);
        if (c.wellFormed) {
            EXPECT_EQ(value->Month, c.month);
            EXPECT_EQ(value->Day, c.day);
            EXPECT_EQ(value->Year, c.year);
        }
    }
    for (const char* bad : {"X,03/01/2004", ",03/01/2004", "3", "2.5,03/01/2004", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseMult(bad), std::nullopt);
    }
}

TEST(ParsePoster, ReadsRowsAndCut)
{
    const struct {
        const char* poster;
        int rows;
        bool cut;
    } cases[] = {
        {"7", 7, false},   {"7,C", 7, true},    {"7,CROP", 7, true}, {"7,X", 7, false},
        {"7,", 7, false},  {"7,XC", 7, false},  {"0", 0, false},     {"-1,C", -1, true},
        {"3,C,X", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poster);
        const auto value = ParsePoster(c.poster);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->Rows, c.rows);
        EXPECT_EQ(value->Cut, c.cut);
    }
    for (const char* bad : {"SEVEN", ",C", "7.5", "C"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParsePoster(bad), std::nullopt);
    }
}

} // namespace
} // namespace tv
