// An overlay drawn over a picture: every pixel it sets is one an independent
// rasterisation of the same lines sets, inside the data cells only, and the
// picture drawn in bands is the whole picture's.

#include <set>
#include <utility>

#include <QImage>
#include <gtest/gtest.h>

#include "map/map_picture.h"
#include "map/overlay_drawing.h"
#include "map_picture_fixture.h"
#include "platform/bitmap_canvas.h"

namespace tv {
namespace {

using picture_tests::GridModel;

constexpr std::uint32_t kRed = 0x0000FFu; // a ColorValue: red in the low byte
const QRgb kRedRgb = qRgb(255, 0, 0);

MapModel Grid(int columns, int rows)
{
    return GridModel(columns, rows, 0.0f, 1.0f, [](int, int) { return 0.5f; });
}

ViewSettings At(int scale, int reduction = 1)
{
    ViewSettings view;
    view.PixelScale = reduction > 1 ? 1 : scale;
    view.PixelReduction = reduction;
    view.FixedRange = true;
    return view;
}

QImage Drawn(const MapModel& model, const ViewSettings& view)
{
    QImage picture;
    EXPECT_TRUE(DrawMapPicture(model, view, picture));
    return picture;
}

using Pixels = std::set<std::pair<int, int>>;

// The pixels that differ between two pictures, and that every one of them is red.
Pixels Changed(const QImage& before, const QImage& after)
{
    Pixels changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                EXPECT_EQ(after.pixel(x, y), kRedRgb) << x << "," << y;
                changed.insert({x, y});
            }
    return changed;
}

TEST(OverlayDrawing, AxisLinesThroughCellCentresTakeTheCentrePixelsOfThoseCells)
{
    // A square through the centres of cells (2, 2) and (6, 4) and a line
    // along row 5 from column 1 to 7, at 1 and 3 pixels a cell.
    const MapModel model = Grid(8, 6);
    OverlayGeometry geometry;
    geometry.paths.push_back({{{2, 2}, {6, 2}, {6, 4}, {2, 4}}, true});
    geometry.paths.push_back({{{1, 5}, {7, 5}}, false});
    for (int s : {1, 3}) {
        SCOPED_TRACE("PIXEL=" + std::to_string(s));
        const QImage plain = Drawn(model, At(s));
        QImage picture = plain;
        DrawOverlay(geometry, kRed, model, At(s), picture);
        // Cell c's centre pixel is c s + s / 2.
        const auto centre = [s](int c) { return c * s + s / 2; };
        Pixels expected;
        for (int x = centre(2); x <= centre(6); ++x) {
            expected.insert({x, centre(2)});
            expected.insert({x, centre(4)});
        }
        for (int y = centre(2); y <= centre(4); ++y) {
            expected.insert({centre(2), y});
            expected.insert({centre(6), y});
        }
        for (int x = centre(1); x <= centre(7); ++x)
            expected.insert({x, centre(5)});
        EXPECT_EQ(Changed(plain, picture), expected);
    }
}

TEST(OverlayDrawing, ClippedToTheDataCellsWhateverLiesOutside)
{
    // Lines running far beyond the grid, through the margin, into the bar,
    // and a point outside: only data cells' pixels change.
    const MapModel model = Grid(6, 4);
    OverlayGeometry geometry;
    geometry.paths.push_back({{{-1e9, 2}, {1e9, 2}}, false});
    geometry.paths.push_back({{{3, -50}, {3, 80}}, false});
    geometry.paths.push_back({{{0, 0}, {7, 5}}, false});
    geometry.points = {{0, 0}, {1, 1}, {30, 30}};
    for (int s : {1, 2, 5}) {
        SCOPED_TRACE("PIXEL=" + std::to_string(s));
        const QImage plain = Drawn(model, At(s));
        QImage picture = plain;
        DrawOverlay(geometry, kRed, model, At(s), picture);
        const Pixels changed = Changed(plain, picture);
        ASSERT_FALSE(changed.empty());
        for (const auto& [x, y] : changed) {
            EXPECT_GE(x, s);
            EXPECT_LT(x, 7 * s);
            EXPECT_GE(y, s);
            EXPECT_LT(y, 5 * s);
        }
        // The horizontal line crosses all data cells of row 2.
        for (int x = s; x < 7 * s; ++x)
            EXPECT_TRUE(changed.count({x, 2 * s + s / 2})) << x;
    }
}

TEST(OverlayDrawing, APointIsACrossFivePixelsAcross)
{
    const MapModel model = Grid(9, 9);
    OverlayGeometry geometry;
    geometry.points = {{5, 5}};
    for (int s : {1, 3}) {
        const QImage plain = Drawn(model, At(s));
        QImage picture = plain;
        DrawOverlay(geometry, kRed, model, At(s), picture);
        const int c = 5 * s + s / 2;
        Pixels expected;
        for (int d = -2; d <= 2; ++d) {
            expected.insert({c + d, c});
            expected.insert({c, c + d});
        }
        EXPECT_EQ(Changed(plain, picture), expected) << "PIXEL=" << s;
    }
}

TEST(OverlayDrawing, AReducedPictureTakesTheBlockOfEachCell)
{
    // At 1/2 pixel a cell, block b holds cells 2b - 1 and 2b: a line along
    // row 3 (block 2) from column 1 to column 8 (blocks 1 to 4).
    const MapModel model = Grid(8, 8);
    OverlayGeometry geometry;
    geometry.paths.push_back({{{1, 3}, {8, 3}}, false});
    const QImage plain = Drawn(model, At(1, 2));
    QImage picture = plain;
    DrawOverlay(geometry, kRed, model, At(1, 2), picture);
    // Columns 1 and 8 lie at 1.25 and 4.75 in picture pixels: blocks 1 and 4.
    EXPECT_EQ(Changed(plain, picture), (Pixels{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
}

TEST(OverlayDrawing, BandsOfRowsMakeTheWholePicture)
{
    const MapModel model = Grid(40, 30);
    OverlayGeometry geometry;
    geometry.paths.push_back({{{1, 1}, {40, 30}, {3, 29}, {38, 2}}, true});
    geometry.paths.push_back({{{10.2, 0.4}, {11.7, 35.9}}, false});
    geometry.points = {{20, 15}, {1, 30}};
    for (int s : {1, 2}) {
        const ViewSettings view = At(s);
        QImage whole = Drawn(model, view);
        DrawOverlay(geometry, kRed, model, view, whole);
        for (int rows : {1, 7, 16}) {
            SCOPED_TRACE("PIXEL=" + std::to_string(s) + ", bands of " + std::to_string(rows));
            QImage band = NewBitmap(whole.width(), rows);
            for (int top = 0; top < whole.height(); top += rows) {
                ASSERT_TRUE(DrawMapPictureBand(model, view, band, top, nullptr));
                DrawOverlay(geometry, kRed, model, view, band, top);
                for (int y = 0; y < rows && top + y < whole.height(); ++y)
                    ASSERT_EQ(0, std::memcmp(band.constScanLine(y), whole.constScanLine(top + y),
                                             std::size_t(whole.width()) * 4))
                        << "row " << top + y;
            }
        }
    }
}

} // namespace
} // namespace tv
