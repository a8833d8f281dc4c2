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

// The notes of the checks.
extern const QString MapNotFoundNote;       // "Map variable not found in map file."
extern const QString ColorNotFoundNote;     // "Color range not available."
extern const QString PixelOutOfRangeNote;   // "Pixel scale out of range (1..9)."
extern const QString PixelNotWholeNote;     // "Pixel scale must be a whole number (1..9)."
extern const QString RangeNotNumbersNote;   // "Range must be two numbers: bottom,top."
extern const QString FactorNotNumberNote;   // "Factor must be a number."

// The checks in their order (map item, colour scale, pixel scale, range,
// factor); the first that fails gives its note. A RANGE or FACT number that
// does not fit a 32-bit float counts as no number. A top equal to the bottom
// becomes the bottom + 1, or the next float above the bottom where + 1 is
// lost in a float's precision.
std::variant<BatchChoice, QString> ResolveBatchOptions(const BatchOptionTexts& options,
                                                       const MapModel& model);

} // namespace tv
