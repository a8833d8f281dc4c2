// Cells without data: a file that marks holes with a number, read, drawn and
// probed; the no-data colour inside the grid only; the colour text form.

#include "map/no_data.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "map/picture_probe.h"
#include "platform/bitmap_canvas.h"
#include "test_printers.h"

namespace tv {
namespace {

// 4 x 2 data cells, one value each, range 0..10. The survey marks its holes
// with -9999, written in several ways that all read as the same float;
// -9999.5 and -9998 are data. Cell (4, 2) is named by no line.
constexpr const char* kSurvey = "7 1 4 2\n"
                                "1 Depth\n"
                                "0\n"
                                "10\n"
                                "1 1 -9999\n"
                                "2 1 -9999.0\n"
                                "3 1 -9.999E3\n"
                                "4 1 -9999.0001\n"
                                "1 2 5\n"
                                "2 2 -9999.5\n"
                                "3 2 -9998\n";

// Parses the survey text into a fresh model for each test. The check is an EXPECT because
// GoogleTest's ASSERT macros return without a value and so compile only in void functions; after a
// failed parse the caller still gets the model that came back.
MapModel Survey()
{
    MapReadResult read = ParseMapData(kSurvey, "survey.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return read.model;
}

// One set of view settings for these tests, which vary only whether the value is in force and the
// colour. At two pixels a cell, cell (4, 2) starts at pixel (8, 4).
ViewSettings View(bool noDataInForce, std::uint32_t colour = NoDataSettings::kWhite)
{
    ViewSettings view;
    view.CurrentMap = 1;
    view.PixelScale = 2;
    view.Inverted = false;
    view.ColorScaleIndex = 19;
    view.NoData.InForce = noDataInForce;
    view.NoData.Value = -9999.0f;
    view.NoData.Color = colour;
    return view;
}

QImage Draw(const MapModel& model, const ViewSettings& view)
{
    QImage picture;
    QString error;
    EXPECT_TRUE(DrawMapPicture(model, view, picture, &error)) << error.toStdString();
    return picture;
}

// Reads the top left pixel of a cell. Nothing is subtracted from the column and row, because the
// margin is itself one cell wide: column 1 starts at pixel s, not at 0.
Rgb CellColour(const QImage& picture, int s, int column, int row)
{
    return Rgb(picture.pixel(column * s, row * s));
}

const Rgb kWhite(qRgb(255, 255, 255), "white");
const Rgb kMagenta(qRgb(255, 0, 255), "magenta");
// Red and blue are both 255, so this number reads the same in either byte order; ColourTexts
// checks the order itself.
constexpr std::uint32_t kMagentaValue = 0xFF00FF;   // blue * 65536 + red

// Floats near 9999 lie about 0.001 apart, so -9999.0001 rounds to exactly -9999 while -9999.5 and
// -9998 stay distinct. The reader must keep the number, since Marks decides by the settings in
// use.
TEST(NoData, TheReaderKeepsTheValuesAsWrittenSoTheyMatchAsRead)
{
    const MapModel model = Survey();
    const struct {
        int column, row;
        bool marked;
    } cases[] = {{1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 1, true},
                 {1, 2, false}, {2, 2, false}, {3, 2, false}};
    NoDataSettings noData;
    noData.InForce = true;
    noData.Value = -9999.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.column << "," << c.row);
        const float* cell = model.Cell(c.row, c.column);
        // The test has to stop here on null, since the lines below read cell[0].
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(noData.Marks(cell[0]), c.marked) << cell[0];
        // Each value is asked about with the setting on and then off, so the mark must depend on
        // InForce and not on the number alone.
        noData.InForce = false;
        EXPECT_FALSE(noData.Marks(cell[0]));
        noData.InForce = true;
    }
}

TEST(NoData, MarkedAndUnnamedCellsTakeTheColourInsideTheGridOnly)
{
    const MapModel model = Survey();
    const int s = 2;
    const QImage picture = Draw(model, View(true, kMagentaValue));
    const auto scale = [](float fraction) {
        return Rgb(RgbOfColorValue(ColorOfFraction(19, fraction)), "viridis");
    };
    for (int column = 1; column <= 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(CellColour(picture, s, column, 1), kMagenta);
    }
    EXPECT_EQ(CellColour(picture, s, 4, 2), kMagenta);   // named by no line
    // 5 is halfway through 0..10 and takes fraction 0.5. Values below the range stop at 0.05 and
    // not at 0, as the range covers the middle 90 percent of the scale.
    EXPECT_EQ(CellColour(picture, s, 1, 2), scale(0.5f));
    EXPECT_EQ(CellColour(picture, s, 2, 2), scale(0.05f));   // -9999.5 is data: below the range
    EXPECT_EQ(CellColour(picture, s, 3, 2), scale(0.05f));
    // The margin, the bar's sides and the rows under the labels stay white.
    for (int x = 0; x < picture.width(); ++x) {
        EXPECT_EQ(Rgb(picture.pixel(x, 0)), kWhite) << x;
        EXPECT_EQ(Rgb(picture.pixel(x, 3 * s)), kWhite) << x;
        EXPECT_EQ(Rgb(picture.pixel(x, picture.height() - 1)), kWhite) << x;
    }
    // With its margins the grid is four cells high, so y runs over 0..7 and stops where the bar
    // begins.
    for (int y = 0; y < 4 * s; ++y) {
        EXPECT_EQ(Rgb(picture.pixel(0, y)), kWhite) << y;
        EXPECT_EQ(Rgb(picture.pixel(picture.width() - 1, y)), kWhite) << y;
    }
}

TEST(NoData, OffItsValuesAreDataAndTheDefaultsDrawTheSamePicture)
{
    const MapModel model = Survey();
    ViewSettings plain = View(false);
    plain.NoData = NoDataSettings{};
    const QImage before = Draw(model, plain);
    // View(false) still carries the value -9999; the equal picture shows that it has no effect
    // while not in force.
    EXPECT_EQ(Draw(model, View(false)), before);
    // -9999 is data now: below the range, like -9999.5.
    EXPECT_EQ(CellColour(before, 2, 1, 1), CellColour(before, 2, 2, 2));
    EXPECT_EQ(CellColour(before, 2, 4, 2), kWhite);
    // With the value in force and the colour white, only the marked cells change, to white.
    const QImage marked = Draw(model, View(true));
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(CellColour(marked, 2, column, 1), kWhite) << column;
    EXPECT_EQ(CellColour(marked, 2, 1, 2), CellColour(before, 2, 1, 2));
    // The bar below the grid is the same either way.
    const int barRow = 4 * 2;
    for (int x = 0; x < before.width(); ++x)
        EXPECT_EQ(Rgb(marked.pixel(x, barRow)), Rgb(before.pixel(x, barRow))) << x;
}

TEST(NoData, TheStatusLineSaysNoDataForAMarkedCell)
{
    const MapModel model = Survey();
    const struct {
        int column, row;
        bool inForce;
        const char* text;
    } cases[] = {
        {1, 1, true, "Column 1, row 1, Depth: no data"},
        {3, 1, true, "Column 3, row 1, Depth: no data"},
        {1, 1, false, "Column 1, row 1, Depth: -9999"},
        {2, 2, true, "Column 2, row 2, Depth: -9999.5"},
        {4, 2, false, "Column 4, row 2, Depth: no data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ViewSettings view = View(c.inForce);
        const PictureProbe probe = ProbePicture(model, view, c.column * 2, c.row * 2);
        // A cell without data is still a cell to the probe; only the text differs. Cell (4, 2)
        // says no data even with the setting off, because no line gave it a value, whereas (1, 1)
        // then shows -9999.
        EXPECT_EQ(probe.Where, PictureProbe::Place::Cell);
        EXPECT_EQ(ProbeText(model, view, probe), QString::fromLatin1(c.text));
    }
}

TEST(NoData, ColourTexts)
{
    // The text is #RRGGBB but the number keeps red in its low byte, so #123456 becomes 0x563412.
    // Some refused texts have the right length, such as "# 12345" and "#12345G", so checking the
    // length alone is not enough.
    const struct {
        const char* text;
        std::optional<std::uint32_t> colour;
    } cases[] = {
        {"#ffffff", 0xFFFFFF}, {"#FF0000", 0x0000FF}, {"#00ff00", 0x00FF00},
        {"#0000Ff", 0xFF0000}, {"#123456", 0x563412}, {"#12345", std::nullopt},
        {"123456", std::nullopt}, {"#1234567", std::nullopt}, {"#12345G", std::nullopt},
        {"", std::nullopt},    {"# 12345", std::nullopt}, {"red", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorOfHexText(QString::fromLatin1(c.text)), c.colour);
        if (c.colour) {
            EXPECT_EQ(HexTextOfColor(*c.colour), QString::fromLatin1(c.text).toLower());
        }
    }
}

} // namespace
} // namespace tv
