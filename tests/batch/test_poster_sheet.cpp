// The poster sheet on plain images: tile size from the first tile, days down,
// a day's files from right to left, the cut band, the size checks.

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "batch/poster_sheet.h"
#include "map/map_picture.h"
#include "platform/picture_font.h"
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

// Sent to a sink, the sheet is handed over a day's row at a time, once the
// row's last tile is placed, and each row is the whole sheet's at that place.
TEST(PosterSheet, BandsForASinkAreTheRowsOfTheWholeSheet)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole tiles");
        const int width = 5, height = 9, grid = 4, days = 3, files = 2;
        PosterSheet whole(days, files, cut);
        PosterSheet banded(days, files, cut);
        std::vector<std::pair<int, QImage>> bands;
        std::vector<int> placedWhenSent;
        int placed = 0;
        banded.SendBandsTo([&](const QImage& band, int top) {
            bands.emplace_back(top, band.copy());
            placedWhenSent.push_back(placed);
        });
        for (int day = 1; day <= days; ++day) {
            for (int k = 1; k <= files; ++k) {
                const QImage tile = Tile(width, height, grid, qRgb(day * 60, k * 100, 7));
                for (PosterSheet* sheet : {&whole, &banded}) {
                    if (day == 1 && k == 1) {
                        ASSERT_EQ(sheet->Start(tile, LayoutOf(tile, grid)), std::nullopt);
                    }
                    ASSERT_EQ(sheet->Place(tile, day, k, "f.txt"), std::nullopt);
                }
                ++placed;
            }
        }
        EXPECT_EQ(banded.Image().size(), QSize(files * width, whole.TileSize().height()));
        ASSERT_EQ(bands.size(), std::size_t(days));
        const int tileHeight = whole.TileSize().height();
        for (int day = 1; day <= days; ++day) {
            SCOPED_TRACE(day);
            EXPECT_EQ(placedWhenSent[std::size_t(day - 1)], day * files - 1);   // sent within the last Place
            EXPECT_EQ(bands[std::size_t(day - 1)].first, (day - 1) * tileHeight);
            EXPECT_TRUE(bands[std::size_t(day - 1)].second
                        == whole.Image().copy(0, (day - 1) * tileHeight, files * width, tileHeight));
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

// A grid of columns x rows data cells, every one holding `value`.
MapModel FlatModel(int columns, int rows, float value)
{
    MapModel model;
    model.VarCount = 1;
    model.MaxColumn = columns + 1;
    model.MaxRow = rows + 1;
    model.MapValueIndex = {0, 1};
    model.MapNames = {"", "A"};
    model.VarMinimum = {0.0f, 0.0f};
    model.VarMaximum = {0.0f, 100.0f};
    model.CellRows = {0};
    model.CellColumns = {0};
    model.Cells.assign(std::size_t(model.GridRows()) * model.GridColumns(), kEmptyCell);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            model.Cells[std::size_t(r) * model.GridColumns() + c] = std::uint32_t(model.Values.size());
            model.Values.push_back(value);
            model.CellRows.push_back(r);
            model.CellColumns.push_back(c);
            ++model.CellCount;
        }
    }
    return model;
}

QString LimitNote(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("The poster of %1 x %2 pixels is too large to allocate; a picture may hold "
                          "at most 2147483647 bytes, 4 a pixel, and 16777216 pixels a side.")
        .arg(width)
        .arg(height);
}

// The size is judged from one picture's size alone, as the sheet would be:
// the tile width by the files, the tile height (the grid alone when cut) by
// the days.
TEST(PosterSheet, CheckSizeGivesTheSheetsPixelsAndTheLimit)
{
    constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max() / 2;
    const struct {
        const char* name;
        int rows, columns;
        bool cut;
        std::int64_t width, height, grid;   // of one picture
        std::optional<QString> note;
    } cases[] = {
        {"small", 11, 2, false, 1000, 500, 480, std::nullopt},
        {"just the bytes", 1, 1, false, 16384, 32767, 32000, std::nullopt},
        {"one byte row past", 1, 1, false, 16384, 32768, 32000, LimitNote(16384, 32768)},
        {"cut brings it in", 1, 1, true, 16384, 32768, 32000, std::nullopt},
        {"11 days of 2 files a million pixels wide", 11, 2, false, 1000002, 24, 3, std::nullopt},
        {"a day more", 12, 2, false, 1000002, 24, 3, LimitNote(2000004, 288)},
        {"a day more, cut", 12, 2, true, 1000002, 24, 3, std::nullopt},
        {"too wide a side", 1, 2, false, 8388609, 1, 1, LimitNote(16777218, 1)},
        {"beyond every product", 3, 3, false, kBig, kBig, kBig,
         LimitNote(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PosterSheet sheet(c.rows, c.columns, c.cut);
        EXPECT_EQ(sheet.CheckSize(c.width, c.height, c.grid), c.note);
    }
}

// What CheckSize judges from the model and view before any drawing is the
// size Start makes of the first drawn picture.
TEST(PosterSheet, CheckSizeBeforeDrawingAgreesWithTheSheetMade)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        const MapModel model = FlatModel(7, 5, 50.0f);
        ViewSettings view;
        view.PixelScale = 3;
        QImage picture;
        ASSERT_TRUE(DrawMapPicture(model, view, picture));
        PosterSheet sheet(4, 3, cut);
        EXPECT_EQ(sheet.CheckSize(model, view), std::nullopt);
        ASSERT_EQ(sheet.Start(picture, ComputePictureLayout(model, view)), std::nullopt);
        const int tileHeight = cut ? (model.MaxRow + 1) * 3 : PictureTextHeight() + (model.MaxRow + 8) * 3;
        EXPECT_EQ(sheet.TileSize(), QSize((model.MaxColumn + 1) * 3, tileHeight));
        EXPECT_EQ(sheet.Image().size(), QSize(3 * sheet.TileSize().width(), 4 * tileHeight));
    }
    // A grid whose single picture is already too large gives the poster's note.
    const MapModel wide = FlatModel(3, 1, 1.0f);
    MapModel huge = wide;
    huge.MaxColumn = 2000000;   // only the size is looked at
    ViewSettings view;
    view.PixelScale = 9;
    const PosterSheet sheet(2, 2, false);
    const std::optional<QString> note = sheet.CheckSize(huge, view);
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->startsWith("The poster of 36000018 x ")) << note->toStdString();
}

} // namespace
} // namespace tv
