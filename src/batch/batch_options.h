#pragma once
// Checking the keyword values: MULT and POSTER before any file is read, the
// others against each data file once it has been read.

#include <functional>
#include <optional>
#include <variant>

#include <QString>

#include "batch/command_line.h"
#include "map/map_model.h"
#include "map/no_data.h"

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
    NoDataSettings NoData;    // off and white unless NODATA= or NODATACOLOR= are given
};

// The notes of the checks.
extern const QString FileNotFoundNote;      // "File not found!"
extern const QString MapNotFoundNote;       // "Map variable not found in map file."
extern const QString ColorNotFoundNote;     // "Color range not available."
extern const QString PixelOutOfRangeNote;   // "Pixel scale out of range (1..9)."
extern const QString PixelNotWholeNote;     // "Pixel scale must be a whole number (1..9)."
extern const QString RangeNotNumbersNote;   // "Range must be two numbers: bottom,top."
extern const QString FactorNotNumberNote;   // "Factor must be a number."
extern const QString NoDataNotNumberNote;   // "NoData must be a number."
extern const QString NoDataColorNote;       // "NoDataColor must be a colour written #rrggbb."
extern const QString MultNote;              // MULT is not a count, a comma and a date
extern const QString MultCountNote;         // MULT counts fewer than 1 file
extern const QString PosterNote;            // POSTER is not a number of rows
extern const QString PosterDateNote;        // a poster's MULT date is not well formed
extern const QString PosterEmptyNote;       // a poster without rows or files

struct MultValue {
    int Count = 0;
    QString DateText;                 // series: characters c+7..c+10, c+1..c+2, c+4..c+5
    int Month = 0, Day = 0, Year = 0; // poster: the same characters as numbers
    bool DateIsWellFormed = false;    // two-digit month and day, four-digit year >= 1
};
// nullopt when the value has no comma or the count before it is not a whole
// number. A value too short for its date gives the characters there are.
std::optional<MultValue> ParseMult(const QString& mult);

struct PosterValue {
    int Rows = 0;
    bool Cut = false;
};
// Rows before the first comma (or the whole value); Cut when the character
// right after the comma is C. nullopt when the rows are not a whole number.
std::optional<PosterValue> ParsePoster(const QString& poster);

// The MULT check of a series or poster: its value, or the note that ends the run.
std::variant<MultValue, QString> CheckMult(const QString& mult);
// The POSTER checks, which follow MULT's: the value, or the note.
std::variant<PosterValue, QString> CheckPoster(const QString& poster, const MultValue& mult);

// The checks in their order (map item, colour scale, pixel scale, range,
// factor, then the optional no-data value and colour); the first that fails
// gives its note. An empty NODATA or NODATACOLOR counts as not given. A RANGE or FACT number that
// does not fit a 32-bit float counts as no number. A top equal to the bottom
// becomes the bottom + 1; where the 1 is lost in a float's precision the
// range stays a single point, which the picture copes with.
std::variant<BatchChoice, QString> ResolveBatchOptions(const BatchOptionTexts& options,
                                                       const MapModel& model);

// For the reader (MapReadOptions::keepOnly): the value position of the item
// the keywords draw, judged on a file's header, or 0 when they name none
// there (the run then stops with the note ResolveBatchOptions gives).
std::function<int(const MapModel& header)> BatchKeptPosition(const BatchOptionTexts& options);

} // namespace tv
