// The grid of a raster too large to hold, shown from tiles: every cell as
// the designed view shows the whole picture once zoomed in, the colours of
// the picture's cells, a kept set of tiles bounded by the budget, and a
// reduced reading that shows something at once and the rest as it comes.

#include <cmath>
#include <limits>

#include <QImage>

#include "main_window/grid_tiles.h"
#include "main_window/view_scaling.h"
#include "map/map_picture.h"
#include "model_grid_source.h"
#include "test_printers.h"

namespace tv::testing {
namespace {

// A raster-like model: `columns` x `rows` pixels, two bands, a few holes.
MapModel RasterModel(int columns, int rows)
{
    MapModel model;
    model.VarCount = 2;
    // Columns and rows count from 1 here, with an empty margin cell before the first and after the
    // last: the pixels fill 1 to `columns`, and MaxColumn is the far margin.
    model.MaxColumn = columns + 1;
    model.MaxRow = rows + 1;
    // Items count from 1 as well, so entry 0 of the index, the names and the ranges is filler.
    model.MapValueIndex = {0, 1, 2};
    model.MapNames = {"", "Depth", "Heat"};
    model.VarMinimum = {0, -3.0f, 0.0f};
    model.VarMaximum = {1, 40.0f, 1.0f};
    model.CellRows.assign(1, 0);
    model.CellColumns.assign(1, 0);
    model.Cells.assign(static_cast<std::size_t>(model.GridRows()) * model.GridColumns(),
                       kEmptyCell);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // A disc around pixel (40, 30) with a radius of a little under 8 stays at kEmptyCell.
            // The test of single values reads its centre.
            if ((x - 40) * (x - 40) + (y - 30) * (y - 30) < 60)
                continue; // a hole
            // A cell holds the position of its first value, so this must come before the pushes,
            // and both bands must be pushed straight after it: pixel (0, 0) gets 0, pixel (1, 0)
            // gets 2.
            model.Cells[static_cast<std::size_t>(y + 1) * model.GridColumns() + x + 1] =
                static_cast<std::uint32_t>(model.Values.size());
            model.Values.push_back(
                static_cast<float>(20 + 20 * std::sin(x / 7.0) * std::cos(y / 5.0)));
            // Band 2 is NaN where the sum divides by 11, as at (0, 0), and elsewhere one of 0,
            // 0.25, 0.5, 0.75 and 1. The no-data case relies on exact 0.5s being among them.
            model.Values.push_back((x * 7 + y * 3) % 11 == 0
                                       ? std::numeric_limits<float>::quiet_NaN()
                                       : float(x % 5) / 4.0f);
        }
    model.CellCount = static_cast<std::int32_t>(model.Values.size() / 2);
    return model;
}

ViewSettings ViewAt(int pixelScale, int item = 1)
{
    ViewSettings view;
    view.CurrentMap = item;
    view.PixelScale = pixelScale;
    view.ColorScaleIndex = 9;
    view.Inverted = false;
    return view;
}

TEST(CellColours, GiveEachValueThePictureColourOfItsCell)
{
    const MapModel model = RasterModel(60, 45);
    struct Case {
        const char* name;
        ViewSettings view;
    };
    std::vector<Case> cases;
    // These are numbers of colour scales; the pixel scale stays 1, so that picture pixel (col, r)
    // is cell (col, r).
    for (const int scale : {1, 9, 22}) {
        ViewSettings view = ViewAt(1);
        view.ColorScaleIndex = scale;
        cases.push_back({"scale", view});
    }
    {
        ViewSettings view = ViewAt(1);
        view.Inverted = true;
        view.CentralPercent = 10;
        cases.push_back({"inverted, 10%", view});
    }
    {
        ViewSettings view = ViewAt(1);
        // Band 1 runs from about 0 to 40, or 0 to 4000 after the multiplier, so cells fall below,
        // inside and above the range of 100 to 2500.
        view.FixedRange = true;
        view.RangeBottom = 100;
        view.RangeTop = 2500;
        view.Multiplier = 100;
        cases.push_back({"fixed range with a multiplier", view});
    }
    {
        ViewSettings view = ViewAt(1, 2);
        view.NoData.InForce = true;
        view.NoData.Value = 0.5f;
        view.NoData.Color = 0x0000FF;
        cases.push_back({"no-data value and colour, NaN cells", view});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture;
        ASSERT_TRUE(DrawMapPicture(model, c.view, picture));
        const int p = model.MapValueIndex[c.view.CurrentMap];
        const CellColours colours(c.view, model.VarMinimum[p], model.VarMaximum[p]);
        for (int r = 1; r < model.MaxRow; ++r)
            for (int col = 1; col < model.MaxColumn; ++col) {
                const float* cell = model.Cell(r, col);
                // An empty cell has no values to point at, and is coloured as NaN. The comparison
                // thus also requires that holes and NaN cells look as they do in the picture.
                const float value = cell ? cell[p - 1] : std::numeric_limits<float>::quiet_NaN();
                QRgb rgb = 0;
                colours.Paint(&value, 1, &rgb);
                ASSERT_EQ(rgb, picture.pixel(col, r)) << "cell " << col << ", " << r;
            }
    }
}

class Tiles : public ::testing::Test {
protected:
    void Make(int columns, int rows, std::uint64_t budget = 0)
    {
        model = RasterModel(columns, rows);
        auto owned = std::make_shared<ModelGridSource>(model);
        // Kept beside the shared pointer so that tests can count reads and ask for values
        // directly.
        source = owned.get();
        tiles = std::make_unique<GridTiles>(owned, budget);
    }
    // What the tiles paint once every tile asked for has come.
    QImage Painted(QSize size, double zoom, QPointF scroll, int scale, int reduction = 1)
    {
        QImage target(size, QImage::Format_RGB32);
        // The first pass is what asks for the missing tiles, FinishReading waits for them, and the
        // second pass paints from what has been kept. Without the first there would be nothing to
        // wait for.
        tiles->Paint(target, target.rect(), zoom, scroll, scale, reduction);
        tiles->FinishReading();
        tiles->Paint(target, target.rect(), zoom, scroll, scale, reduction);
        return target;
    }

    MapModel model;
    ModelGridSource* source = nullptr;
    std::unique_ptr<GridTiles> tiles;
};

TEST_F(Tiles, ZoomedInShowEveryCellAsTheViewShowsTheWholePicture)
{
    // Wider than a tile, so the view crosses tile edges.
    Make(600, 300);
    struct Case {
        int scale;
        double zoom;
        QPoint scroll;
    };
    // Scrolls are in zoomed pixels: 9000 at 2 pixels a cell and zoom 16 is 9000 / 32, which falls
    // in column 281, beyond the first tile.
    const Case cases[] = {{1, 1, {0, 0}},     {1, 1, {250, 120}},  {1, 2, {517, 3}},
                          {3, 1, {700, 400}}, {3, 3, {2000, 900}}, {2, 16, {9000, 4000}},
                          {1, 1, {400, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", zoom " << c.zoom
                                          << ", scroll " << c.scroll.x() << "," << c.scroll.y());
        ViewSettings view = ViewAt(c.scale);
        tiles->SetColouring(1, view, model.VarMinimum[1], model.VarMaximum[1]);
        QImage whole;
        ASSERT_TRUE(DrawMapPicture(model, view, whole));
        // Counts the grid's rows with both margins and leaves out the strip drawn below them in
        // the whole picture, which the tiles do not paint.
        const int gridRows = (model.MaxRow + 1) * c.scale;
        const QSize size(300, 200);
        QImage expected(size, QImage::Format_RGB32);
        DrawScaledBand(whole, 0,
                       MakeScaleTaps(size.width(), whole.width(), c.scale, c.zoom, c.scroll.x()),
                       MakeScaleTaps(size.height(), gridRows, c.scale, c.zoom, c.scroll.y()),
                       expected, expected.rect());
        const QImage shown = Painted(size, c.zoom, QPointF(c.scroll), c.scale);
        EXPECT_EQ(tiles->ShownLevel(), 1);
        EXPECT_FALSE(tiles->Incomplete());
        EXPECT_PRED_FORMAT2(SamePicture, shown, expected);
    }
}

TEST_F(Tiles, ARecolouringReadsNothingAgain)
{
    Make(300, 200);
    ViewSettings view = ViewAt(1);
    tiles->SetColouring(1, view, model.VarMinimum[1], model.VarMaximum[1]);
    const QImage before = Painted(QSize(200, 150), 1, QPointF(10, 10), 1);
    const int reads = source->reads;
    view.ColorScaleIndex = 3;
    tiles->SetColouring(1, view, model.VarMinimum[1], model.VarMaximum[1]);
    QImage after(before.size(), QImage::Format_RGB32);
    // Painted once, with no wait for readings, so the new colours have to come from values already
    // kept. With a scroll of 10 and no zoom, target pixel 5 is picture pixel 15.
    tiles->Paint(after, after.rect(), 1, QPointF(10, 10), 1, 1);
    EXPECT_EQ(source->reads, reads);
    EXPECT_FALSE(tiles->Incomplete());
    QImage whole;
    ASSERT_TRUE(DrawMapPicture(model, view, whole));
    EXPECT_EQ(after.pixel(5, 5), whole.pixel(15, 15));
    // Guards against a pass in which the new colour scale never took effect.
    EXPECT_NE(after, before);
}

TEST_F(Tiles, AReducedReadingShowsTheCoarsestAtOnceAndItsOwnLevelOnceRead)
{
    // The coarsest level is 4 cells a pixel.
    Make(1200, 1100);
    const ViewSettings view = ViewAt(1);
    tiles->SetColouring(1, view, model.VarMinimum[1], model.VarMaximum[1]);
    QImage target(QSize(400, 300), QImage::Format_RGB32);
    // At zoom 0.2 a device pixel spans five cells, so this leaves the coarsest tiles, and no finer
    // ones, for the next paint to fall back on.
    tiles->Paint(target, target.rect(), 0.2, QPointF(0, 0), 1, 1);
    tiles->FinishReading();
    // Zoomed in to 0.45: two cells a device pixel at most, a level of 2,
    // shown from the coarsest kept until its own tiles come.
    tiles->Paint(target, target.rect(), 0.45, QPointF(0, 0), 1, 1);
    // The level reported is the one wanted for this zoom, even while coarser tiles stand in for
    // it; Incomplete tells the two situations apart.
    EXPECT_EQ(tiles->ShownLevel(), 2);
    EXPECT_TRUE(tiles->Incomplete());
    EXPECT_NE(target.pixel(200, 150), 0xFFD4D4D4u);
    const QImage shown = Painted(target.size(), 0.45, QPointF(0, 0), 1);
    EXPECT_FALSE(tiles->Incomplete());
    // Each device pixel shows the cell under its middle, read at level 4:
    // the source's own reduced window of that tile.
    const CellColours colours(view, model.VarMinimum[1], model.VarMaximum[1]);
    for (const QPoint at :
         {QPoint(0, 0), QPoint(1, 1), QPoint(57, 33), QPoint(399, 299), QPoint(215, 170)}) {
        SCOPED_TRACE(::testing::Message() << at.x() << "," << at.y());
        // Takes the middle of the device pixel back to a grid column and drops the margin. For 215
        // that is 215.5 / 0.45 = 478.9, so column 478 and raster pixel 477, whose block of two
        // starts at 476.
        const int x = static_cast<int>(std::floor((at.x() + 0.5) / 0.45)) - 1;
        const int y = static_cast<int>(std::floor((at.y() + 0.5) / 0.45)) - 1;
        QRgb expected = 0xFFFFFFFFu;
        if (x >= 0 && y >= 0) {
            // The 2 x 2 block the level's pixel stands for, read as GDAL would.
            float value = 0;
            ASSERT_TRUE(source->ReadWindow(1, x / 2 * 2, y / 2 * 2, 2, 2, 1, 1, &value, nullptr));
            colours.Paint(&value, 1, &expected);
        }
        EXPECT_EQ(shown.pixel(at), expected);
    }
}

TEST_F(Tiles, KeepNoMoreThanTheirBudgetWherePanned)
{
    Make(3000, 2500, 0);
    // The 0 passed to Make is not a budget of nothing: the check after the loop needs kept bytes
    // above half of what is reported here.
    const std::uint64_t budget = tiles->BudgetBytes();
    tiles->SetColouring(1, ViewAt(1), model.VarMinimum[1], model.VarMaximum[1]);
    for (int step = 0; step < 12; ++step) {
        Painted(QSize(600, 500), 1, QPointF(step * 230, step * 190), 1);
        EXPECT_LE(tiles->KeptBytes(), budget) << step;
    }
    // Rules out meeting the budget by keeping next to nothing.
    EXPECT_GT(tiles->KeptBytes(), budget / 2);
}

TEST_F(Tiles, ReadTheValueUnderTheMouseFromTheFileOrAKeptTile)
{
    Make(700, 400);
    // Raster pixels count from 0 here, unlike the model's cells: two opposite corners, the centre
    // of the hole, and an ordinary pixel near the top.
    for (const QPoint at : {QPoint(0, 0), QPoint(699, 399), QPoint(40, 30), QPoint(300, 1)}) {
        const std::optional<float> value = tiles->ValueAt(1, at.x(), at.y());
        ASSERT_TRUE(value);
        const float expected = source->Value(1, at.x(), at.y());
        // NaN is unequal even to itself. A hole still gives a value, namely NaN, while a place
        // outside the raster, as below, gives no value at all.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(*value));
        else
            EXPECT_EQ(*value, expected);
    }
    EXPECT_FALSE(tiles->ValueAt(1, 700, 0));
    EXPECT_FALSE(tiles->ValueAt(1, -1, 0));
}

} // namespace
} // namespace tv::testing
