/*
 * Checks how the texts of the batch options become settings or a note that refuses them.
 * ResolveBatchOptions takes the texts and a map model and returns one of the two; its tests start
 * from a set that is accepted and change single values. ParseMult and ParsePoster read one value
 * each, and CheckMult and CheckPoster turn the outcome into a value or a note, with the poster
 * check needing the result of the other. CheckAnimation looks at options that depend on each
 * other. Where several values are wrong, the first failed check gives the note, so the order of
 * the checks is tested too.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "batch/batch_options.h"
#include "map/color_scales.h"
#include "platform/file_names.h"
#include "platform/text_rules.h"
#include "test_printers.h"

namespace tv {
namespace {

// Holds a model and option texts that resolve without a note. The test framework builds a new
// object for each test, so a test may change both freely.
class ResolveBatchOptionsTest : public testing::Test {
protected:
    ResolveBatchOptionsTest()
    {
        model.VarCount = 3;
        // Items are numbered from 1, so entry 0 is a filler. "Depth" and "DEPTH" differ only in
        // case, which shows that the first match wins.
        model.MapNames = {"", "Temperature", "Depth", "DEPTH"};
        // The texts are given by position and must keep the order of the option indexes. A value
        // put in the middle would move those after it to other options.
        options = {"grid.txt", "DEPTH,75%", "out", "SPECTRUM", "NO", "2", "0,100", "1", "CM",
                   "1",        ""};
    }

    std::variant<BatchChoice, QString> Resolve() const
    {
        return ResolveBatchOptions(options, model);
    }

    // For tests that expect acceptance. A refusal is recorded as a failure with its note, and a
    // default choice is returned, so the caller goes on with its checks and does not fail on
    // reading the wrong side of the variant. The ASSERT macros cannot be used here because the
    // function returns a value.
    BatchChoice Accepted() const
    {
        const auto result = Resolve();
        if (const QString* note = std::get_if<QString>(&result))
            ADD_FAILURE() << "rejected: " << note->toStdString();
        return std::holds_alternative<BatchChoice>(result) ? std::get<BatchChoice>(result)
                                                           : BatchChoice{};
    }

    MapModel model;
    BatchOptionTexts options;
};

// Percent, colour scale, pixel scale and unit come from the fixture's texts, the rest from the
// three values set here.
TEST_F(ResolveBatchOptionsTest, SetsEveryChoiceFromTheValues)
{
    options[INVERT] = "TRUE";
    options[RANGE] = "-5,35.5";
    options[FACT] = "0.001";
    const BatchChoice choice = Accepted();
    EXPECT_EQ(choice.MapItem, 2);   // the first name that matches without regard to case
    EXPECT_EQ(choice.Percent, 75);
    EXPECT_EQ(choice.ColorScaleIndex, 8);
    // Ties the number 8 to its name in the table, so a reordered table is noticed even if the
    // lookup still agrees with itself.
    EXPECT_STREQ(ColorScaleNames[choice.ColorScaleIndex], "Spectrum");
    EXPECT_TRUE(choice.Inverted);
    EXPECT_EQ(choice.PixelScale, 2);
    EXPECT_EQ(choice.RangeBottom, -5.0f);
    EXPECT_EQ(choice.RangeTop, 35.5f);
    EXPECT_EQ(choice.Multiplier, 0.001f);
    EXPECT_EQ(choice.UnitText, "CM");
}

// The indexes are written out, so a colour scale inserted before the end of the table makes these
// cases fail. A digit at the end belongs to the name, as in "REDGREEN2".
TEST_F(ResolveBatchOptionsTest, FindsMapItemAndColourScaleByName)
{
    struct Case {
        const char* map;
        const char* color;
        int item;
        int scale;
    };
    const Case cases[] = {
        {"TEMPERATURE,10%", "REDSHADE", 1, 1},
        {"DEPTH,90%", "BLUEYELLOW2", 2, 18},
        {"DEPTH,90%", "REDGREEN2", 2, 16},
        {"DEPTH,90%", "GRAYSCALE", 2, 7},
        {"DEPTH,90%", "VIRIDIS", 2, 19},
        {"DEPTH,90%", "CIVIDIS", 2, 20},
        {"DEPTH,90%", "MAGMA", 2, 21},
        {"DEPTH,90%", "INFERNO", 2, 22},
        {"DEPTH,90%", "PLASMA", 2, 23},
        {"DEPTH,90%", "TURBO", 2, 24},
        {"DEPTH,90%", "COOLWARM", 2, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map + std::string(" ") + c.color);
        options[MAP] = c.map;
        options[COLOR] = c.color;
        const BatchChoice choice = Accepted();
        EXPECT_EQ(choice.MapItem, c.item);
        EXPECT_EQ(choice.ColorScaleIndex, c.scale);
    }
}

// The MAP value comes from the command line as its bytes (FileNameText) and the
// names from the data file as bytes: both are compared as bytes, ASCII letters
// folded, whatever encoding they are in.
TEST_F(ResolveBatchOptionsTest, FindsMapItemsByTheirBytesUtf8OrNot)
{
    model.VarCount = 4;
    // Items 1 and 2 look like the same word but hold different bytes, one byte against two for the
    // accented letter. In these literals the letter after a hexadecimal escape must not be one
    // from a to f, or it would be read as part of the escape.
    model.MapNames = {"", "Temp\xe9rature", "Temp\xc3\xa9rature", "\xe9t\xe9", "Wind"};
    const struct {
        QByteArray argumentBytes;   // the MAP= value as the process received it
        int item;                   // 0: not found
    } cases[] = {
        {"Temp\xe9rature,90%", 1},
        {"TEMP\xe9RATURE,90%", 1},
        {"temp\xc3\xa9rature,90%", 2},
        {"\xe9T\xe9,90%", 3},
        {"\xc9t\xe9,90%", 0},       // only a..z fold, never an 8-bit letter
        {"Temp\xc3\x89rature,90%", 0},
        {"wind,90%", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argumentBytes.toStdString());
        // The bytes go through the same conversion as a name from the command line, then ASCII
        // letters are put in capitals. The accented bytes stay as they are, so "\xc9" does not
        // find an item written with "\xe9".
        options[MAP] = UpperAscii(FileNameText(c.argumentBytes));
        const auto result = Resolve();
        // Zero can stand for a missing item because real items start at 1.
        if (c.item == 0) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), MapNotFoundNote);
        } else {
            ASSERT_TRUE(std::holds_alternative<BatchChoice>(result));
            EXPECT_EQ(std::get<BatchChoice>(result).MapItem, c.item);
        }
    }
}

// The comparison is exact, so a blank at the end already makes the value count as no. Values other
// than the two words are not refused; they leave the scale as it is.
TEST_F(ResolveBatchOptionsTest, InvertsOnlyForYesOrTrue)
{
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"TRUE", true}, {"NO", false}, {"1", false}, {"ON", false},
        {"YES ", false}, {"TRUEX", false},
    };
    for (const auto& [value, inverted] : cases) {
        SCOPED_TRACE(value);
        options[INVERT] = value;
        EXPECT_EQ(Accepted().Inverted, inverted);
    }
}

// The two bounds are compared after conversion to float. 0.1 and 0.1000000001 become the same
// float, so the top moves to 1.1. Only equal bounds are changed; 100 to 0 stays reversed.
TEST_F(ResolveBatchOptionsTest, TopEqualToBottomBecomesBottomPlusOne)
{
    const struct {
        const char* range;
        float bottom, top;
    } cases[] = {
        {"5,5", 5.0f, 6.0f},
        {"5,5.0", 5.0f, 6.0f},
        {"0.1,0.1000000001", 0.1f, 1.1f},   // equal once stored as floats
        {"100,0", 100.0f, 0.0f},            // a reversed range is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        options[RANGE] = c.range;
        const BatchChoice choice = Accepted();
        EXPECT_EQ(choice.RangeBottom, c.bottom);
        EXPECT_EQ(choice.RangeTop, c.top);
    }
}

// Neighbouring floats near 1e20 lie more than 8 million million apart, so adding 1 changes
// nothing. Code that uses the range must therefore still expect a top equal to the bottom.
TEST_F(ResolveBatchOptionsTest, EqualHugeBoundsStayOnePointWhereAddingOneIsLost)
{
    options[RANGE] = "1E20,1E20";
    const BatchChoice choice = Accepted();
    EXPECT_EQ(choice.RangeBottom, 1e20f);
    EXPECT_EQ(choice.RangeTop, 1e20f);
}

// A fraction 1/k sets the reduction to k and leaves the scale at 1, while a whole number sets the
// scale and leaves the reduction at 1. The loop covers 2, 4, 8, 16, 32 and 64.
TEST_F(ResolveBatchOptionsTest, PixelScalesBelowOneAreHalvingsTo64)
{
    for (int k = 2; k <= 64; k *= 2) {
        options[PIXEL] = QStringLiteral("1/%1").arg(k);
        const BatchChoice choice = Accepted();
        EXPECT_EQ(choice.PixelScale, 1) << k;
        EXPECT_EQ(choice.PixelReduction, k);
    }
    options[PIXEL] = "3";
    EXPECT_EQ(Accepted().PixelReduction, 1);
}

TEST_F(ResolveBatchOptionsTest, FailedChecksGiveTheirNoteInOrder)
{
    struct Case {
        const char* name;
        BatchOption option;
        const char* value;
        QString note;
    };
    // Each row breaks one option and leaves the others valid, so the note can come from that
    // option alone. A text starting with "1/" gets the reduction note, even for "1/X", while "2/4"
    // is treated as a failed whole number. "1/1" is refused although it would change nothing.
    const Case cases[] = {
        {"no such map item", MAP, "WIND,90%", MapNotFoundNote},
        {"map name is the text before the first comma", MAP, "DEPTH ,90%", MapNotFoundNote},
        {"no such colour scale", COLOR, "RAINBOW", ColorNotFoundNote},
        {"colour caption is not a name", COLOR, "&SPECTRUM", ColorNotFoundNote},
        {"pixel scale 10", PIXEL, "10", PixelOutOfRangeNote},
        {"pixel scale 0", PIXEL, "0", PixelOutOfRangeNote},
        {"pixel scale -1", PIXEL, "-1", PixelOutOfRangeNote},
        {"pixel scale letters", PIXEL, "X", PixelNotWholeNote},
        {"pixel scale real", PIXEL, "2.5", PixelNotWholeNote},
        {"reduction not a halving", PIXEL, "1/3", PixelReductionNote},
        {"reduction past 1/64", PIXEL, "1/128", PixelReductionNote},
        {"reduction by 1", PIXEL, "1/1", PixelReductionNote},
        {"reduction by nothing", PIXEL, "1/", PixelReductionNote},
        {"reduction not a number", PIXEL, "1/X", PixelReductionNote},
        {"a fraction other than 1/k", PIXEL, "2/4", PixelNotWholeNote},
        {"range without comma", RANGE, "100", RangeNotNumbersNote},
        {"range bottom empty", RANGE, ",100", RangeNotNumbersNote},
        {"range top letters", RANGE, "0,HIGH", RangeNotNumbersNote},
        {"range with three parts", RANGE, "0,1,2", RangeNotNumbersNote},
        {"range beyond a float", RANGE, "0,1E39", RangeNotNumbersNote},
        {"factor letters", FACT, "TWICE", FactorNotNumberNote},
        {"factor empty after blanks", FACT, " ", FactorNotNumberNote},
        {"factor beyond a float", FACT, "-1E40", FactorNotNumberNote},
        {"perceptual caption is not a name", COLOR, "COOL&WARM", ColorNotFoundNote},
        {"no-data value letters", NODATA, "NONE", NoDataNotNumberNote},
        {"no-data value with a comma", NODATA, "-9999,5", NoDataNotNumberNote},
        {"no-data value beyond a float", NODATA, "1E39", NoDataNotNumberNote},
        {"no-data value not a number", NODATA, "NAN", NoDataNotNumberNote},
        {"no-data colour without #", NODATACOLOR, "FF00FF", NoDataColorNote},
        {"no-data colour by name", NODATACOLOR, "RED", NoDataColorNote},
        {"no-data colour of five digits", NODATACOLOR, "#FF00F", NoDataColorNote},
        {"no-data colour not hexadecimal", NODATACOLOR, "#GG0000", NoDataColorNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are put back at the end of each round, otherwise an earlier fault would answer
        // for the later rows.
        BatchOptionTexts saved = options;
        options[c.option] = c.value;
        const auto result = Resolve();
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_EQ(std::get<QString>(result), c.note);
        options = saved;
    }

    // With several faults the earliest check speaks.
    options[MAP] = "WIND,90%";
    // Several values are wrong from here on and are repaired one at a time, so each note shows
    // which check comes next: map, colour, pixel, range, factor, no-data value, no-data colour.
    options[COLOR] = "RAINBOW";
    options[PIXEL] = "10";
    EXPECT_EQ(std::get<QString>(Resolve()), MapNotFoundNote);
    options[MAP] = "DEPTH,90%";
    EXPECT_EQ(std::get<QString>(Resolve()), ColorNotFoundNote);
    options[COLOR] = "HEAT";
    // The range is spoiled while the pixel scale is still 10, and the pixel note has to win.
    options[RANGE] = "X";
    EXPECT_EQ(std::get<QString>(Resolve()), PixelOutOfRangeNote);
    options[PIXEL] = "9";
    options[FACT] = "X";
    EXPECT_EQ(std::get<QString>(Resolve()), RangeNotNumbersNote);
    // The no-data checks come after the others, value before colour.
    options[NODATA] = "X";
    options[NODATACOLOR] = "X";
    options[RANGE] = "0,1";
    EXPECT_EQ(std::get<QString>(Resolve()), FactorNotNumberNote);
    options[FACT] = "1";
    EXPECT_EQ(std::get<QString>(Resolve()), NoDataNotNumberNote);
    options[NODATA] = "0";
    EXPECT_EQ(std::get<QString>(Resolve()), NoDataColorNote);
}

// An empty value means that no-data is not in force, and an empty colour means white. The two are
// independent: a colour given without a value is still stored. Red goes into the lowest byte, so
// #FF8000 becomes 0x0080FF.
TEST_F(ResolveBatchOptionsTest, NoDataValueAndColourAreOptional)
{
    struct Case {
        const char* noData;
        const char* colour;
        bool inForce;
        float value;
        std::uint32_t packed;   // blue * 65536 + green * 256 + red
    };
    const Case cases[] = {
        {"", "", false, 0.0f, 0xFFFFFF},
        {"-9999", "", true, -9999.0f, 0xFFFFFF},
        {"1.5E3", "#FF8000", true, 1500.0f, 0x0080FF},
        {"", "#00FF00", false, 0.0f, 0x00FF00},
        {"-0.1", "#ffffff", true, -0.1f, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.noData) + " " + c.colour);
        options[NODATA] = c.noData;
        options[NODATACOLOR] = c.colour;
        const BatchChoice choice = Accepted();
        EXPECT_EQ(choice.NoData.InForce, c.inForce);
        // Without a value in force the stored number is left unchecked, as no result is promised
        // for it.
        if (c.inForce) {
            EXPECT_EQ(choice.NoData.Value, c.value);
        }
        EXPECT_EQ(choice.NoData.Color, c.packed);
    }
}

// The other tests compare with the constants themselves and would pass with any wording. Here the
// texts are written out, so a changed note has to be changed in the test too.
TEST_F(ResolveBatchOptionsTest, NoteTextsAreWordForWord)
{
    EXPECT_EQ(MapNotFoundNote, "Map variable not found in map file.");
    EXPECT_EQ(ColorNotFoundNote, "Color range not available.");
    EXPECT_EQ(PixelOutOfRangeNote, "Pixel scale out of range (1..9).");
    EXPECT_EQ(NoDataNotNumberNote, "NoData must be a number.");
    EXPECT_EQ(NoDataColorNote, "NoDataColor must be a colour written #rrggbb.");
}

TEST_F(ResolveBatchOptionsTest, NeverReadsNamesBeyondTheModel)
{
    // The model claims seven items but has names for the first three. The search has to stop at
    // the end of the list and report the item as not found, and the same holds for a model without
    // names.
    model.VarCount = 7;   // more than MapNames holds
    options[MAP] = "WIND,90%";
    EXPECT_EQ(std::get<QString>(Resolve()), MapNotFoundNote);
    model = MapModel{};
    EXPECT_EQ(std::get<QString>(Resolve()), MapNotFoundNote);
}

// The date is cut out at fixed places after the comma: month at 1 and 2, day at 4 and 5, year at 7
// to 10, put together as year, month, day. "3/1/2004" therefore gives "04", "3/" and "/2", or
// "043//2". It is well formed when these places hold digits and the year is at least 1. Month and
// day have no upper limit, so 99/99/0001 passes.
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
        {"3,13/01/2004", 3, "20041301", 13, 1, 2004, true},   // months and days enter the formula
        {"3,00/01/2004", 3, "20040001", 0, 1, 2004, true},
        {"3,03/32/2004", 3, "20040332", 3, 32, 2004, true},
        {"3,99/99/0001", 3, "00019999", 99, 99, 1, true},
        {"3,03/00/2004", 3, "20040300", 3, 0, 2004, true},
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
        // Month, day and year are compared only for a well-formed date, so the numbers in the
        // other rows have no effect.
        if (c.wellFormed) {
            EXPECT_EQ(value->Month, c.month);
            EXPECT_EQ(value->Day, c.day);
            EXPECT_EQ(value->Year, c.year);
        }
    }
    // There is no value without a whole number followed by a comma. "3," is still read, with an
    // empty date, but "3" is not.
    for (const char* bad : {"X,03/01/2004", ",03/01/2004", "3", "2.5,03/01/2004", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseMult(bad), std::nullopt);
    }
}

// Only the first character after the comma decides on cutting, so "7,CROP" cuts and "7,XC" does
// not. Other text there is ignored and not refused. Zero and negative rows are read as they stand;
// CheckPoster is the one that refuses zero.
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

// Series and posters are checked before any file is read, MULT first.
TEST(CheckMultAndPoster, TheFirstFailedCheckGivesItsNote)
{
    // The order shown is: form of MULT, its count, form of POSTER, then the date. A series alone
    // accepts a date like 3/1/2004, but a poster does not, since it needs a well-formed one.
    const struct {
        const char* mult;
        const char* poster;
        const QString* note;   // nullptr: accepted
    } cases[] = {
        {"3,03/01/2004", nullptr, nullptr},
        {"3,3/1/2004", nullptr, nullptr}, // a series takes its date as it is
        {"3", nullptr, &MultNote},
        {"X,03/01/2004", "2", &MultNote},
        {"3,03/01/2004", "2,C", nullptr},
        {"3,03/01/2004", "TWO", &PosterNote},
        {"3,3/1/2004", "TWO", &PosterNote}, // the poster value speaks before the date
        {"3,3/1/2004", "2", &PosterDateNote},
        {"3,03/01/0000", "2", &PosterDateNote},
        {"3,03/01/2004", "0", &PosterEmptyNote},
        {"0,03/01/2004", nullptr, &MultCountNote}, // a series of no files
        {"-1,03/01/2004", nullptr, &MultCountNote},
        {"0,03/01/2004", "2", &MultCountNote},
        {"0,3/1/2004", "TWO", &MultCountNote}, // before anything of the poster
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mult << " / " << (c.poster ? c.poster : "no poster"));
        const auto mult = CheckMult(QString::fromLatin1(c.mult));
        std::optional<QString> note;
        if (const QString* n = std::get_if<QString>(&mult)) {
            note = *n;
        } else if (c.poster) {
            // CheckPoster needs the value that CheckMult read, so it runs only after that check
            // has passed. This is also why a MULT note always comes before a POSTER note.
            const auto poster = CheckPoster(QString::fromLatin1(c.poster), std::get<MultValue>(mult));
            if (const QString* n = std::get_if<QString>(&poster))
                note = *n;
        }
        EXPECT_EQ(note, c.note ? std::optional<QString>(*c.note) : std::nullopt);
    }
}

TEST(CheckMultAndPoster, NoteTextsAreWordForWord)
{
    EXPECT_EQ(MultNote, "Mult must be a count, a comma and a date written as month/day/year, "
                        "for example 5,03/01/2004.");
    EXPECT_EQ(PosterNote, "Poster must be a number of rows (days), optionally followed by \",C\".");
    EXPECT_EQ(PosterDateNote, "A poster needs its Mult date written as two-digit month, day and "
                              "four-digit year from year 1 on, for example 4,01/01/2008.");
    EXPECT_EQ(PosterEmptyNote, "A poster needs at least one row (day) and one data file per day.");
}

} // namespace
} // namespace tv

namespace tv {
namespace {

// With FRAMES=ITEMS the map text is the beginning of a name, in any letter case, and the matching
// items are listed in model order. "TAS TIME=1" finds items 1 and 4, since "tas time=10" begins
// with it too. With no FRAMES= or with FILES the whole name has to match.
TEST_F(ResolveBatchOptionsTest, FramesOfItemsAreTheItemsWhoseNamesBeginWithMapsName)
{
    model.VarCount = 5;
    model.MapNames = {"", "tas time=1", "pr", "TAS time=2", "tas time=10", "tasmax"};
    const struct {
        const char* map;
        const char* frames;
        std::vector<int> items; // empty: "Map variable not found in map file."
    } cases[] = {
        {"TAS TIME=,90%", "ITEMS", {1, 3, 4}},
        {"TAS,90%", "ITEMS", {1, 3, 4, 5}},
        {"TAS TIME=1,90%", "ITEMS", {1, 4}}, // a name that begins another
        {"PR,90%", "ITEMS", {2}},
        {"RAIN,90%", "ITEMS", {}},
        {"TAS,90%", "", {}}, // without FRAMES= the name is whole
        {"TAS TIME=1,90%", "", {1}},
        {"TAS TIME=1,90%", "FILES", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " FRAMES=" + c.frames);
        options[MAP] = c.map;
        options[FRAMES] = c.frames;
        const auto result = Resolve();
        // A pointer that may be null is tested before it is read, so an unexpected acceptance
        // compares an empty text with the note and fails normally.
        if (c.items.empty()) {
            EXPECT_EQ(std::get_if<QString>(&result) ? *std::get_if<QString>(&result) : QString(),
                      MapNotFoundNote);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<BatchChoice>(result));
        EXPECT_EQ(std::get<BatchChoice>(result).FrameItems, c.items);
        // MapItem is the first of the frames, so code that knows a single item still has a valid
        // one.
        EXPECT_EQ(std::get<BatchChoice>(result).MapItem, c.items.front());
    }
}

// "ALL" counts only as the whole value. "ALLE" or "0,ALL" is read as an ordinary pair of numbers
// and gets the note for one that fails.
TEST_F(ResolveBatchOptionsTest, RangeAllIsTakenInAnyLetterCaseAndOnlyWhole)
{
    for (const char* range : {"ALL", "all", "All"}) {
        options[RANGE] = range;
        EXPECT_TRUE(Accepted().RangeAll) << range;
    }
    for (const char* range : {"ALL,1", "ALLE", "0,ALL"}) {
        options[RANGE] = range;
        const auto result = Resolve();
        ASSERT_TRUE(std::holds_alternative<QString>(result)) << range;
        EXPECT_EQ(std::get<QString>(result), RangeNotNumbersNote) << range;
    }
    options[RANGE] = "0,100";
    EXPECT_FALSE(Accepted().RangeAll);
}

TEST(CheckAnimation, TheFirstFailedCheckGivesItsNote)
{
    // A delay runs from 10 to 10000 with both ends allowed, and is 200 when left empty. It is
    // checked even where no frames are asked for. FILES needs a series in MULT and cannot go with
    // a poster, while POSTER without a series is ignored. For refused rows the last two columns
    // are not compared.
    const struct {
        const char* frames;
        const char* delay;
        const char* mult;
        const char* poster;
        const char* save;
        QString note; // empty: accepted
        AnimationChoice::Frames kind;
        int delayMs;
    } cases[] = {
        {"", "", "1", "", "out", {}, AnimationChoice::Frames::None, 200},
        {"", "500", "1", "", "out", {}, AnimationChoice::Frames::None, 500},
        {"", "5", "1", "", "out", DelayNote, {}, 0}, // a bad value is refused, FRAMES= or not
        {"ITEMS", "", "1", "", "a.png", {}, AnimationChoice::Frames::Items, 200},
        {"ITEMS", "", "1", "", "a.PNG", {}, AnimationChoice::Frames::Items, 200},
        {"ITEMS", "10", "1", "", "a.mp4", {}, AnimationChoice::Frames::Items, 10},
        {"ITEMS", "10000", "3,03/01/2004", "", "a.png", {}, AnimationChoice::Frames::Items, 10000},
        {"FILES", "", "3,03/01/2004", "", "a.png", {}, AnimationChoice::Frames::Files, 200},
        {"FILES", "", "1", "", "a.png", FramesFilesNote, {}, 0},
        {"FILES", "", "3,03/01/2004", "2", "a.png", FramesPosterNote, {}, 0},
        {"ITEMS", "", "1", "5", "a.png", {}, AnimationChoice::Frames::Items, 200}, // POSTER= alone
                                                                                   // is ignored
        {"ITEMS", "", "1", "", "a.bmp", FramesSaveNote, {}, 0},
        {"ITEMS", "", "1", "", "a.png.txt", FramesSaveNote, {}, 0},
        {"ITEMS", "9", "1", "", "a.png", DelayNote, {}, 0},
        {"ITEMS", "10001", "1", "", "a.png", DelayNote, {}, 0},
        {"ITEMS", "1.5", "1", "", "a.png", DelayNote, {}, 0},
        {"ITEMS", "FAST", "1", "", "a.png", DelayNote, {}, 0},
        {"FRAMES", "", "1", "", "a.png", FramesNote, {}, 0},
        {"ITEM", "", "1", "", "a.png", FramesNote, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("FRAMES=") + c.frames + " DELAY=" + c.delay + " MULT=" + c.mult
                     + " POSTER=" + c.poster + " SAVE=" + c.save);
        // New texts for each row leave the options not named here without a value from an earlier
        // row.
        BatchOptionTexts options;
        options[FRAMES] = c.frames;
        options[DELAY] = c.delay;
        options[MULT] = c.mult;
        options[POSTER] = c.poster;
        options[SAVE] = c.save;
        const auto result = CheckAnimation(options);
        if (!c.note.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), c.note);
            continue;
        }
        // The text after the assert is evaluated only when it fails, so reading the note there
        // cannot throw for an accepted row.
        ASSERT_TRUE(std::holds_alternative<AnimationChoice>(result))
            << std::get<QString>(result).toStdString();
        EXPECT_EQ(std::get<AnimationChoice>(result).FramesOf, c.kind);
        EXPECT_EQ(std::get<AnimationChoice>(result).DelayMs, c.delayMs);
    }
}

// Only FRAMES changes between the two calls, so it decides alone. The same map text can name
// several items under ITEMS but a single one under FILES, and only FILES gives a kept position.
TEST(CheckAnimation, AnAnimationKeepsEveryValueOfItsFile)
{
    BatchOptionTexts options;
    options[MAP] = "DEPTH,90%";
    options[FRAMES] = "ITEMS";
    EXPECT_FALSE(BatchKeptPosition(options));
    options[FRAMES] = "FILES";
    EXPECT_TRUE(BatchKeptPosition(options));
}

} // namespace
} // namespace tv
