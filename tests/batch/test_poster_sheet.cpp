// The poster sheet on plain images: tile size from the first tile, days down,
// a day's files from right to left, the cut band, the size checks.

#include <gtest/gtest.h>

#include "batch/poster_sheet.h"
#include "test_printers.h"

namespace tv {
namespace {

// A picture of one colour whose grid is the top `gridHeight` rows; the rows
// below it are grey, as a colour bar and labels would be.
QImage Tile(int width, int height, int gridHeight, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    for (int y = 0; y < gridHeight; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour);
    return image;
}

PictureLayout LayoutOf(const QImage& image, int gridHeight)
{
    PictureLayout layout;
    layout.Width = image.width();
    layout.Height = image.height();
    layout.GridHeight = gridHeight;
    return layout;
}

TEST(PosterSheet, TilesDaysDownAndFilesRightToLeft)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole tiles");
        const int width = 5, height = 9, grid = 4;
        const int tileHeight = cut ? grid : height;
        PosterSheet sheet(2, 3, cut);
        const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                    {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)}};
        for (int day = 1; day <= 2; ++day) {
            for (int k = 1; k <= 3; ++k) {
                const QImage tile = Tile(width, height, grid, colours[day - 1][k - 1]);
                if (day == 1 && k == 1) {
                    ASSERT_EQ(sheet.Start(tile, LayoutOf(tile, grid)), std::nullopt);
                }
                ASSERT_EQ(sheet.Place(tile, day, k, "f.txt"), std::nullopt);
            }
        }
        ASSERT_EQ(sheet.Image().size(), QSize(3 * width, 2 * tileHeight));
        EXPECT_EQ(sheet.TileSize(), QSize(width, tileHeight));
        for (int day = 1; day <= 2; ++day) {
            for (int k = 1; k <= 3; ++k) {
                SCOPED_TRACE(testing::Message() << "day " << day << ", file " << k);
                const int left = (3 - k) * width;
                const int top = (day - 1) * tileHeight;
                EXPECT_EQ(Rgb(sheet.Image().pixel(left, top)), Rgb(colours[day - 1][k - 1]));
                EXPECT_EQ(Rgb(sheet.Image().pixel(left + width - 1, top + grid - 1)),
                          Rgb(colours[day - 1][k - 1]));
                // Without the cut the bar's band follows the grid; with it, the next day does.
                const QRgb below = cut ? (day == 1 ? colours[1][k - 1] : 0) : qRgb(128, 128, 128);
                if (top + grid < sheet.Image().height()) {
                    EXPECT_EQ(Rgb(sheet.Image().pixel(left, top + grid)), Rgb(below));
                }
            }
        }
    }
}

TEST(PosterSheet, ATileOfAnotherSizeIsRefusedByName)
{
    PosterSheet sheet(1, 2, true);
    const QImage first = Tile(6, 10, 4, qRgb(1, 2, 3));
    ASSERT_EQ(sheet.Start(first, LayoutOf(first, 4)), std::nullopt);
    ASSERT_EQ(sheet.Place(first, 1, 1, "a.txt"), std::nullopt);
    EXPECT_EQ(sheet.Place(Tile(7, 10, 4, 0), 1, 2, "b.txt"),
              QString("b.txt: its picture is 7 x 10 pixels, unlike the first tile's 6 x 10; "
                      "all files of a poster must have grids of one size."));
    EXPECT_EQ(sheet.Place(Tile(6, 11, 5, 0), 1, 2, "c.txt").has_value(), true);
}

TEST(PosterSheet, ASheetTooLargeToMakeIsRefusedWithItsSize)
{
    PosterSheet sheet(50000, 2, false);
    const QImage tile = Tile(40000, 3, 1, 0);
    EXPECT_EQ(sheet.Start(tile, LayoutOf(tile, 1)),
              QString("The poster of 80000 x 150000 pixels is too large to allocate."));
    EXPECT_TRUE(sheet.Image().isNull());
}

} // namespace
} // namespace tv
