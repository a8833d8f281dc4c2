#include "map/map_picture.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

const Rgb kWhite(qRgb(255, 255, 255), "white");
const Rgb kBlack(qRgb(0, 0, 0), "black");

// A model of `columns` x `rows` data cells with one value per cell, or none
// where `value` gives nothing.
MapModel GridModel(int columns, int rows, float minimum, float maximum,
                   const std::function<std::optional<float>(int column, int row)>& value)
{
    MapModel model;
    model.VarCount = 1;
    model.MaxColumn = columns + 1;
    model.MaxRow = rows + 1;
    model.MapValueIndex = {0, 1};
    model.MapNames = {"", "Value"};
    model.VarMinimum = {0.0f, minimum};
    model.VarMaximum = {0.0f, maximum};
    model.CellRows = {0};
    model.CellColumns = {0};
    model.Cells.assign(std::size_t(model.GridRows()) * model.GridColumns(), kEmptyCell);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (const std::optional<float> v = value(c, r)) {
                model.Cells[std::size_t(r) * model.GridColumns() + c] = std::uint32_t(model.Values.size());
                model.Values.push_back(*v);
                model.CellRows.push_back(r);
                model.CellColumns.push_back(c);
                ++model.CellCount;
            }
        }
    }
    return model;
}

// The small example file: 3 columns, 2 rows; item 1 (Depth) shows value 2
// against 10..120, item 2 (Temperature) value 1 against 0..25.5.
MapModel ExampleModel()
{
    const MapReadResult read = ReadMapData(TV_TEST_DATA "/map_example.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return read.model;
}

ViewSettings View(int pixelScale = 4, int percent = 90, bool inverted = false, int scale = 9)
{
    ViewSettings view;
    view.CurrentMap = 1;
    view.CentralPercent = percent;
    view.PixelScale = pixelScale;
    view.Inverted = inverted;
    view.ColorScaleIndex = scale;
    return view;
}

QImage Draw(const MapModel& model, const ViewSettings& view)
{
    QImage picture;
    QString error;
    EXPECT_TRUE(DrawMapPicture(model, view, picture, &error)) << error.toStdString();
    return picture;
}

// The colour of `fraction` on scale `scale`, remembering both for a failure message.
Rgb ColourOf(int scale, float fraction)
{
    return Rgb(RgbOfColorValue(ColorOfFraction(scale, fraction)),
               "scale " + std::to_string(scale) + " at " + ExactText(fraction));
}

// Every pixel of the s x s square of cell (row, column) has `colour`.
void ExpectCell(const QImage& picture, int s, int row, int column, const Rgb& colour)
{
    for (int y = row * s; y < row * s + s; ++y)
        for (int x = column * s; x < column * s + s; ++x)
            ASSERT_EQ(Rgb(picture.pixel(x, y)), colour)
                << "cell " << row << "," << column << " pixel " << x << "," << y;
}

TEST(MapPicture, ExampleGeometryAndGrid)
{
    const MapModel model = ExampleModel();
    const ViewSettings view = View(4);
    const int T = PictureTextHeight();
    ASSERT_GT(T, 0);

    const PictureLayout layout = ComputePictureLayout(model, view);
    EXPECT_EQ(layout.Width, 20);
    EXPECT_EQ(layout.Height, T + 44);
    EXPECT_EQ(layout.TextHeight, T);
    EXPECT_EQ(layout.BarLeft, 0);
    EXPECT_EQ(layout.BarRight, 18);
    EXPECT_EQ(layout.TickOffset, 0);

    const QImage picture = Draw(model, view);
    ASSERT_EQ(picture.size(), QSize(20, T + 44));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    // The grid occupies rows 4..11 and columns 4..15; the rest of the grid area is white.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inGrid = y >= 4 && y <= 11 && x >= 4 && x <= 15;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            if (!inGrid) {
                EXPECT_EQ(Rgb(picture.pixel(x, y)), kWhite);
            }
        }
    }
    // Depth 10..120: 10 is the bottom, 120 the top, 35 a quarter and a bit.
    const float quarter = float(90.0L * float(25.0L / 110.0L) / 100.0L + (1.0L - 90.0L / 100.0L) / 2.0L);
    ExpectCell(picture, 4, 1, 1, ColourOf(9, 0.05f));
    ExpectCell(picture, 4, 2, 2, ColourOf(9, quarter));
    ExpectCell(picture, 4, 2, 3, ColourOf(9, 0.95f));
    // The empty line under the labels is white.
    for (int y = T + 40; y < T + 44; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(Rgb(picture.pixel(x, y)), kWhite) << x << "," << y;
}

TEST(MapPicture, RangeBottomAndTopTakeTheCentralFractions)
{
    const MapModel model = ExampleModel();
    struct Case {
        bool inverted;
        int percent;
        float bottom, top;   // fractions of the value 10 and of 120
    };
    const Case cases[] = {
        {false, 90, 0.05f, 0.95f},
        {true, 90, 0.95f, 0.05f},
        {false, 100, 0.0f, 1.0f},
        {false, 10, 0.45f, 0.55f},
        {false, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.percent << (c.inverted ? " inverted" : ""));
        const QImage picture = Draw(model, View(4, c.percent, c.inverted));
        ExpectCell(picture, 4, 1, 1, ColourOf(9, c.bottom));
        ExpectCell(picture, 4, 2, 3, ColourOf(9, c.top));
    }
}

TEST(MapPicture, NarrowPercentKeepsEveryCellInTheMiddleOfTheScale)
{
    // Grayscale from 0.45 to 0.55 of the scale: channels 140 down to 114.
    const MapModel model = GridModel(20, 10, -1.0f, 1.0f, [](int c, int r) -> std::optional<float> {
        return float(std::sin(c * 0.7) * 1.5 + (r - 5) * 0.1);
    });
    const QImage picture = Draw(model, View(1, 10, false, 7));
    std::set<int> greys;
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 20; ++c)
            greys.insert(qRed(picture.pixel(c, r)));
    EXPECT_EQ(*greys.begin(), 114);
    EXPECT_EQ(*greys.rbegin(), 140);
}

TEST(MapPicture, EveryCellTakesTheColourOfItsFraction)
{
    // Values spread over and beyond the range, in every way of normalising.
    const MapModel model = GridModel(40, 30, -3.7f, 11.3f, [](int c, int r) -> std::optional<float> {
        return float(std::sin(c * 12.9898 + r * 78.233) * 10.0 + 3.8);
    });
    struct Case {
        bool fixed, inverted;
        int percent;
        float bottom, top, multiplier;
    };
    const Case cases[] = {
        {false, false, 90, 0, 0, 1},     {false, true, 37, 0, 0, 1},
        {true, false, 100, -20.0f, 7.5f, 1.0f}, {true, true, 61, 1.25f, 300.0f, 33.3f},
    };
    // A stop scale and perceptual tables: the same normalisation feeds both lookups.
    for (const int scale : {8, 19, 24, 25})
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << (k.fixed ? "fixed" : "file")
                                        << " range, e " << k.percent << (k.inverted ? ", inverted" : ""));
        ViewSettings view = View(1, k.percent, k.inverted, scale);
        view.FixedRange = k.fixed;
        view.RangeBottom = k.bottom;
        view.RangeTop = k.top;
        view.Multiplier = k.multiplier;
        const QImage picture = Draw(model, view);
        for (int r = 1; r <= 30; ++r) {
            for (int c = 1; c <= 40; ++c) {
                const long double a = model.Cell(r, c)[0];
                float v = k.fixed ? float((a * k.multiplier - k.bottom) / ((long double)k.top - k.bottom))
                                  : float((a - -3.7f) / ((long double)11.3f - -3.7f));
                v = !(v >= 0) ? 0.0f : v > 1 ? 1.0f : v;
                if (k.inverted)
                    v = float(1.0L - v);
                const long double e = k.percent;
                const float f = float(e * v / 100 + (1 - e / 100) / 2);
                ASSERT_EQ(Rgb(picture.pixel(c, r)), ColourOf(scale, f))
                    << "cell " << r << "," << c << ", value " << ExactText(float(a));
            }
        }
    }
}

TEST(MapPicture, ValuesOutsideTheRangeAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Against the range 1..2: whether the value takes the colour of the bottom
    // or of the top of the range.
    struct Case {
        float value;
        bool top;
    };
    const Case cases[] = {
        {-1000.0f, false}, {0.0f, false}, {1.0f, false}, {5.0f, true},
        {nan, false},      {-inf, false}, {inf, true},
        {2.0f, true},                          // the top itself
        {std::nextafter(2.0f, 3.0f), true},    // a hair above: 1.0000002 before the clamp
        {2.2f, true},                          // 1.2 before the clamp
    };
    // With 40% of RedShade the top of the range lies on a channel boundary, so
    // even a hair past it shows when the clamp is missing there.
    struct ScaleView {
        int scale, percent;
        float bottom, top;   // fractions of the scale at the range's ends
    };
    const ScaleView views[] = {{9, 90, 0.05f, 0.95f}, {1, 40, 0.3f, 0.7f}};
    const MapModel model = GridModel(int(std::size(cases)), 1, 1.0f, 2.0f,
                                     [&](int c, int) -> std::optional<float> { return cases[c - 1].value; });
    for (const ScaleView& v : views) {
        const QImage picture = Draw(model, View(2, v.percent, false, v.scale));
        for (int c = 1; c <= int(std::size(cases)); ++c) {
            SCOPED_TRACE(testing::Message() << "value " << ExactText(cases[c - 1].value) << ", scale "
                                            << v.scale << ", e " << v.percent);
            ExpectCell(picture, 2, 1, c, ColourOf(v.scale, cases[c - 1].top ? v.top : v.bottom));
        }
    }
}

TEST(MapPicture, FixedRangeAppliesTheMultiplier)
{
    const MapModel model = GridModel(3, 1, 0.0f, 1.0f, [](int c, int) -> std::optional<float> {
        return std::array{0.5f, 0.0f, 1.0f}[c - 1];
    });
    ViewSettings view = View(4);
    view.FixedRange = true;
    view.RangeBottom = 0.0f;
    view.RangeTop = 100.0f;
    view.Multiplier = 100.0f;
    const QImage picture = Draw(model, view);
    ExpectCell(picture, 4, 1, 1, ColourOf(9, 0.5f));   // 0.5 * 100 is v = 0.5
    ExpectCell(picture, 4, 1, 2, ColourOf(9, 0.05f));
    ExpectCell(picture, 4, 1, 3, ColourOf(9, 0.95f));
    const PictureLabels labels = ComputePictureLabels(model, view, ComputePictureLayout(model, view));
    EXPECT_EQ(labels.Bottom.Text, "0");
    EXPECT_EQ(labels.Top.Text, "100");
}

TEST(MapPicture, FixedRangeOfOnePointSplitsAtIt)
{
    // Bottom equal to top divides by zero: above the point is the top, the rest the bottom.
    const MapModel model = GridModel(3, 1, 0.0f, 1.0f, [](int c, int) -> std::optional<float> {
        return std::array{4.0f, 5.0f, 6.0f}[c - 1];
    });
    ViewSettings view = View(3);
    view.FixedRange = true;
    view.RangeBottom = 5.0f;
    view.RangeTop = 5.0f;
    const QImage picture = Draw(model, view);
    ExpectCell(picture, 3, 1, 1, ColourOf(9, 0.05f));
    ExpectCell(picture, 3, 1, 2, ColourOf(9, 0.05f));
    ExpectCell(picture, 3, 1, 3, ColourOf(9, 0.95f));
}

TEST(MapPicture, BarRunsThroughTheWholeScale)
{
    const MapModel model = ExampleModel();
    const int M = model.MaxRow, s = 4;
    for (const int scale : {9, 21, 25})
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << (inverted ? " inverted" : " upright"));
        const QImage picture = Draw(model, View(s, 90, inverted, scale));
        for (int x = 0; x < 20; ++x) {
            float u = float(x) / 18.0f;
            if (inverted)
                u = 1.0f - u;
            const Rgb expected = x <= 18 ? ColourOf(scale, u) : kWhite;
            for (int y = (M + 1) * s; y < (M + 6) * s; ++y)
                ASSERT_EQ(Rgb(picture.pixel(x, y)), expected) << x << "," << y;
        }
        const Rgb first = ColourOf(scale, 0.0f), last = ColourOf(scale, 1.0f);
        EXPECT_EQ(Rgb(picture.pixel(0, (M + 1) * s)), inverted ? last : first);
        EXPECT_EQ(Rgb(picture.pixel(18, (M + 1) * s)), inverted ? first : last);
    }
}

TEST(MapPicture, TickMarks)
{
    struct Case {
        int columns, pixelScale, percent;
        int width, barLeft, barRight, tickOffset;
    };
    const Case cases[] = {
        {3, 4, 90, 20, 0, 18, 0},
        {98, 4, 90, 400, 9, 389, 19},
        {98, 4, 100, 400, 9, 389, 0},
        {77, 4, 22, 316, 7, 307, 116},   // exact quotient 117; extended precision gives 116
        {98, 4, 0, 400, 9, 389, 190},
        {499, 1, 50, 501, 12, 487, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, s " << c.pixelScale << ", e " << c.percent);
        const MapModel model = GridModel(c.columns, 2, 0.0f, 1.0f, [](int, int) { return 0.5f; });
        const ViewSettings view = View(c.pixelScale, c.percent);
        const PictureLayout layout = ComputePictureLayout(model, view);
        EXPECT_EQ(layout.Width, c.width);
        EXPECT_EQ(layout.BarLeft, c.barLeft);
        EXPECT_EQ(layout.BarRight, c.barRight);
        EXPECT_EQ(layout.TickOffset, c.tickOffset);

        const QImage picture = Draw(model, view);
        const int left = c.barLeft + c.tickOffset, right = c.barRight - c.tickOffset;
        const int M = model.MaxRow, s = c.pixelScale;
        for (int y = (M + 6) * s; y < (M + 7) * s; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(Rgb(picture.pixel(x, y)), x == left || x == right ? kBlack : kWhite)
                    << x << "," << y;
    }
}

TEST(MapPicture, BarEndsAreTheIntegerQuotientsUpTo20000Pixels)
{
    MapModel model;
    model.MaxRow = 2;
    for (int width = 2; width <= 20000; ++width) {
        model.MaxColumn = width - 1;
        const PictureLayout layout = ComputePictureLayout(model, View(1));
        ASSERT_EQ(layout.BarLeft, (width - 1) / 40) << width;
        ASSERT_EQ(layout.BarRight, 39 * (width - 1) / 40) << width;
    }
}

TEST(MapPicture, PercentOutsideTheDialogRangeStaysInsideThePicture)
{
    // Stored settings may carry any percentage: ticks off the bar are left out.
    const MapModel model = GridModel(10, 2, 0.0f, 1.0f, [](int c, int) { return c / 10.0f; });
    for (const int percent : {-50, 150, 1000000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(percent);
        const QImage picture = Draw(model, View(3, percent));
        EXPECT_FALSE(picture.isNull());
    }
}

TEST(MapPicture, TinyPictureDrawsTheFirstStopInItsOneBarColumn)
{
    // A grid of margin only, at pixel scale 1, is 2 pixels wide: its bar has a
    // span of 0, and the fraction 0/0 takes the scale's first stop.
    const MapModel model = GridModel(0, 1, 0.0f, 1.0f, [](int, int) { return 1.0f; });
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "upright");
        const ViewSettings view = View(1, 90, inverted, 16);
        const PictureLayout layout = ComputePictureLayout(model, view);
        ASSERT_EQ(layout.Width, 2);
        EXPECT_EQ(layout.BarLeft, 0);
        EXPECT_EQ(layout.BarRight, 0);
        EXPECT_EQ(layout.TickOffset, 0);
        const QImage picture = Draw(model, view);
        const int bar = model.MaxRow + 1, tick = model.MaxRow + 6;
        EXPECT_EQ(Rgb(picture.pixel(0, bar)), ColourOf(16, 0.0f));
        EXPECT_EQ(Rgb(picture.pixel(1, bar)), kWhite);
        EXPECT_EQ(Rgb(picture.pixel(0, tick)), kBlack);   // both ticks on the one column
        EXPECT_EQ(Rgb(picture.pixel(1, tick)), kWhite);
    }
}

TEST(MapPicture, LabelPlacement)
{
    const MapModel model = ExampleModel();
    ViewSettings view = View(4);
    view.UnitText = QStringLiteral(" m");
    const PictureLayout layout = ComputePictureLayout(model, view);
    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    const int W = layout.Width;

    EXPECT_EQ(labels.Bottom.Text, "10");
    EXPECT_EQ(labels.Top.Text, "120 m");
    EXPECT_EQ(labels.Bottom.Width, PictureTextWidth("10"));
    EXPECT_EQ(labels.Top.Width, PictureTextWidth("120 m"));
    EXPECT_EQ(labels.Bottom.Top, 40);
    EXPECT_EQ(labels.Top.Top, 40);
    // Wider than twice the room left of the left tick: starts at 0.
    EXPECT_EQ(labels.Bottom.Left, 0);
    // Past the right edge: moved left so that the last pixel column stays free.
    EXPECT_EQ(labels.Top.Left + labels.Top.Width - 1, W - 2);

    // On a wide picture both labels centre on their ticks.
    const MapModel wide = GridModel(98, 2, -12.25f, 25.5f, [](int, int) { return 0.0f; });
    const PictureLayout wideLayout = ComputePictureLayout(wide, view);
    const PictureLabels centred = ComputePictureLabels(wide, view, wideLayout);
    EXPECT_EQ(centred.Bottom.Text, "-12.25");
    EXPECT_EQ(centred.Top.Text, "25.5 m");
    EXPECT_EQ(centred.Bottom.Left, 28 - centred.Bottom.Width / 2);
    EXPECT_EQ(centred.Top.Left, 370 - centred.Top.Width / 2);
}

TEST(MapPicture, LabelsAreBlackOnWhiteOnly)
{
    const MapModel model = GridModel(98, 2, -12.25f, 25.5f, [](int, int) { return 0.0f; });
    ViewSettings view = View(4);
    view.UnitText = QStringLiteral(" mm/day");
    const QImage picture = Draw(model, view);
    const PictureLayout layout = ComputePictureLayout(model, view);
    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    int black = 0;
    for (int y = labels.Bottom.Top; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Rgb p(picture.pixel(x, y));
            ASSERT_TRUE(p == kWhite || p == kBlack)
                << testing::PrintToString(p) << " at " << x << "," << y;
            black += p == kBlack;
        }
    }
    EXPECT_GT(black, 20);
    // The text stays within its row band and the last pixel column of the example is white.
    const QImage example = Draw(ExampleModel(), View(4));
    for (int y = 0; y < example.height(); ++y)
        EXPECT_EQ(Rgb(example.pixel(example.width() - 1, y)), kWhite) << y;
}

TEST(MapPicture, TopLabelCoversTheBottomLabelWhereTheyMeet)
{
    // At 20 pixels wide the two labels overlap; the top one, drawn last on its
    // own white cell, stays readable.
    const MapModel model = ExampleModel();
    const ViewSettings view = View(4);
    const PictureLayout layout = ComputePictureLayout(model, view);
    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    ASSERT_LT(labels.Top.Left, labels.Bottom.Left + labels.Bottom.Width);

    const QImage picture = Draw(model, view);
    QImage alone(layout.Width, layout.TextHeight, QImage::Format_RGB32);
    alone.fill(kWhite.value);
    DrawPictureText(alone, labels.Top.Left, 0, labels.Top.Text);
    for (int y = 0; y < layout.TextHeight; ++y)
        for (int x = std::max(0, labels.Top.Left); x < labels.Top.Left + labels.Top.Width; ++x)
            ASSERT_EQ(Rgb(picture.pixel(x, labels.Top.Top + y)), Rgb(alone.pixel(x, y), "the label alone"))
                << x << "," << y;
}

TEST(MapPicture, EmptyCellsAndMarginStayWhite)
{
    const MapModel model = GridModel(4, 3, 0.0f, 1.0f, [](int c, int r) -> std::optional<float> {
        if (c == 2 && r == 2)
            return std::nullopt;
        return 0.5f;
    });
    const QImage picture = Draw(model, View(2, 90, false, 8));
    for (int r = 0; r <= model.MaxRow; ++r) {
        for (int c = 0; c <= model.MaxColumn; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            const bool data = r >= 1 && r <= 3 && c >= 1 && c <= 4 && !(c == 2 && r == 2);
            ExpectCell(picture, 2, r, c, data ? ColourOf(8, 0.5f) : kWhite);
        }
    }
}

TEST(MapPicture, TooLargeLeavesThePictureAlone)
{
    MapModel model;
    model.VarCount = 1;
    model.MaxColumn = 119999;
    model.MaxRow = 89999;
    model.MapValueIndex = {0, 1};
    model.VarMinimum = {0.0f, 0.0f};
    model.VarMaximum = {0.0f, 1.0f};
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    const QImage before = picture;
    QString error;
    EXPECT_FALSE(DrawMapPicture(model, View(1), picture, &error));
    EXPECT_TRUE(error.contains("120000 x ")) << error.toStdString();
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
    EXPECT_EQ(picture, before);
    EXPECT_EQ(ComputePictureLayout(model, View(1)).Width, 0);
}

// The size alone decides whether a scale can be drawn; a scale too large for
// a file comes down to the largest that fits.
TEST(MapPicture, LargestFittingPixelScale)
{
    const int t = PictureTextHeight();
    const std::int64_t side = std::int64_t{1} << 24;
    const struct {
        const char* what;
        int maxColumn, maxRow;
        int wanted, fitting;
    } cases[] = {
        {"a small grid takes any scale", 4, 3, 9, 9},
        {"a small grid at 1", 4, 3, 1, 1},
        {"one scale below the height limit", 2, static_cast<int>((side - t) / 2 - 8), 9, 2},
        {"the height limit just passed at 2", 2, static_cast<int>((side - t) / 2 - 7), 9, 1},
        {"too tall even at 1", 2, static_cast<int>(side - t - 7), 9, 0},
        {"the width limit", static_cast<int>(side - 1), 1, 9, 1},
        // 16384 columns of 4 bytes: 32768 rows make 2^31 bytes, one more than a picture may hold.
        {"just within the bytes limit at 1", 16383, 32759 - t, 9, 1},
        {"beyond the bytes limit at 1", 16383, 32760 - t, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapModel model;
        model.MaxColumn = c.maxColumn;
        model.MaxRow = c.maxRow;
        EXPECT_EQ(LargestFittingPixelScale(model, c.wanted), c.fitting);
        for (int s = 1; s <= c.wanted; ++s) {
            SCOPED_TRACE(s);
            const std::optional<QString> problem = PictureSizeProblem(model, s);
            EXPECT_EQ(problem.has_value(), s > c.fitting);
            if (problem) {
                EXPECT_TRUE(problem->endsWith("pixels is too large to allocate.")) << problem->toStdString();
            }
        }
    }
}

TEST(MapPicture, InconsistentViewIsRefused)
{
    const MapModel model = ExampleModel();
    struct Case {
        const char* name;
        std::function<void(MapModel&, ViewSettings&)> spoil;
    };
    const Case cases[] = {
        {"item 0", [](MapModel&, ViewSettings& v) { v.CurrentMap = 0; }},
        {"item past the last", [](MapModel&, ViewSettings& v) { v.CurrentMap = 3; }},
        {"value position past the last", [](MapModel& m, ViewSettings&) { m.MapValueIndex[1] = 7; }},
        {"pixel scale 0", [](MapModel&, ViewSettings& v) { v.PixelScale = 0; }},
        {"grid missing", [](MapModel& m, ViewSettings&) { m.Cells.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapModel spoilt = model;
        ViewSettings view = View(4);
        c.spoil(spoilt, view);
        QImage picture;
        QString error;
        EXPECT_FALSE(DrawMapPicture(spoilt, view, picture, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(picture.isNull());
    }
}

TEST(MapPicture, TrimNumberText)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"0.500000", "0.5"},        {"100.000000", "100"},     {"0.000000", "0"},
        {"25.500000", "25.5"},      {"-12.250000", "-12.25"}, {"1234.567749", "1234.567749"},
        {"   0.5", "0.5"},          {"-0.000000", "-0"},      {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrimNumberText(c.text), c.trimmed);
    }
}

TEST(MapPicture, LabelTextsOfValues)
{
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, "0.5"},    {100.0f, "100"},          {0.0f, "0"},          {25.5f, "25.5"},
        {-12.25f, "-12.25"}, {1234.5678f, "1234.567749"}, {0.0000001f, "0"}, {1e7f, "10000000"},
    };
    MapModel model = ExampleModel();
    ViewSettings view = View(4);
    view.FixedRange = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view.RangeBottom = c.value;
        view.RangeTop = c.value;
        const PictureLabels labels = ComputePictureLabels(model, view, ComputePictureLayout(model, view));
        EXPECT_EQ(labels.Bottom.Text, c.text);
        EXPECT_EQ(labels.Top.Text, c.text);
    }
}


// A range end too small to show at six decimals is labelled "0", never "-0",
// on both labels; a unit follows it on the top one.
TEST(MapPicture, RangeEndThatRoundsToZeroIsLabelledZero)
{
    struct Case {
        float value;
        const char* bottom;
        const char* top;
    };
    const Case cases[] = {
        {-0.0000001f, "0", "0 mm"},        {-0.0000004f, "0", "0 mm"},
        {-0.0f, "0", "0 mm"},              {-0.000001f, "-0.000001", "-0.000001 mm"},
        {-0.0000006f, "-0.000001", "-0.000001 mm"}, {-1e-30f, "0", "0 mm"},
    };
    const MapModel model = ExampleModel();
    ViewSettings view = View(4);
    view.FixedRange = true;
    view.UnitText = " mm";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value);
        view.RangeBottom = c.value;
        view.RangeTop = c.value;
        const PictureLabels labels = ComputePictureLabels(model, view, ComputePictureLayout(model, view));
        EXPECT_EQ(labels.Bottom.Text, QString(c.bottom));
        EXPECT_EQ(labels.Top.Text, QString(c.top));
    }
}

// A 37 x 23 grid with holes, runs of one value, NaN and infinities and values
// beyond the range: every path of the cell colouring.
MapModel BandTestModel()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return GridModel(37, 23, -2.5f, 7.75f, [=](int c, int r) -> std::optional<float> {
        const int k = (c * 7 + r * 13) % 41;
        if (k == 3 || (r == 5 && c > 10))
            return std::nullopt;
        if (k == 5)
            return nan;
        if (k == 6)
            return (r % 2) ? inf : -inf;
        if (r % 4 == 0)
            return float(c / 6) * 1.5f;   // runs of equal values
        return float(std::sin(c * 0.37 + r * 1.91) * 7.0 + 2.0);
    });
}

struct BandView {
    int pixelScale, percent;
    bool inverted, fixed;
    int scale;
};
const BandView kBandViews[] = {
    {1, 90, false, false, 9}, {2, 37, true, false, 1},  {3, 100, false, true, 7},
    {4, 90, true, false, 18}, {5, 0, false, false, 12}, {7, 130, true, true, 15},
    {9, 61, false, false, 3},
};

ViewSettings BandTestView(const BandView& b)
{
    ViewSettings view;
    view.CurrentMap = 1;
    view.PixelScale = b.pixelScale;
    view.CentralPercent = b.percent;
    view.Inverted = b.inverted;
    view.ColorScaleIndex = b.scale;
    view.FixedRange = b.fixed;
    view.RangeBottom = -1.0f;
    view.RangeTop = 12.5f;
    view.Multiplier = 1.5f;
    view.UnitText = "mm";
    return view;
}

// FNV-1a over the pixels, row by row (the row padding left out).
std::uint64_t PixelHash(const QImage& image)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (qsizetype i = 0; i < qsizetype(image.width()) * 4; ++i)
            hash = (hash ^ line[i]) * 1099511628211ull;
    }
    return hash;
}

// The pictures these views gave when the drawing was one fill and one pass
// over the cells on a single thread.
const std::uint64_t kSequentialHashes[] = {
    0xc70d5ab2f45b7273ull, 0x0448d93eed884f74ull, 0x8dc6234920dbb10dull, 0x7d9a1a547ac151adull,
    0x969958a2e20bbb2cull, 0x5127f44aee257f8bull, 0x817cc5dc2f2e7895ull,
};

// Any number of threads and any cut into bands, also through the middle of
// a cell row, the bar or the ticks, gives the sequential picture bit for bit.
TEST(MapPicture, BandsAndThreadsGiveTheSequentialPicture)
{
    static_assert(std::size(kBandViews) == std::size(kSequentialHashes));
    const MapModel model = BandTestModel();
    for (std::size_t v = 0; v < std::size(kBandViews); ++v) {
        const ViewSettings view = BandTestView(kBandViews[v]);
        SCOPED_TRACE(testing::Message() << "scale " << view.PixelScale << ", e " << view.CentralPercent
                                        << (view.Inverted ? ", inverted" : "")
                                        << (view.FixedRange ? ", fixed range" : "") << ", colours "
                                        << view.ColorScaleIndex);
        QImage sequential;
        ASSERT_TRUE(DrawMapPicture(model, view, sequential, nullptr, DrawOptions{1, 0}));
        EXPECT_EQ(PixelHash(sequential), kSequentialHashes[v]);
        const int s = view.PixelScale;
        for (const int threads : {1, 2, 3, 5, 8, 16}) {
            for (const int bandRows : {0, 1, 2, 3, 7, s + 1, 2 * s - 1, 5 * s + 3, 61, 1000}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, bands of " << bandRows << " rows");
                QImage banded;
                ASSERT_TRUE(DrawMapPicture(model, view, banded, nullptr, DrawOptions{threads, bandRows}));
                ASSERT_EQ(banded.size(), sequential.size());
                for (int y = 0; y < banded.height(); ++y) {
                    ASSERT_EQ(0, std::memcmp(banded.constScanLine(y), sequential.constScanLine(y),
                                             std::size_t(banded.width()) * 4))
                        << "pixel row " << y;
                }
            }
        }
    }
}

// The default share-out, as the program uses it, on a picture large enough
// to be cut into many bands.
TEST(MapPicture, DefaultThreadsGiveTheSequentialPictureOfALargeGrid)
{
    const MapModel model = GridModel(600, 450, 0.0f, 1.0f, [](int c, int r) -> std::optional<float> {
        if ((c + r) % 97 == 0)
            return std::nullopt;
        return float((c * 31 + r * 17) % 211) / 210.0f;
    });
    for (const int s : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        QImage sequential, parallel;
        ASSERT_TRUE(DrawMapPicture(model, View(s, 90, true, 9), sequential, nullptr, DrawOptions{1, 0}));
        ASSERT_TRUE(DrawMapPicture(model, View(s, 90, true, 9), parallel, nullptr, DrawOptions{8, 0}));
        EXPECT_TRUE(parallel == sequential);
        EXPECT_EQ(PixelHash(parallel), PixelHash(sequential));
    }
}


// Drawing over the last picture of the same size leaves no trace of it, and
// a picture that is shared (the window may hold it) is never drawn over: its
// other holder keeps the old pixels.
TEST(MapPicture, DrawingOverTheLastPictureGivesAFreshOne)
{
    const MapModel model = BandTestModel();
    for (const BandView& b : kBandViews) {
        const ViewSettings view = BandTestView(b);
        SCOPED_TRACE(testing::Message() << "scale " << view.PixelScale);
        QImage fresh;
        ASSERT_TRUE(DrawMapPicture(model, view, fresh));
        ViewSettings other = view;
        other.ColorScaleIndex = view.ColorScaleIndex % 18 + 1;
        other.Inverted = !view.Inverted;
        other.UnitText = "a much longer unit";
        QImage picture;
        ASSERT_TRUE(DrawMapPicture(model, other, picture));
        const QImage held = picture;   // shared: must keep its pixels
        const QImage heldCopy = held.copy();
        ASSERT_TRUE(DrawMapPicture(model, view, picture));
        EXPECT_TRUE(picture == fresh);
        EXPECT_TRUE(held == heldCopy);
        // Not shared any more: drawn over in place, the same pixels again.
        const uchar* bits = picture.constBits();
        ASSERT_TRUE(DrawMapPicture(model, other, picture));
        EXPECT_EQ(picture.constBits(), bits);
        EXPECT_TRUE(picture == heldCopy);
    }
}

// A model that kept one position's values draws that item's picture pixel
// for pixel as the whole model does; an item whose values it did not keep
// is refused with a message, never drawn from the wrong values.
TEST(MapPicture, AModelKeepingOnePositionDrawsItsItemAlike)
{
    const MapModel whole = ExampleModel();
    for (const int item : {1, 2}) {
        SCOPED_TRACE(item);
        MapReadOptions keep;
        keep.keepOnly = [&](const MapModel& header) { return header.MapValueIndex[std::size_t(item)]; };
        const MapReadResult read = ReadMapData(TV_TEST_DATA "/map_example.txt", keep);
        ASSERT_EQ(read.status, MapReadStatus::Ok) << read.error;
        ViewSettings view = View(3);
        view.CurrentMap = item;
        const QImage want = Draw(whole, view);
        EXPECT_TRUE(Draw(read.model, view) == want);

        view.CurrentMap = 3 - item;
        QImage picture;
        QString error;
        EXPECT_FALSE(DrawMapPicture(read.model, view, picture, &error));
        EXPECT_TRUE(error.contains("were not kept")) << error.toStdString();
    }
}

} // namespace
} // namespace tv
