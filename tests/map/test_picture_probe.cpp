// What the status line reads under a pixel of the picture: cells, margins,
// the colour bar and its ends, checked against the drawing itself.

#include "map/picture_probe.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"

#include "test_printers.h"

namespace tv {
namespace {

// The small example with cell (2, 2) left out: 3 x 2 cells, Depth shows
// value position 2 (range 10..120), Temperature position 1 (0..25.5).
MapModel Example()
{
    MapReadResult read = ParseMapData("5 2 3 2\n2 Depth\n1 Temperature\n0.0 10\n25.5 120\n"
                                      "1 1 3.5 10\n2 1 4.0 12.5\n3 1 0.1 15\n1 2 5.0 20\n"
                                      "3 2 25.5 120\n",
                                      "small.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return read.model;
}

// `columns` data columns, one data row, one value per cell: 0 .. columns - 1.
MapModel Wide(int columns)
{
    std::string text = std::to_string(columns) + " 1 " + std::to_string(columns)
                     + " 1\n1 Level\n0\n" + std::to_string(columns - 1) + "\n";
    for (int c = 1; c <= columns; ++c)
        text += std::to_string(c) + " 1 " + std::to_string(c - 1) + "\n";
    MapReadResult read = ParseMapData(text, "wide.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return read.model;
}

QString TextAt(const MapModel& model, const ViewSettings& view, int x, int y)
{
    return ProbeText(model, view, ProbePicture(model, view, x, y));
}

// What a user typed comes back: the shortest digits that read as the same
// float, in the general 15-digit format.
TEST(PictureProbe, ValuesShowTheDigitsTheFileGave)
{
    MapReadResult read = ParseMapData("4 1 4 1\n1 V\n0\n1\n1 1 32.649\n2 1 1e-7\n"
                                      "3 1 -3.4028235e38\n4 1 123456789\n",
                                      "values.txt");
    ASSERT_EQ(read.status, MapReadStatus::Ok) << read.error;
    ViewSettings view;
    view.CurrentMap = 1;
    const struct {
        int column;
        const char* text;
    } cases[] = {
        {1, "Column 1, row 1, V: 32.649"},
        {2, "Column 2, row 1, V: 1E-7"},
        {3, "Column 3, row 1, V: -3.4028235E38"},
        {4, "Column 4, row 1, V: 123456792"},   // the float nearest 123456789
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextAt(read.model, view, c.column * 4 + 1, 5), QString::fromLatin1(c.text));
    }
}

TEST(PictureProbe, CellsShowTheirValueAsReadAndMarginsShowNothing)
{
    const MapModel model = Example();
    ViewSettings view;   // item 1, 4 pixels a cell
    ViewSettings temperature;
    temperature.CurrentMap = 2;
    temperature.FixedRange = true;   // the value as read, then on the bar's scale
    temperature.Multiplier = 100;
    const struct {
        const ViewSettings* view;
        int x, y;
        const char* text;
    } cases[] = {
        {&view, 4, 4, "Column 1, row 1, Depth: 10"},
        {&view, 7, 7, "Column 1, row 1, Depth: 10"},
        {&view, 8, 4, "Column 2, row 1, Depth: 12.5"},
        {&view, 15, 11, "Column 3, row 2, Depth: 120"},
        {&view, 9, 9, "Column 2, row 2, Depth: no data"},
        // The digits the file gave, not the float's binary expansion.
        {&temperature, 12, 5, "Column 3, row 1, Temperature: 0.1 (x 100 = 10)"},
        {&temperature, 4, 8, "Column 1, row 2, Temperature: 5 (x 100 = 500)"},
        // The margin of one cell, the ticks' row, the labels and beyond.
        {&view, 3, 4, ""},
        {&view, 16, 4, ""},
        {&view, 4, 3, ""},
        {&view, 4, 12, ""},
        {&view, 5, 9 * 4 + 1, ""},    // the ticks' row
        {&view, 5, 10 * 4 + 2, ""},   // the labels
        {&view, -1, 4, ""},
        {&view, 20, 4, ""},
        {&view, 4, 100000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(TextAt(model, *c.view, c.x, c.y), QString::fromUtf8(c.text));
    }
}

// A cell's value as the file gives it and, with a multiplier other than 1 in
// force, also after it, as the bar and its labels read it.
TEST(PictureProbe, CellsShowTheMultipliedValueBesideTheReadOne)
{
    const MapReadResult read =
        ParseMapData("3 1 3 1\n1 Depth\n0\n1\n1 1 116.7\n2 1 -3\n3 1 0.1\n", "depth.txt");
    ASSERT_EQ(read.status, MapReadStatus::Ok) << read.error;
    const struct {
        bool fixed;
        float multiplier;
        int column;
        const char* text;
    } cases[] = {
        {true, 0.1f, 1, "Column 1, row 1, Depth: 116.7 (x 0.1 = 11.67)"},
        {true, 0.1f, 2, "Column 2, row 1, Depth: -3 (x 0.1 = -0.3)"},
        {true, -2.0f, 3, "Column 3, row 1, Depth: 0.1 (x -2 = -0.2)"},
        {true, 0.0f, 1, "Column 1, row 1, Depth: 116.7 (x 0 = 0)"},
        {true, 1e20f, 1, "Column 1, row 1, Depth: 116.7 (x 1E20 = 1.167E22)"},
        {true, 1.0f, 1, "Column 1, row 1, Depth: 116.7"},     // a multiplier of 1 changes nothing
        {false, 0.1f, 1, "Column 1, row 1, Depth: 116.7"},    // not in force without the fixed range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ViewSettings view;
        view.FixedRange = c.fixed;
        view.Multiplier = c.multiplier;
        view.RangeBottom = 0;
        view.RangeTop = 20;
        EXPECT_EQ(TextAt(read.model, view, c.column * 4 + 1, 5), QString::fromLatin1(c.text));
    }
}

TEST(PictureProbe, TheBarReadsTheRangeBetweenItsTicksEitherWayRound)
{
    // 100 cells wide (98 and the margin) at 4 pixels: the bar spans columns 9..389, the ticks
    // stand at 28 and 370 (90 percent), the bar's rows are 12..31.
    const MapModel model = Wide(98);
    for (const bool inverted : {true, false}) {
        ViewSettings view;
        view.Inverted = inverted;
        const struct {
            int x;
            const char* text;
        } cases[] = {
            {9, "Color bar, Level: below the range bottom 0"},
            {27, "Color bar, Level: below the range bottom 0"},
            {28, "Color bar, Level: 0"},
            {199, "Color bar, Level: 48.5"},
            {370, "Color bar, Level: 97"},
            {371, "Color bar, Level: above the range top 97"},
            {389, "Color bar, Level: above the range top 97"},
            {8, ""},
            {390, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "inverted " << inverted << ", x " << c.x);
            for (const int y : {12, 31})
                EXPECT_EQ(TextAt(model, view, c.x, y), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(TextAt(model, view, 199, 11), "");   // the grid's bottom margin
        EXPECT_EQ(TextAt(model, view, 199, 32), "");   // the ticks' row
    }

    // The fixed range reads on the labels' scale; the decimals follow what
    // one column of the bar spans.
    ViewSettings fixed;
    fixed.FixedRange = true;
    fixed.RangeBottom = -1.5f;
    fixed.RangeTop = 2.5f;
    fixed.Multiplier = 1000;
    EXPECT_EQ(TextAt(model, fixed, 28, 20), "Color bar, Level: -1.5");
    EXPECT_EQ(TextAt(model, fixed, 199, 20), "Color bar, Level: 0.5");
    EXPECT_EQ(TextAt(model, fixed, 200, 20), "Color bar, Level: 0.51");
    EXPECT_EQ(TextAt(model, fixed, 371, 20), "Color bar, Level: above the range top 2.5");
    fixed.CentralPercent = 100;
    EXPECT_EQ(TextAt(model, fixed, 9, 20), "Color bar, Level: -1.5");
    EXPECT_EQ(TextAt(model, fixed, 389, 20), "Color bar, Level: 2.5");
    fixed.CentralPercent = 0;
    EXPECT_EQ(TextAt(model, fixed, 198, 20), "Color bar, Level: below the range bottom -1.5");
    EXPECT_EQ(TextAt(model, fixed, 200, 20), "Color bar, Level: above the range top 2.5");
}

// A cell holding the value the probe reads at a bar column is painted in that
// column's colour, give or take what the bar changes from one column to the next.
int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

TEST(PictureProbe, ACellOfTheValueReadHasTheColourOfThatBarColumn)
{
    const MapModel wide = Wide(98);
    for (const int percent : {90, 37, 100}) {
        for (const bool inverted : {true, false}) {
            ViewSettings view;
            view.CentralPercent = percent;
            view.Inverted = inverted;
            view.ColorScaleIndex = 1;
            QImage bar;
            ASSERT_TRUE(DrawMapPicture(wide, view, bar));
            const PictureLayout layout = ComputePictureLayout(wide, view);
            for (int x = layout.BarLeft; x <= layout.BarRight; ++x) {
                const PictureProbe probe = ProbePicture(wide, view, x, 20);
                ASSERT_EQ(probe.Where, PictureProbe::Place::Bar);
                if (probe.BarSide != PictureProbe::Side::Within)
                    continue;
                SCOPED_TRACE(testing::Message() << "percent " << percent << ", inverted "
                                                << inverted << ", x " << x);
                MapModel one = wide;
                one.Values[0] = static_cast<float>(probe.BarValue);
                QImage cell;
                ASSERT_TRUE(DrawMapPicture(one, view, cell));
                const QRgb painted = cell.pixel(4, 4);
                const int slope = Distance(bar.pixel(x - 1, 20), bar.pixel(x + 1, 20));
                EXPECT_LE(Distance(painted, bar.pixel(x, 20)), slope + 1);
            }
        }
    }
}

TEST(PictureProbe, NothingWhereThePictureCannotBeMade)
{
    const MapModel model = Example();
    ViewSettings view;
    view.CurrentMap = 3;
    EXPECT_EQ(ProbePicture(model, view, 4, 4).Where, PictureProbe::Place::Nothing);
    view.CurrentMap = 1;
    view.PixelScale = 0;
    EXPECT_EQ(ProbePicture(model, view, 4, 4).Where, PictureProbe::Place::Nothing);
    EXPECT_EQ(ProbePicture(MapModel{}, ViewSettings{}, 0, 0).Where, PictureProbe::Place::Nothing);
}

} // namespace
} // namespace tv
