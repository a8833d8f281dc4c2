#include "batch/poster_sheet.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "map/map_picture.h"
#include "map/picture_size.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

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
        {"the issue's poster", 11, 2, false, 1000002, 24, 3, std::nullopt},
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

// Days run down from the top, a day's files from right to left; a tile of
// another size is refused with the file's name.
TEST(PosterSheet, TilesGoDaysDownAndFilesRightToLeft)
{
    const MapModel model = FlatModel(2, 2, 0.0f);
    ViewSettings view;
    view.PixelScale = 1;
    view.Inverted = false;
    PosterSheet sheet(2, 2, true);
    const float values[2][2] = {{0.0f, 100.0f}, {25.0f, 75.0f}};
    QImage first;
    for (int day = 1; day <= 2; ++day) {
        for (int number = 1; number <= 2; ++number) {
            const MapModel tileModel = FlatModel(2, 2, values[day - 1][number - 1]);
            QImage picture;
            ASSERT_TRUE(DrawMapPicture(tileModel, view, picture));
            if (first.isNull()) {
                first = picture;
                ASSERT_EQ(sheet.Start(picture, ComputePictureLayout(tileModel, view)), std::nullopt);
            }
            ASSERT_EQ(sheet.Place(picture, day, number, "f.txt"), std::nullopt);
        }
    }
    const QSize tile = sheet.TileSize();
    ASSERT_EQ(tile, QSize(4, 4));
    for (int day = 1; day <= 2; ++day) {
        for (int number = 1; number <= 2; ++number) {
            SCOPED_TRACE(testing::Message() << "day " << day << ", file " << number);
            QImage picture;
            ASSERT_TRUE(DrawMapPicture(FlatModel(2, 2, values[day - 1][number - 1]), view, picture));
            const QPoint corner(tile.width() * (2 - number), tile.height() * (day - 1));
            EXPECT_EQ(Rgb(sheet.Image().pixel(corner + QPoint(1, 1))), Rgb(picture.pixel(1, 1)));
        }
    }
    QImage other;
    ASSERT_TRUE(DrawMapPicture(FlatModel(3, 2, 1.0f), view, other));
    const std::optional<QString> note = sheet.Place(other, 1, 1, "g.txt");
    ASSERT_TRUE(note.has_value());
    EXPECT_TRUE(note->startsWith("g.txt: its picture is 5 x ")) << note->toStdString();
}

} // namespace
} // namespace tv
