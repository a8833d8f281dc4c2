// Pictures at 1/k pixel a cell: the picture of a grid k times smaller a
// side, each of its cells the average by area of the colours the k x k cells
// take at 1 pixel a cell, its bar, ticks and labels those of that grid.
// The expected picture is built apart from the drawing: the averages from
// the 1-pixel picture's own pixels, the rest from the picture of an empty
// grid of the reduced size.

#include "map/map_picture.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "map/map_picture_fixture.h"
#include "map/picture_probe.h"
#include "map/picture_size.h"
#include "platform/bitmap_canvas.h"
#include "platform/picture_font.h"
#include "test_printers.h"

namespace tv {
namespace {

using namespace picture_tests;

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// The picture at 1/k as it should be, from the picture at 1 pixel a cell.
QImage ExpectedReduced(const MapModel& model, const ViewSettings& view, int k)
{
    const int columns = model.MaxColumn - 1;
    const int rows = model.MaxRow - 1;
    ViewSettings whole = view;
    whole.PixelScale = 1;
    whole.PixelReduction = 1;
    const QImage full = Draw(model, whole);

    const MapModel empty = GridModel(CeilDiv(columns, k), CeilDiv(rows, k), model.VarMinimum[1],
                                     model.VarMaximum[1], [](int, int) { return std::nullopt; });
    QImage expected = Draw(empty, whole);
    for (int R = 1; R <= CeilDiv(rows, k); ++R) {
        for (int C = 1; C <= CeilDiv(columns, k); ++C) {
            long sum[3] = {0, 0, 0};
            long n = 0;
            for (int r = (R - 1) * k + 1; r <= std::min(R * k, rows); ++r) {
                for (int c = (C - 1) * k + 1; c <= std::min(C * k, columns); ++c) {
                    const QRgb p = full.pixel(c, r);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            }
            // Rounded to the nearest, halves up.
            const auto mean = [&](long v) { return int((2 * v + n) / (2 * n)); };
            expected.setPixel(C, R, qRgb(mean(sum[0]), mean(sum[1]), mean(sum[2])));
        }
    }
    return expected;
}

struct ReducedCase {
    const char* name;
    int columns;
    int rows;
    int k;
    bool holes;       // every seventh cell has no cell line
    bool noDataValue; // cells of value 13 are no data, in a colour of their own
    bool inverted;
    bool fixedRange;
    int percent;
    int scale;
};

const ReducedCase kCases[] = {
    {"even blocks", 16, 8, 2, false, false, false, false, 90, 9},
    {"blocks cut at the right and bottom", 23, 17, 4, true, false, true, false, 90, 8},
    {"one cell, the largest reduction", 1, 1, 64, false, false, false, false, 100, 1},
    {"a grid narrower than one block", 5, 70, 64, true, true, false, true, 50, 21},
    {"holes and no-data cells in their colour", 31, 29, 8, true, true, true, true, 10, 25},
    {"a wide grid whose bar is long", 1000, 40, 16, false, false, false, false, 22, 7},
};

MapModel CaseModel(const ReducedCase& c)
{
    return GridModel(c.columns, c.rows, -3.0f, 40.0f,
                     [&](int column, int row) -> std::optional<float> {
                         const int i = row * 1009 + column * 31;
                         if (c.holes && i % 7 == 0)
                             return std::nullopt;
                         if (c.noDataValue && i % 5 == 0)
                             return 13.0f;
                         return float(i % 53) - 5.5f;
                     });
}

ViewSettings CaseView(const ReducedCase& c)
{
    ViewSettings view = View(1, c.percent, c.inverted, c.scale);
    view.PixelReduction = c.k;
    view.FixedRange = c.fixedRange;
    view.RangeBottom = 2.0f;
    view.RangeTop = 30.0f;
    view.Multiplier = 0.5f;
    view.UnitText = QStringLiteral(" m");
    if (c.noDataValue) {
        view.NoData.InForce = true;
        view.NoData.Value = 13.0f;
        view.NoData.Color = 0x804020; // red 0x20, green 0x40, blue 0x80
    }
    return view;
}

TEST(ReducedPicture, IsTheAveragedPictureOfTheReducedGrid)
{
    for (const ReducedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const MapModel model = CaseModel(c);
        const ViewSettings view = CaseView(c);
        const QImage picture = Draw(model, view);
        const QImage expected = ExpectedReduced(model, view, c.k);
        EXPECT_EQ(picture.width(), CeilDiv(c.columns, c.k) + 2);
        EXPECT_EQ(picture.height(), PictureTextHeight() + CeilDiv(c.rows, c.k) + 9);
        EXPECT_PRED_FORMAT2(SamePicture, picture, expected);

        const PictureLayout layout = ComputePictureLayout(model, view);
        EXPECT_EQ(layout.Width, picture.width());
        EXPECT_EQ(layout.GridHeight, CeilDiv(c.rows, c.k) + 2);
    }
}

TEST(ReducedPicture, SameWhicheverWayTheBandsAreCutOrTheColoursFound)
{
    const ReducedCase& c = kCases[4];
    const MapModel model = CaseModel(c);
    const ViewSettings view = CaseView(c);
    QImage alone;
    ASSERT_TRUE(DrawMapPicture(model, view, alone, nullptr, DrawOptions{1, 0}));
    for (const int bandRows : {1, 2, 3}) {
        QImage banded;
        ASSERT_TRUE(DrawMapPicture(model, view, banded, nullptr, DrawOptions{4, bandRows}));
        EXPECT_PRED_FORMAT2(SamePicture, banded, alone) << bandRows << " rows a band";
    }
    // Nor whether the cells' colours are found by the scale's steps.
    QImage bySteps;
    ASSERT_TRUE(DrawMapPicture(model, view, bySteps, nullptr, DrawOptions{2, 0, 1}));
    EXPECT_PRED_FORMAT2(SamePicture, bySteps, alone);
}

TEST(ReducedPicture, APixelReadsTheFirstCellOfItsBlock)
{
    const ReducedCase& c = kCases[1];
    const MapModel model = CaseModel(c);
    const ViewSettings view = CaseView(c);
    struct Probe {
        int x, y;
        PictureProbe::Place where;
        int column, row;
    };
    const Probe probes[] = {
        {1, 1, PictureProbe::Place::Cell, 1, 1},    {2, 3, PictureProbe::Place::Cell, 5, 9},
        {6, 5, PictureProbe::Place::Cell, 21, 17},  // the cut blocks' corner
        {0, 1, PictureProbe::Place::Nothing, 0, 0}, // margin
        {7, 1, PictureProbe::Place::Nothing, 0, 0}, {1, 6, PictureProbe::Place::Nothing, 0, 0},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        const PictureProbe probe = ProbePicture(model, view, p.x, p.y);
        ASSERT_EQ(probe.Where, p.where);
        if (p.where != PictureProbe::Place::Cell)
            continue;
        EXPECT_EQ(probe.Column, p.column);
        EXPECT_EQ(probe.Row, p.row);
        const float* cell = model.Cell(p.row, p.column);
        EXPECT_EQ(probe.HasData, cell != nullptr);
        if (cell) {
            EXPECT_EQ(probe.Value, cell[0]);
        }
    }
    // The bar reads as the bar of the reduced grid's picture.
    const MapModel empty = GridModel(6, 5, model.VarMinimum[1], model.VarMaximum[1],
                                     [](int, int) { return std::nullopt; });
    ViewSettings whole = view;
    whole.PixelReduction = 1;
    const int barRow = PictureGridOf(model, view).MaxRow + 2;
    for (int x = 0; x < 8; ++x) {
        const PictureProbe reduced = ProbePicture(model, view, x, barRow);
        const PictureProbe designed = ProbePicture(empty, whole, x, barRow);
        EXPECT_EQ(reduced.Where, designed.Where) << x;
        EXPECT_EQ(reduced.BarValue, designed.BarValue) << x;
    }
}

TEST(ReducedPicture, OnlyHalvingsDownTo64AtOnePixelAreDrawn)
{
    const MapModel model = CaseModel(kCases[0]);
    struct Bad {
        int scale, reduction;
    };
    for (const Bad bad : {Bad{1, 3}, Bad{1, 128}, Bad{1, 0}, Bad{1, -2}, Bad{2, 2}}) {
        ViewSettings view = View(bad.scale);
        view.PixelReduction = bad.reduction;
        QImage picture(5, 5, QImage::Format_RGB32);
        QString error;
        EXPECT_FALSE(DrawMapPicture(model, view, picture, &error)) << bad.reduction;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(picture.width(), 5);
        EXPECT_EQ(ProbePicture(model, view, 1, 1).Where, PictureProbe::Place::Nothing);
    }
    for (int k = 2; k <= 64; k *= 2)
        EXPECT_EQ(PixelScaleText(1, k), QStringLiteral("1/%1").arg(k));
    EXPECT_EQ(PixelScaleText(7, 1), QStringLiteral("7"));
}

} // namespace
} // namespace tv
