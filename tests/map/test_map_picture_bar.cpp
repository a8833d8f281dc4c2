// The colour bar under the grid: its run through the scale, the tick marks,
// and the range's labels, their texts and their places.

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
#include "map/map_picture_fixture.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

using namespace picture_tests;

// The percentage stays at 90 while the expected colours cover fractions 0 to 1, so the bar must
// ignore the narrowing that the cells get: at 90 percent the lowest cell value takes fraction
// 0.05, yet the bar starts at 0.
TEST(MapPicture, BarRunsThroughTheWholeScale)
{
    const MapModel model = ExampleModel();
    // With 3 as the last row index and 4 pixels per cell, the bar fills pixel rows 16 to 35, five
    // cell heights directly below the grid's bottom margin.
    const int M = model.MaxRow, s = 4;
    for (const int scale : {9, 21, 25})
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << (inverted ? " inverted" : " upright"));
        const QImage picture = Draw(model, View(s, 90, inverted, scale));
        for (int x = 0; x < 20; ++x) {
            // The 20 pixel picture has its bar on columns 0 to 18, so the fraction is the column
            // over the span 18: column 9 is 0.5. Column 19 lies past the bar and must be white.
            float u = float(x) / 18.0f;
            if (inverted)
                u = 1.0f - u;
            const Rgb expected = x <= 18 ? ColourOf(scale, u) : kWhite;
            for (int y = (M + 1) * s; y < (M + 6) * s; ++y)
                ASSERT_EQ(Rgb(picture.pixel(x, y)), expected) << x << "," << y;
        }
        // The ends are compared again without the fraction formula, so a mistake in the loop's own
        // arithmetic cannot hide a bar that runs the wrong way.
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
    // The width is (columns + 2) * s, as a margin cell stands on either side of the grid. 98
    // columns at 4 give 400 pixels, a bar from 399 / 40 = 9 to 39 * 399 / 40 = 389, and at 90
    // percent an offset of 5 percent of the span 380, which is 19.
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
        // The ticks move inwards from the bar's ends by the same offset. At 100 percent they stand
        // on the ends; at 0 percent 9 + 190 and 389 - 190 are both 199, so a single black column
        // is expected.
        const int left = c.barLeft + c.tickOffset, right = c.barRight - c.tickOffset;
        const int M = model.MaxRow, s = c.pixelScale;
        // Whole rows are scanned, not just the tick columns, so a stray pixel in the band fails
        // too. The band is one cell high and begins where the bar stops.
        for (int y = (M + 6) * s; y < (M + 7) * s; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(Rgb(picture.pixel(x, y)), x == left || x == right ? kBlack : kWhite)
                    << x << "," << y;
    }
}

TEST(MapPicture, BarEndsAreTheIntegerQuotientsUpTo20000Pixels)
{
    // The layout is computed from the dimensions and the view alone, so no cells or ranges are
    // filled in. This keeps a sweep over thousands of widths cheap.
    MapModel model;
    model.MaxRow = 2;
    for (int width = 2; width <= 20000; ++width) {
        model.MaxColumn = width - 1;
        const PictureLayout layout = ComputePictureLayout(model, View(1));
        ASSERT_EQ(layout.BarLeft, (width - 1) / 40) << width;
        // The product has to come before the division: for width 20, 39 * 19 / 40 is 18, while 39
        // * (19 / 40) would be 0.
        ASSERT_EQ(layout.BarRight, 39 * (width - 1) / 40) << width;
    }
}

TEST(MapPicture, PercentOutsideTheDialogRangeStaysInsideThePicture)
{
    // Stored settings may carry any percentage: ticks off the bar are left out.
    const MapModel model = GridModel(10, 2, 0.0f, 1.0f, [](int c, int) { return c / 10.0f; });
    // The picture is 36 pixels wide with a bar span of 34. At 150 percent the offset is about -8,
    // which puts the ticks left of column 0 and right of column 35, where there is no pixel to
    // write.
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
        // Both directions expect the same stop: 0/0 is NaN, and 1 - NaN is still NaN, so inverting
        // the bar does not lead to the last stop.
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
    // The unit carries its own leading space because it is appended to the number as it stands.
    // Only the top label gets it.
    view.UnitText = QStringLiteral(" m");
    const PictureLayout layout = ComputePictureLayout(model, view);
    const PictureLabels labels = ComputePictureLabels(model, view, layout);
    const int W = layout.Width;

    EXPECT_EQ(labels.Bottom.Text, "10");
    EXPECT_EQ(labels.Top.Text, "120 m");
    EXPECT_EQ(labels.Bottom.Width, PictureTextWidth("10"));
    EXPECT_EQ(labels.Top.Width, PictureTextWidth("120 m"));
    // The text begins below the tick band, at (3 + 7) * 4 = 40 pixels.
    EXPECT_EQ(labels.Bottom.Top, 40);
    EXPECT_EQ(labels.Top.Top, 40);
    // Wider than twice the room left of the left tick: starts at 0.
    EXPECT_EQ(labels.Bottom.Left, 0);
    // Past the right edge: moved left so that the last pixel column stays free.
    EXPECT_EQ(labels.Top.Left + labels.Top.Width - 1, W - 2);

    // On a wide picture both labels centre on their ticks.
    const MapModel wide = GridModel(98, 2, -12.25f, 25.5f, [](int, int) { return 0.0f; });
    // This picture is 400 pixels wide, so its ticks stand at 9 + 19 = 28 and 389 - 19 = 370, the
    // centres used below. There is room for both texts, so neither is shifted.
    const PictureLayout wideLayout = ComputePictureLayout(wide, view);
    const PictureLabels centred = ComputePictureLabels(wide, view, wideLayout);
    EXPECT_EQ(centred.Bottom.Text, "-12.25");
    EXPECT_EQ(centred.Top.Text, "25.5 m");
    EXPECT_EQ(centred.Bottom.Left, 28 - centred.Bottom.Width / 2);
    EXPECT_EQ(centred.Top.Left, 370 - centred.Top.Width / 2);
}

// Any blended edge pixel fails here, so the text must be drawn without smoothing. The scan runs to
// the last row and so takes in the empty line under the labels.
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
    // A band left entirely white would pass the loop above; the count proves that text was really
    // drawn.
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
    // The test means nothing unless the labels overlap, so this is asserted before any pixel is
    // compared.
    ASSERT_LT(labels.Top.Left, labels.Bottom.Left + labels.Bottom.Width);

    const QImage picture = Draw(model, view);
    // The reference has the height of the text band only, with the label at the same x but at y 0.
    // It is filled first because a new QImage holds undefined pixels.
    QImage alone(layout.Width, layout.TextHeight, QImage::Format_RGB32);
    alone.fill(kWhite.value);
    DrawPictureText(alone, labels.Top.Left, 0, labels.Top.Text);
    // A label wider than the picture can start left of column 0, and those columns have no pixels
    // to read.
    for (int y = 0; y < layout.TextHeight; ++y)
        for (int x = std::max(0, labels.Top.Left); x < labels.Top.Left + labels.Top.Width; ++x)
            ASSERT_EQ(Rgb(picture.pixel(x, labels.Top.Top + y)), Rgb(alone.pixel(x, y), "the label alone"))
                << x << "," << y;
}

TEST(MapPicture, TrimNumberText)
{
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Zeros go only after the decimal point, and the point goes with the last of them:
    // "100.000000" keeps its two integer zeros. Leading blanks are dropped, a minus sign stays
    // even on zero, and empty text comes back empty.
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
    // Six decimals show the float actually stored, so 1234.5678f reads 1234.567749, and 0.0000001f
    // has nothing left but zeros. Large values are written out without an exponent.
    const Case cases[] = {
        {0.5f, "0.5"},    {100.0f, "100"},          {0.0f, "0"},          {25.5f, "25.5"},
        {-12.25f, "-12.25"}, {1234.5678f, "1234.567749"}, {0.0000001f, "0"}, {1e7f, "10000000"},
    };
    MapModel model = ExampleModel();
    ViewSettings view = View(4);
    view.FixedRange = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Equal ends are allowed for a fixed range, and they let one value check both labels.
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
    // The sign depends on the rounded text: -0.0000004 rounds to zero and loses it, while
    // -0.0000006 rounds to -0.000001 and keeps it. TrimNumberText alone would leave "-0", so the
    // finished labels are checked here.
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

} // namespace
} // namespace tv
