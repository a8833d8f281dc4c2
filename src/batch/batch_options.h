#pragma once
// Checking the keyword values against a data file that has been read.

#include <variant>

#include <QString>

#include "batch/command_line.h"
#include "map/map_model.h"

namespace tv {

struct BatchChoice {
    int MapItem = 1;          // 1..VarCount
    int Percent = 90;
    int ColorScaleIndex = 9;
    bool Inverted = false;
    int PixelScale = 4;
    float RangeBottom = 0.0f;
    float RangeTop = 1.0f;
    float Multiplier = 1.0f;
    QString UnitText;
};

// The checks in their order; the first that fails gives its note:
// "Map variable not found in map file.", "Color range not available.",
// "Pixel scale out of range (1..9).", and our own notes for a PIXEL value
// that is not a whole number, a RANGE that is not two numbers and a FACT
// that is not a number.
std::variant<BatchChoice, QString> ResolveBatchOptions(const BatchOptionTexts& options,
                                                       const MapModel& model);

} // namespace tv
