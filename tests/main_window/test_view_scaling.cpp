// The view's scaling: averages by area below one screen pixel a picture
// pixel (every cell counted for what it covers, none dropped), sharp squares
// above, white beyond the picture, and the zoom steps.

#include "main_window/view_scaling.h"

#include <cmath>

#include <QImage>
#include <gtest/gtest.h>

#include "map/worker_pool.h"

namespace tv {
namespace {

double TotalWeight(const ScaleTaps& taps, int pixel)
{
    double sum = 0;
    for (int t = taps.First[pixel]; t < taps.First[pixel + 1]; ++t)
        sum += taps.Taps[t].Weight;
    return sum;
}

TEST(MakeScaleTaps, EveryPictureBlockCountsForWhatItCoversAndNoneIsDropped)
{
    const struct {
        const char* name;
        int length, block;
        double zoom, scroll;
    } cases[] = {
        {"a third, one pixel blocks", 30, 1, 1.0 / 3, 0},
        {"fitted, four pixel cells", 8008, 4, 1270.0 / 8008, 0},
        {"fitted and scrolled", 8008, 4, 0.087, 17},
        {"a sixteenth", 160, 1, 1.0 / 16, 3},
        {"just below one", 100, 4, 0.99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(std::ceil(c.length * c.zoom - c.scroll));
        const ScaleTaps taps = MakeScaleTaps(count, c.length, c.block, c.zoom, c.scroll);
        ASSERT_EQ(taps.First.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_FALSE(taps.Single);
        // Each screen pixel inside the picture is covered whole.
        for (int i = 0; i + 1 < count; ++i)
            ASSERT_NEAR(TotalWeight(taps, i), 1.0, 1e-5) << i;
        // Each block of the picture on screen gives its whole share: its
        // length in screen pixels, spread over the pixels it meets.
        std::vector<double> share(static_cast<std::size_t>(c.length), 0.0);
        for (const ScaleTaps::Tap& tap : taps.Taps) {
            ASSERT_EQ(tap.Source % c.block, 0);
            share[static_cast<std::size_t>(tap.Source)] += tap.Weight;
        }
        const int firstShown = static_cast<int>(std::ceil(c.scroll / c.zoom / c.block)) * c.block;
        for (int b = firstShown; b + c.block <= c.length; b += c.block)
            ASSERT_NEAR(share[static_cast<std::size_t>(b)], c.block * c.zoom, 1e-4) << b;
    }
}

TEST(MakeScaleTaps, AtOneAndAboveEachScreenPixelShowsOnePicturePixelWhole)
{
    const struct {
        double zoom;
        double scroll;
        std::vector<int> sources; // -1: beyond the picture
    } cases[] = {
        {1, 0, {0, 1, 2, 3, 4, -1}},
        {2, 0, {0, 0, 1, 1, 2, 2}},
        {3, 2, {0, 1, 1, 1, 2, 2}},
        {16, 70, {4, 4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        const int count = static_cast<int>(c.sources.size());
        const ScaleTaps taps = MakeScaleTaps(count, 5, 1, c.zoom, c.scroll);
        for (int i = 0; i < count; ++i) {
            const int n = taps.First[i + 1] - taps.First[i];
            if (c.sources[i] < 0) {
                EXPECT_EQ(n, 0) << i;
                continue;
            }
            ASSERT_EQ(n, 1) << i;
            EXPECT_EQ(taps.Taps[taps.First[i]].Source, c.sources[i]) << i;
            EXPECT_EQ(taps.Taps[taps.First[i]].Weight, 1.0f);
        }
    }
}

// Stripes one pixel wide, black and white: point sampling a reduction shows
// stripes or one colour alone; averaging by area shows the grey they make.
TEST(DrawScaledBand, AReductionAveragesStripesToGreyAndGrowsCellsIntoSharpSquares)
{
    QImage stripes(60, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    WorkerPool pool(4);
    // An even number of stripes a screen pixel averages to the middle grey;
    // any other share to a grey between a third and two thirds, never to
    // black or white alone.
    for (const double zoom : {1.0 / 2, 1.0 / 4, 1.0 / 16, 1.0 / 3, 1.0 / 5, 0.37}) {
        SCOPED_TRACE(zoom);
        const bool even = zoom == 0.5 || zoom == 0.25 || zoom == 1.0 / 16;
        const int side = static_cast<int>(std::floor(60 * zoom));
        QImage screen(side, side, QImage::Format_RGB32);
        screen.fill(Qt::red);
        DrawScaledBand(stripes, 0, MakeScaleTaps(side, 60, 1, zoom, 0),
                       MakeScaleTaps(side, 60, 1, zoom, 0), screen, screen.rect(), &pool);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                ASSERT_NEAR(qRed(screen.pixel(x, y)), 128, even ? 1 : 128 / 3 + 1) << x << "," << y;
    }

    // Three cells of two pixels at three screen pixels a picture pixel.
    QImage cells(6, 2, QImage::Format_RGB32);
    const QRgb colours[3] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 2; ++y)
            cells.setPixel(x, y, colours[x / 2]);
    QImage screen(20, 6, QImage::Format_RGB32);
    DrawScaledBand(cells, 0, MakeScaleTaps(20, 6, 2, 3, 0), MakeScaleTaps(6, 2, 2, 3, 0), screen,
                   screen.rect());
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 6; ++y)
            ASSERT_EQ(screen.pixel(x, y), x < 18 ? colours[x / 6] : qRgb(255, 255, 255))
                << x << "," << y;
}

TEST(NextZoomStep, StepsThroughTheLadderFromAnyZoomWithinOneSixteenthAndSixteen)
{
    const struct {
        double from;
        int direction;
        double to;
    } cases[] = {
        {1, +1, 2},           {1, -1, 0.5},
        {2, +1, 3},           {0.5, -1, 1.0 / 3},
        {0.087, +1, 0.125},   {0.087, -1, 1.0 / 12},
        {0.7, +1, 1},         {0.7, -1, 0.5},
        {16, +1, 16},         {1.0 / 16, -1, 1.0 / 16},
        {0.01, -1, 1.0 / 16}, {0.01, +1, 1.0 / 16},
        {40, -1, 16},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NextZoomStep(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

} // namespace
} // namespace tv
