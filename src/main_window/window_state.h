#pragma once
// The main window's state as one plain record: what the user chose, what was
// read, and where start-up stands. The window holds one by value; the view
// settings a picture is drawn with are derived from it, and a batch run's
// choice is applied to it, by the free functions below.

#include <array>
#include <cstdint>

#include <QString>
#include <QStringList>

#include "batch/batch_options.h"
#include "batch/command_line.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "support/position.h"

namespace tv {

struct MainWindowState {
    QString LastDirectory;
    QString MapFileName;
    QString UnitText;
    std::array<std::int32_t, kMaxMapItems + 1> CentralPercent{};   // [1..100]
    float RangeBottom = 0.0f;
    float RangeTop = 0.0f;
    float Multiplier = 0.0f;
    std::int32_t ColorScaleIndex = 0;
    std::int32_t PixelScale = 0;
    std::int32_t PixelReduction = 1; // k for 1/k pixel a cell (PixelScale then 1), else 1
    std::int32_t CurrentMap = 0;
    std::int32_t VarCount = 0;
    bool Inverted = false;
    bool UseScaleSettings = false;   // File, Use Scale Settings is checked
    bool MapLoaded = false;
    bool SkipPercentPrompt = false;
    PositionOffset DialogOffset;
    PositionOffset AboutOffset;
    std::int16_t SavedLeft = 0;
    std::int16_t SavedTop = 0;
    bool BatchMode = false;
    BatchOptionTexts BatchOptions;
    int Tag = 0;   // 1 once start-up has finished
    NoDataSettings NoData;   // the no-data value and colour
    // The window takes its size from the picture until the user sizes it;
    // a newly loaded file makes it do so again.
    bool WindowFollowsPicture = true;
    std::int32_t SavedWidth = 0; // the client size the user gave, 0 for none
    std::int32_t SavedHeight = 0;
    bool Maximized = false; // the window was last maximised; stored beside its size
    // Moving through the items, or through the files of a series.
    bool Playing = false;
    std::int32_t PlaySpeed = 10;  // items (or files) a second: 1, 2, 5, 10 or 25
    QStringList SeriesFiles;      // the files of a series, in name order; empty for none
    std::int32_t SeriesIndex = 0; // 0-based: the series' file at the frame bar
    // Overlays over the grid: the vector files added, in order, the
    // graticule's step in degrees (0: none) and their colour (ColorValue).
    QStringList OverlayFiles;
    double GraticuleStep = 0.0;
    std::uint32_t OverlayColor = 0;
};

// The fixed range applies in a batch run, or when Use Scale Settings is checked.
bool FixedRangeInForce(const MainWindowState& state);

// The view settings of the state: its current map item with that item's
// percentage, the scales, and the range in force.
ViewSettings ViewOf(const MainWindowState& state);

// A batch run's resolved choice, taken into the state: the item, its
// percentage, the scales, the range and the unit (cut to its length).
void ApplyBatchChoice(MainWindowState& state, const BatchChoice& choice);

} // namespace tv
