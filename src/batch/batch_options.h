#pragma once
// Checking the keyword values: MULT and POSTER before any file is read, the
// others against each data file once it has been read.

#include <functional>
#include <optional>
#include <variant>
#include <vector>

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
    int PixelReduction = 1; // k for PIXEL=1/k (PixelScale 1)
    float RangeBottom = 0.0f;
    float RangeTop = 1.0f;
    float Multiplier = 1.0f;
    QString UnitText;
    NoDataSettings NoData;    // off and white unless NODATA= or NODATACOLOR= are given
    // RANGE=ALL: the range is found from the values (RangeBottom and RangeTop
    // stay 0 and 1 until it is).
    bool RangeAll = false;
    // The items drawn from this file: MapItem alone, or with FRAMES=ITEMS
    // every item whose name begins with MAP='s, in the file's order.
    std::vector<int> FrameItems;
};

// The notes of the checks.
extern const QString FileNotFoundNote;      // "File not found!"
extern const QString MapNotFoundNote;       // "Map variable not found in map file."
extern const QString ColorNotFoundNote;     // "Color range not available."
extern const QString PixelOutOfRangeNote;   // "Pixel scale out of range (1..9)."
extern const QString PixelNotWholeNote;     // "Pixel scale must be a whole number (1..9)."
extern const QString PixelReductionNote;    // PIXEL=1/k with k not 2, 4, .. 64
extern const QString RangeNotNumbersNote;   // "Range must be two numbers: bottom,top."
extern const QString FactorNotNumberNote;   // "Factor must be a number."
extern const QString NoDataNotNumberNote;   // "NoData must be a number."
extern const QString NoDataColorNote;       // "NoDataColor must be a colour written #rrggbb."
extern const QString MultNote;              // MULT is not a count, a comma and a date
extern const QString MultCountNote;         // MULT counts fewer than 1 file
extern const QString PosterNote;            // POSTER is not a number of rows
extern const QString PosterDateNote;        // a poster's MULT date is not well formed
extern const QString PosterEmptyNote;       // a poster without rows or files
extern const QString FramesNote;            // FRAMES is neither ITEMS nor FILES
extern const QString FramesFilesNote;       // FRAMES=FILES without a series
extern const QString FramesPosterNote;      // FRAMES with a poster
extern const QString FramesSaveNote;        // FRAMES without a .png or .mp4 SAVE name
extern const QString DelayNote;             // DELAY not a whole number 10..10000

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

// RANGE=ALL, in any letter case.
bool RangeIsAll(const QString& range);

// What FRAMES= and DELAY= ask for.
struct AnimationChoice {
    enum class Frames { None, Items, Files };
    Frames FramesOf = Frames::None;
    int DelayMs = 200;
};
inline constexpr int kDefaultDelayMs = 200;
inline constexpr int kMinDelayMs = 10;
inline constexpr int kMaxDelayMs = 10000;
// The checks of FRAMES= and DELAY=, made before any file is read: a FRAMES
// value of ITEMS or FILES (empty: no animation), FILES only with a series,
// no poster, a SAVE name ending in .png or .mp4; a DELAY (given or not
// with FRAMES) a whole number of milliseconds, 10..10000.
std::variant<AnimationChoice, QString> CheckAnimation(const BatchOptionTexts& options);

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
