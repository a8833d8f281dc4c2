// The perceptual scales 19..25 against matplotlib's colours, written out by
// scripts/make_colour_tables.py, and their lookup at 0, at 1 and on both
// sides of every boundary between two entries.

#include "map/perceptual_scales.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace tv {
namespace {

struct Expected {
    int scale;
    const char* matplotlibName;
    std::array<std::uint32_t, kPerceptualEntries> rgb;   // 0xRRGGBB
};

// Each row carries its own scale number, so the order of rows in the included file does not
// matter. The loops below cover just the rows present; the count is asserted in the boundary test.
const Expected kExpected[] = {
#include "map/perceptual_scales_expected.inc"
};

std::uint32_t AsRgb(ColorValue value)
{
    // A ColorValue keeps red in the low byte, so red and blue trade places and green stays:
    // 0x540144 becomes 0x440154. Bits above the low 24 are dropped.
    return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
}

TEST(PerceptualScales, NumbersCaptionsAndNamesFollowTheEighteen)
{
    const struct {
        int scale;
        const char* caption;
        const char* name;
    } cases[] = {
        {19, "&Viridis", "Viridis"},  {20, "Cividis", "Cividis"}, {21, "Magma", "Magma"},
        {22, "In&ferno", "Inferno"},  {23, "&Plasma", "Plasma"},  {24, "Turbo", "Turbo"},
        {25, "CoolWarm", "CoolWarm"},
    };
    ASSERT_EQ(std::size(cases), std::size_t(kPerceptualScaleCount));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsPerceptualScale(c.scale));
        EXPECT_STREQ(ScaleCaption(c.scale), c.caption);
        EXPECT_STREQ(ScaleName(c.scale), c.name);
    }
    EXPECT_STREQ(ScaleName(18), "BlueYellow2");
    EXPECT_STREQ(ScaleCaption(9), "&Heat");
    // Numbers next to the valid range on both sides, and a negative one. The name must be an empty
    // string, not null, since EXPECT_STREQ tells the two apart.
    for (const int outside : {0, 26, -1}) {
        EXPECT_FALSE(IsPerceptualScale(outside));
        EXPECT_STREQ(ScaleName(outside), "");
    }
    EXPECT_FALSE(IsPerceptualScale(18));
}

TEST(PerceptualScales, EveryEntryAtZeroOneAndBothSidesOfEachBoundary)
{
    ASSERT_EQ(std::size(kExpected), std::size_t(kPerceptualScaleCount));
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.matplotlibName);
        const auto colour = [&](float x) { return AsRgb(ColorOfFraction(e.scale, x)); };
        EXPECT_EQ(colour(0.0f), e.rgb[0]);
        // A fraction of 1 times the entry count would index one past the table, so it has to fall
        // back to the last entry.
        EXPECT_EQ(colour(1.0f), e.rgb[kPerceptualEntries - 1]);
        for (int k = 1; k < kPerceptualEntries; ++k) {
            // Dividing by 256, a power of two, is exact in float, so the boundary itself belongs
            // to entry k and the nearest float below it to entry k - 1. For k = 128, 0.5 gives
            // entry 128 and the float just under 0.5 gives entry 127.
            const float at = float(k) / float(kPerceptualEntries);
            const float below = std::nextafter(at, 0.0f);
            ASSERT_EQ(colour(at), e.rgb[std::size_t(k)]) << "at " << k << "/256";
            ASSERT_EQ(colour(below), e.rgb[std::size_t(k - 1)]) << "just below " << k << "/256";
        }
    }
}

TEST(PerceptualScales, FractionsOutsideTakeTheEnds)
{
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.matplotlibName);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // NaN compares false with everything, so a lookup that only tests for x below 0 or above 1
        // would let it through to the index; it must take the first entry.
        for (const float x : {-0.0f, -1e-30f, -5.0f, -inf, nan})
            EXPECT_EQ(AsRgb(ColorOfFraction(e.scale, x)), e.rgb[0]) << x;
        // 1.0000001f rounds to the first float above 1, the smallest overshoot there is.
        for (const float x : {1.0000001f, 7.0f, inf})
            EXPECT_EQ(AsRgb(ColorOfFraction(e.scale, x)), e.rgb[kPerceptualEntries - 1]) << x;
    }
}

// The common colours one can check by eye against matplotlib's documentation.
TEST(PerceptualScales, KnownEnds)
{
    const struct {
        int scale;
        std::uint32_t first, middle, last;
    } cases[] = {
        {19, 0x440154, 0x20908C, 0xFDE724}, {20, 0x00224D, 0x7C7B78, 0xFDE737},
        {21, 0x000003, 0xB63679, 0xFBFCBF}, {22, 0x000003, 0xBB3754, 0xFCFEA4},
        {23, 0x0C0786, 0xCB4777, 0xEFF821}, {24, 0x30123B, 0xA4FC3B, 0x7A0402},
        {25, 0x3A4CC0, 0xDDDCDB, 0xB30326},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ScaleName(c.scale));
        EXPECT_EQ(AsRgb(ColorOfFraction(c.scale, 0.0f)), c.first);
        // With 256 entries 0.5 selects entry 128, the upper of the two middle ones, so the middle
        // colours listed are those of that entry and not a blend.
        EXPECT_EQ(AsRgb(ColorOfFraction(c.scale, 0.5f)), c.middle);
        EXPECT_EQ(AsRgb(ColorOfFraction(c.scale, 1.0f)), c.last);
    }
}

} // namespace
} // namespace tv
