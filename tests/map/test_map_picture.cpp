// The picture of a map: its geometry and grid, each cell's colour from the
// range and the percentage, empty cells, and pictures refused.

#include "map/map_picture.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_picture_fixture.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

using namespace picture_tests;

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

// A picture of many cells finds its colours by their steps; every cell must
// get the colour the lookup gives it alone, whatever the values (the whole
// float line, zeros of both signs, the range's ends and their neighbours,
// infinities, NaN; and a smooth wave, whose neighbours fall in the same step
// or the next one up or down) and however the range, multiplier and scale
// turn them.
TEST(MapPicture, ColoursFoundByStepsAreEachCellsOwn)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 kMax,
                                 -kMax,
                                 kInf,
                                 -kInf,
                                 std::nanf(""),
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 -3.7f,
                                 11.3f,
                                 7.5f,
                                 -20.0f,
                                 1.25f,
                                 300.0f,
                                 1e30f,
                                 -1e-30f};
    for (const float end : {-3.7f, 11.3f, -20.0f, 7.5f, 0.0f, 1.0f})
        for (const float toward : {-kInf, kInf})
            values.push_back(std::nextafter(end, toward));
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    while (values.size() < 48 * 40) {
        const std::uint32_t bits = next();
        const float wide = std::bit_cast<float>(bits);
        values.push_back(std::isfinite(wide) && bits % 3 == 0
                             ? wide
                             : -25.0f + 50.0f * float(next() >> 8) / float(1 << 24));
    }
    const MapModel scattered =
        GridModel(48, 40, -3.7f, 11.3f, [&](int c, int r) -> std::optional<float> {
            return values[std::size_t(r - 1) * 48 + std::size_t(c - 1)];
        });
    const MapModel wave =
        GridModel(400, 30, -3.7f, 11.3f, [](int c, int r) -> std::optional<float> {
            return 14.0f * std::sin(float(c) / 23.0f + float(r)) * std::cos(float(r) / 7.0f) - 2.0f;
        });
    struct Case {
        bool fixed, inverted;
        int percent;
        float bottom, top, multiplier;
        bool noData;
    };
    const Case cases[] = {
        {false, false, 90, 0, 0, 1, false},
        {false, true, 37, 0, 0, 1, true},
        {true, false, 100, -20.0f, 7.5f, 1.0f, false},
        {true, true, 0, 1.25f, 300.0f, 33.3f, false},
        {true, false, 61, 7.5f, -20.0f, -2.5f, true},
        {true, true, 90, 5.0f, 6.0f, 0.0f, false},
    };
    DrawOptions bySteps, cellByCell;
    bySteps.stepsFromCells = 1;
    cellByCell.stepsFromCells = std::numeric_limits<std::int64_t>::max();
    for (int scale = 1; scale <= 25; ++scale) {
        for (const auto& [name, model] :
             {std::pair{"scattered", &scattered}, std::pair{"wave", &wave}})
            for (const Case& k : cases) {
                SCOPED_TRACE(testing::Message()
                             << name << ", scale " << scale << ", " << (k.fixed ? "fixed" : "file")
                             << " range " << k.bottom << ".." << k.top << " times " << k.multiplier
                             << ", e " << k.percent << (k.inverted ? ", inverted" : ""));
                ViewSettings view = View(1, k.percent, k.inverted, scale);
                view.FixedRange = k.fixed;
                view.RangeBottom = k.bottom;
                view.RangeTop = k.top;
                view.Multiplier = k.multiplier;
                view.NoData.InForce = k.noData;
                view.NoData.Value = 1.25f;
                QImage steps, cells;
                ASSERT_TRUE(DrawMapPicture(*model, view, steps, nullptr, bySteps));
                ASSERT_TRUE(DrawMapPicture(*model, view, cells, nullptr, cellByCell));
                EXPECT_PRED_FORMAT2(SamePicture, steps, cells);
                if (HasFailure())
                    return;
            }
    }
}

TEST(MapPicture, ValuesOutsideTheRangeAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Against the range 1..2: whether the value takes the colour of the bottom
    // or of the top of the range.
    struct Case {
        float value;
        bool top;
    };
    const Case cases[] = {
        {-1000.0f, false}, {0.0f, false}, {1.0f, false}, {5.0f, true},
        {-inf, false}, {inf, true},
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

// NaN is no value: its square is a square without data (a raster band with a
// hole where another band has data), in white or in the no-data colour.
TEST(MapPicture, ANaNCellIsDrawnAsACellWithoutData)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MapModel model = GridModel(2, 1, 1.0f, 2.0f, [&](int c, int) -> std::optional<float> {
        return c == 1 ? std::optional<float>(nan) : std::nullopt;
    });
    for (const std::uint32_t colour : {NoDataSettings::kWhite, std::uint32_t{0x00FF00}}) {
        ViewSettings view = View(2, 90, false, 9);
        view.NoData.Color = colour;
        const QImage picture = Draw(model, view);
        const Rgb empty(picture.pixel(2 * 2, 2), "the empty cell's colour");
        EXPECT_EQ(Rgb(RgbOfColorValue(colour), "the no-data colour"), empty);
        ExpectCell(picture, 2, 1, 1, empty);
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
    EXPECT_PRED_FORMAT2(SamePicture, picture, before);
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
