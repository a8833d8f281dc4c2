// The window's state record: the view settings derived from it, and a batch
// run's choice taken into it.

#include <gtest/gtest.h>

#include "main_window/window_state.h"

namespace tv {
namespace {

// The values differ from field to field, so a check notices one taken from the wrong place.
// BatchMode and UseScaleSettings keep their defaults, from which the view test expects no fixed
// range.
MainWindowState SomeState()
{
    MainWindowState state;
    // The fill must come before slot 2 is set, or it would overwrite the 35. A percentage taken
    // from another slot then shows as 90.
    state.CentralPercent.fill(90);
    state.CurrentMap = 2;
    state.CentralPercent[2] = 35;
    state.PixelScale = 7;
    state.Inverted = true;
    state.ColorScaleIndex = 12;
    state.RangeBottom = -1.5f;
    state.RangeTop = 20.25f;
    state.Multiplier = 3.0f;
    state.UnitText = "m";
    return state;
}

TEST(WindowState, TheViewIsTheCurrentItemWithItsPercentageAndTheScales)
{
    const ViewSettings view = ViewOf(SomeState());
    EXPECT_EQ(view.CurrentMap, 2);
    EXPECT_EQ(view.CentralPercent, 35);
    EXPECT_EQ(view.PixelScale, 7);
    EXPECT_TRUE(view.Inverted);
    EXPECT_EQ(view.ColorScaleIndex, 12);
    EXPECT_FALSE(view.FixedRange);
    EXPECT_EQ(view.RangeBottom, -1.5f);
    EXPECT_EQ(view.RangeTop, 20.25f);
    EXPECT_EQ(view.Multiplier, 3.0f);
    EXPECT_EQ(view.UnitText, "m");
}

// Either flag is enough, so the four cases are the truth table of an "or". The answer is checked
// both directly and through ViewOf, so the two cannot drift apart.
TEST(WindowState, TheFixedRangeIsInForceInABatchRunOrWhenChecked)
{
    const struct {
        bool batch, checked, fixed;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "batch " << c.batch << ", checked " << c.checked);
        MainWindowState state = SomeState();
        state.BatchMode = c.batch;
        state.UseScaleSettings = c.checked;
        EXPECT_EQ(FixedRangeInForce(state), c.fixed);
        EXPECT_EQ(ViewOf(state).FixedRange, c.fixed);
    }
}

// Each chosen value differs from what SomeState holds, so a field left untouched fails its check.
// The percentage lands in the slot of the chosen item: slot 3 goes from 90 to 60.
TEST(WindowState, ABatchChoiceSetsTheItemItsPercentageTheScalesAndTheRange)
{
    MainWindowState state = SomeState();
    BatchChoice choice;
    choice.MapItem = 3;
    choice.Percent = 60;
    choice.ColorScaleIndex = 4;
    choice.Inverted = false;
    choice.PixelScale = 2;
    choice.RangeBottom = 0.0f;
    choice.RangeTop = 100.0f;
    choice.Multiplier = 0.5f;
    // Longer than the 255 characters that are kept, so the cut shows.
    choice.UnitText = QString(300, QLatin1Char('u'));
    ApplyBatchChoice(state, choice);
    EXPECT_EQ(state.CurrentMap, 3);
    EXPECT_EQ(state.CentralPercent[3], 60);
    EXPECT_EQ(state.CentralPercent[2], 35);   // the other items keep theirs
    EXPECT_EQ(state.ColorScaleIndex, 4);
    EXPECT_FALSE(state.Inverted);
    EXPECT_EQ(state.PixelScale, 2);
    EXPECT_EQ(state.RangeBottom, 0.0f);
    EXPECT_EQ(state.RangeTop, 100.0f);
    EXPECT_EQ(state.Multiplier, 0.5f);
    EXPECT_EQ(state.UnitText, QString(255, QLatin1Char('u')));   // cut as every text is
    // Derived afresh, as the view must now follow item 3 and give 60, not the 35 of item 2.
    const ViewSettings view = ViewOf(state);
    EXPECT_EQ(view.CentralPercent, 60);
}

} // namespace
} // namespace tv
