/*
 * Turns the window's record into the settings a picture is drawn with, and writes a batch run's
 * choice into that same record, so both kinds of run draw through ViewOf.
 */
#include "main_window/window_state.h"

#include "platform/text_rules.h"

namespace tv {

bool FixedRangeInForce(const MainWindowState& state)
{
    return state.BatchMode || state.UseScaleSettings;
}

ViewSettings ViewOf(const MainWindowState& state)
{
    ViewSettings view;
    view.CurrentMap = state.CurrentMap;
    // CurrentMap indexes the array unchecked, so it must lie within 0..kMaxMapItems.
    view.CentralPercent = state.CentralPercent[state.CurrentMap];
    view.PixelScale = state.PixelScale;
    view.PixelReduction = state.PixelReduction;
    view.Inverted = state.Inverted;
    view.ColorScaleIndex = state.ColorScaleIndex;
    // The range is copied below in either case; this flag tells whether it is in force.
    view.FixedRange = FixedRangeInForce(state);
    view.RangeBottom = state.RangeBottom;
    view.RangeTop = state.RangeTop;
    view.Multiplier = state.Multiplier;
    view.UnitText = state.UnitText;
    view.NoData = state.NoData;
    return view;
}

void ApplyBatchChoice(MainWindowState& state, const BatchChoice& choice)
{
    state.CurrentMap = choice.MapItem;
    // CurrentMap must be set first, as it picks the slot written; the other items keep their
    // percentages.
    state.CentralPercent[state.CurrentMap] = choice.Percent;
    state.ColorScaleIndex = choice.ColorScaleIndex;
    state.Inverted = choice.Inverted;
    state.PixelScale = choice.PixelScale;
    state.PixelReduction = choice.PixelReduction;
    state.RangeBottom = choice.RangeBottom;
    state.RangeTop = choice.RangeTop;
    state.Multiplier = choice.Multiplier;
    state.UnitText = CutToLength(choice.UnitText);
    // A batch run draws what its command line says, never a stored no-data choice.
    state.NoData = choice.NoData;
}

} // namespace tv
