#pragma once
// What the picture tests share: colours to compare, small models (a grid
// from a function, the example file), a view, drawing, and one cell's check.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"

namespace tv::picture_tests {

inline const Rgb kWhite(qRgb(255, 255, 255), "white");
inline const Rgb kBlack(qRgb(0, 0, 0), "black");

// A model of `columns` x `rows` data cells with one value per cell, or none
// where `value` gives nothing.
inline MapModel GridModel(int columns, int rows, float minimum, float maximum,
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
inline MapModel ExampleModel()
{
    const MapReadResult read = ReadMapData(TV_TEST_DATA "/map_example.txt");
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    return read.model;
}

inline ViewSettings View(int pixelScale = 4, int percent = 90, bool inverted = false, int scale = 9)
{
    ViewSettings view;
    view.CurrentMap = 1;
    view.CentralPercent = percent;
    view.PixelScale = pixelScale;
    view.Inverted = inverted;
    view.ColorScaleIndex = scale;
    return view;
}

inline QImage Draw(const MapModel& model, const ViewSettings& view)
{
    QImage picture;
    QString error;
    EXPECT_TRUE(DrawMapPicture(model, view, picture, &error)) << error.toStdString();
    return picture;
}

// The colour of `fraction` on scale `scale`, remembering both for a failure message.
inline Rgb ColourOf(int scale, float fraction)
{
    return Rgb(RgbOfColorValue(ColorOfFraction(scale, fraction)),
               "scale " + std::to_string(scale) + " at " + ExactText(fraction));
}

// Every pixel of the s x s square of cell (row, column) has `colour`.
inline void ExpectCell(const QImage& picture, int s, int row, int column, const Rgb& colour)
{
    for (int y = row * s; y < row * s + s; ++y)
        for (int x = column * s; x < column * s + s; ++x)
            ASSERT_EQ(Rgb(picture.pixel(x, y)), colour)
                << "cell " << row << "," << column << " pixel " << x << "," << y;
}

} // namespace tv::picture_tests
