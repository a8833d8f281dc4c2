/*
 * Checks the colour scale table and the lookup that turns a fraction into a colour. The first
 * tests hold the table against written-out names, stop counts and stop colours; the later ones go
 * through ColorOfFraction at chosen fractions, outside 0..1, for indexes outside the table and a
 * hair away from the ends. PlainLookup computes the same colour a second time straight from the
 * table's stops, and one test demands exact equality with it around every stop. The last test
 * walks ColorStepOfFraction and ColorOfFraction side by side. Scales are numbered from 1, stops in
 * the code from 0, and failure messages count stops from 1.
 */
#include "map/color_scales.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_printers.h"

namespace tv {
namespace {

// Red sits in the lowest byte and blue in the highest of the three: Color(255, 127, 127) is 127 *
// 65536 + 127 * 256 + 255 = 8355839.
constexpr ColorValue Color(int red, int green, int blue)
{
    return ColorValue(blue) * 65536 + ColorValue(green) * 256 + ColorValue(red);
}

// `scale` counts from 1 and `stop` from 0. Neither is checked here, so callers must keep both
// within the table.
ColorValue StopColor(int scale, int stop)
{
    const ColorStop& c = ColorScales[scale].Stops[stop];
    return Color(c.red, c.green, c.blue);
}

TEST(ColorScales, TableOfScales)
{
    struct Case {
        const char* caption;
        const char* name;
        int stops;
        ColorValue first;
        ColorValue last;
    };
    const ColorValue white = Color(255, 255, 255), black = 0, red = Color(255, 0, 0),
                     green = Color(0, 255, 0), blue = Color(0, 0, 255);
    // The position of an entry is its scale number; the blank entry 0 only fills the place before
    // scale 1.
    const Case cases[] = {
        {"", "", 0, 0, 0},
        {"&RedShade", "RedShade", 3, white, black},
        {"&YellowShade", "YellowShade", 3, white, black},
        {"&GreenShade", "GreenShade", 3, white, black},
        {"&CyanShade", "CyanShade", 3, white, black},
        {"&BlueShade", "BlueShade", 3, white, black},
        {"&MagentaShade", "MagentaShade", 3, white, black},
        {"Gr&ayscale", "Grayscale", 2, white, black},
        {"&Spectrum", "Spectrum", 7, red, red},
        {"&Heat", "Heat", 4, white, black},
        {"C&old", "Cold", 4, white, black},
        {"&Terrain", "Terrain", 4, white, black},
        {"Ba&nana", "Banana", 4, white, black},
        {"&Dawn", "Dawn", 4, white, black},
        {"D&usk", "Dusk", 4, white, black},
        {"R&edGreen", "RedGreen", 4, white, black},
        {"Re&dGreen2", "RedGreen2", 2, red, green},
        {"B&lueYellow", "BlueYellow", 4, white, black},
        {"BlueYello&w2", "BlueYellow2", 2, blue, Color(255, 255, 0)},
    };
    for (int i = 1; i <= kColorScaleCount; ++i) {
        SCOPED_TRACE(cases[i].name);
        const ColorScale& scale = ColorScales[i];
        EXPECT_STREQ(ColorScaleCaptions[i], cases[i].caption);
        EXPECT_STREQ(ColorScaleNames[i], cases[i].name);
        EXPECT_LE(std::string(cases[i].caption).size(), 14u);
        EXPECT_EQ(scale.StopCount, cases[i].stops);
        // All eight slots are read, not only those in use: a used stop has each channel at 0 or
        // 255, and the slots after StopCount must be zero.
        for (int j = 0; j < 8; ++j) {
            const ColorStop& c = scale.Stops[j];
            for (int channel : {int(c.red), int(c.green), int(c.blue)}) {
                if (j < scale.StopCount)
                    EXPECT_TRUE(channel == 0 || channel == 255) << "stop " << j + 1;
                else
                    EXPECT_EQ(channel, 0) << "unused stop " << j + 1;
            }
        }
        // The ends are read through the lookup, so this ties the table's first and last stops to
        // fractions 0 and 1. Spectrum begins and ends in red, so only its inner stops show its
        // order.
        EXPECT_EQ(Bgr(ColorOfFraction(i, 0.0f)), Bgr(cases[i].first)) << "at 0";
        EXPECT_EQ(Bgr(ColorOfFraction(i, 1.0f)), Bgr(cases[i].last)) << "at 1";
    }
}

TEST(ColorScales, InnerStopsInOrder)
{
    const ColorValue white = Color(255, 255, 255), red = Color(255, 0, 0), yellow = Color(255, 255, 0),
                     green = Color(0, 255, 0), cyan = Color(0, 255, 255), blue = Color(0, 0, 255),
                     magenta = Color(255, 0, 255);
    struct Case {
        int scale;
        std::vector<ColorValue> stops;
    };
    // Scales 7, 16 and 18 are absent because they have two stops and so nothing between the ends.
    // A plain 0 in the lists is black.
    const Case cases[] = {
        {1, {white, red, 0}},          {2, {white, yellow, 0}},        {3, {white, green, 0}},
        {4, {white, cyan, 0}},         {5, {white, blue, 0}},          {6, {white, magenta, 0}},
        {8, {red, yellow, green, cyan, blue, magenta, red}},          {9, {white, yellow, red, 0}},
        {10, {white, cyan, blue, 0}},  {11, {white, cyan, green, 0}},  {12, {white, yellow, green, 0}},
        {13, {white, magenta, red, 0}}, {14, {white, magenta, blue, 0}}, {15, {white, red, green, 0}},
        {17, {white, blue, yellow, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ColorScaleNames[c.scale]);
        // Must stop the test on a mismatch, since the loop below indexes the table's stops by the
        // length of the expected list.
        ASSERT_EQ(ColorScales[c.scale].StopCount, int(c.stops.size()));
        for (std::size_t j = 0; j < c.stops.size(); ++j) {
            EXPECT_EQ(Bgr(StopColor(c.scale, int(j))), Bgr(c.stops[j])) << "stop " << j + 1;
            // Each stop is the exact colour of its own fraction.
            const float x = float(static_cast<long double>(j) / (c.stops.size() - 1));
            // Only fractions a float holds exactly can be expected to hit the stop. With three
            // stops 1/2 qualifies; with four, 1/3 does not, as its float lies slightly above and
            // already gives a colour of the next segment.
            if (static_cast<long double>(x) == static_cast<long double>(j) / (c.stops.size() - 1)) {
                EXPECT_EQ(Bgr(ColorOfFraction(c.scale, x)), Bgr(c.stops[j]))
                    << "stop " << j + 1 << " at " << ExactText(x);
            }
        }
    }
}

TEST(ColorScales, ColourOfFraction)
{
    struct Case {
        int scale;
        float x;
        ColorValue expected;
    };
    // The first two rows are one colour written two ways, which pins the byte order as well as the
    // value. At 0.25 on scale 1 the fraction is halfway from white to red, so green and blue are
    // 127.5 and round down to 127.
    const Case cases[] = {
        {1, 0.25f, 8355839},                     // 7F7FFF: the channels that fall round down
        {1, 0.25f, Color(255, 127, 127)},
        {1, 0.5f, Color(255, 0, 0)},
        {1, 0.75f, Color(127, 0, 0)},
        {8, 0.5f, Color(0, 255, 255)},           // stop 4 of 7
        {7, 0.1f, Color(229, 229, 229)},         // just under 229.5
        {7, 0.5f, Color(127, 127, 127)},
        {16, 0.5f, Color(127, 127, 0)},
        {9, 0.5f, Color(255, 127, 0)},           // halfway between yellow and red
        // A float just above a stop's fraction lies past the stop when the stop is
        // placed in extended precision: the next segment begins, a hair in.
        {8, 1.0f / 6.0f, Color(254, 255, 0)},    // float(1/6) > 1/6
        {9, 1.0f / 3.0f, Color(255, 254, 0)},    // float(1/3) > 1/3
        {9, 2.0f / 3.0f, Color(254, 0, 0)},      // float(2/3) > 2/3
        {18, 0.25f, Color(63, 63, 191)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ColorScaleNames[c.scale] << " at " << ExactText(c.x));
        EXPECT_EQ(Bgr(ColorOfFraction(c.scale, c.x)), Bgr(c.expected));
    }
}

TEST(ColorScales, FractionsOutsideTheScaleTakeTheEndStops)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        bool first;
    };
    // NaN belongs with the negatives at the first stop. The smallest float above 1 must already
    // give the last stop.
    const Case cases[] = {
        {-0.0f, true}, {-1e-30f, true}, {-5.0f, true}, {-inf, true}, {nan, true}, {-nan, true},
        {std::nextafter(1.0f, 2.0f), false}, {1.5f, false}, {1e30f, false}, {inf, false},
    };
    for (int scale = 1; scale <= kColorScaleCount; ++scale) {
        const int n = ColorScales[scale].StopCount;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << ColorScaleNames[scale] << " at " << ExactText(c.x));
            EXPECT_EQ(Bgr(ColorOfFraction(scale, c.x)),
                      c.first ? Bgr(StopColor(scale, 0), "first stop") : Bgr(StopColor(scale, n - 1), "last stop"));
        }
    }
}

// The lookup read stop by stop, as plainly as it can be written.
ColorValue PlainLookup(int scaleIndex, float x)
{
    // The index is used as it comes, unlike in ColorOfFraction, which accepts numbers outside the
    // table.
    const ColorScale& scale = ColorScales[scaleIndex];
    const int n = scale.StopCount;
    if (x > 1.0f)
        x = 1.0f;
    int i = 1;
    // Finds the first stop, counted from 1, whose fraction is not below x. Negative fractions and
    // NaN fail the first comparison and leave i at 1; with x capped at 1 the search ends at the
    // last stop at the latest. The comparison is in long double so that float(1/3) counts as past
    // the stop at 1/3.
    while (static_cast<long double>(i - 1) / (n - 1) < static_cast<long double>(x))
        ++i;
    // Without this return, i - 2 below would index before the first stop.
    if (i == 1)
        return StopColor(scaleIndex, 0);
    const long double lo = static_cast<long double>(i - 2) / (n - 1);
    const long double hi = static_cast<long double>(i - 1) / (n - 1);
    // On scale 9 at 0.5, i is 3, the segment runs from 1/3 to 2/3 and t is 0.5: green goes from
    // 255 to 0, giving 127.5 and so 127. An x exactly on a stop ends the segment before it with t
    // = 1, which yields that stop's own colour.
    const float t = static_cast<float>((static_cast<long double>(x) - lo) / (hi - lo));
    const ColorStop& a = scale.Stops[i - 2];
    const ColorStop& b = scale.Stops[i - 1];
    const auto channel = [t](int from, int to) { return int(std::floor((to - from) * double(t) + from)); };
    return Color(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue));
}

TEST(ColorScales, AgreesWithThePlainLookupAroundEveryStop)
{
    // Every float within 300 steps of each stop's fraction, and a sweep of 0..1.
    for (int scale = 1; scale <= kColorScaleCount; ++scale) {
        const int n = ColorScales[scale].StopCount;
        std::vector<float> xs;
        for (int j = 0; j < n; ++j) {
            // The float nearest the stop may fall on either side of the true fraction; the
            // neighbours both ways cover the change of segment wherever it lies. Around the first
            // and last stops they also run below 0 and above 1.
            float x = static_cast<float>(static_cast<long double>(j) / (n - 1));
            float down = x, up = x;
            for (int k = 0; k < 300; ++k) {
                xs.push_back(down = std::nextafter(down, -1.0f));
                xs.push_back(up = std::nextafter(up, 2.0f));
            }
            xs.push_back(x);
        }
        for (int k = 0; k <= 10000; ++k)
            xs.push_back(k / 10000.0f);
        for (const float x : xs) {
            ASSERT_EQ(Bgr(ColorOfFraction(scale, x)), Bgr(PlainLookup(scale, x), "plain lookup"))
                << ColorScaleNames[scale] << " at " << ExactText(x);
        }
    }
}

TEST(ColorScales, IndexOutsideTheTableTakesTheNearestScale)
{
    // The table is taken to end at scale 25. The comparison is made at 0.25 because many scales
    // share white and black at their ends and would look alike there.
    const std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {26, 25}, {1000, 25}};
    for (const auto& [index, nearest] : cases) {
        SCOPED_TRACE(testing::Message() << "index " << index << " at 0.25");
        EXPECT_EQ(Bgr(ColorOfFraction(index, 0.25f)), Bgr(ColorOfFraction(nearest, 0.25f)));
    }
}

TEST(ColorScales, SmallestStepsAwayFromTheEnds)
{
    // Just inside the scale, a falling channel already leaves its stop
    // (2^-20 keeps the interpolation exact in double).
    const float tiny = std::ldexp(1.0f, -20);
    // At 2^-20 a channel falling from 255 is about 254.9998 and rounds down to 254, while one
    // rising from 0 stays at 0, as scale 16 shows. Just below 1 a falling channel is already under
    // 1 and gives 0.
    const struct {
        int scale;
        float x;
        ColorValue expected;
    } cases[] = {
        {7, tiny, Color(254, 254, 254)},
        {7, std::nextafter(1.0f, 0.0f), Color(0, 0, 0)},
        {16, tiny, Color(254, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ColorScaleNames[c.scale] << " at " << ExactText(c.x));
        EXPECT_EQ(Bgr(ColorOfFraction(c.scale, c.x)), Bgr(c.expected));
    }
}

// What the drawing of a large picture relies on: as the fraction grows, its
// part of the scale never falls, and within one part each channel moves one
// way only, so a colour never comes back once left within a part.
TEST(ColorScales, StepsNeverFallAndChannelsMoveOneWayWithinAStep)
{
    for (int scale = 1; scale <= 25; ++scale) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        int lastStep = ColorStepOfFraction(scale, -0.25f);
        ColorValue lastColour = ColorOfFraction(scale, -0.25f);
        // Way each channel last moved within the current part: 1 up, -1 down, 0 not moved yet.
        int direction[3] = {0, 0, 0};
        // The growth is proportional above zero, so small fractions are sampled densely; nextafter
        // guarantees progress even if the added amount rounds away. Near 1 a step is about 1e-4,
        // on a seven-stop scale some 0.15 of a colour level.
        for (float x = -0.25f; x <= 1.25f;
             x = std::nextafter(x, 2.0f) + (x > 0.0f ? x * 1e-4f : 1e-6f)) {
            const int step = ColorStepOfFraction(scale, x);
            const ColorValue colour = ColorOfFraction(scale, x);
            ASSERT_GE(step, lastStep) << "at " << x;
            // A channel may turn at a stop, as green does on scale 15 (white, red, green, black),
            // so its direction is forgotten when a new part begins.
            if (step != lastStep)
                direction[0] = direction[1] = direction[2] = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const int before = int(lastColour >> (8 * channel) & 0xFF);
                const int now = int(colour >> (8 * channel) & 0xFF);
                // An unchanged channel keeps its remembered direction, so a turn after a flat
                // stretch is still caught.
                if (now == before)
                    continue;
                const int way = now > before ? 1 : -1;
                // A direction of 0 never equals -way, so the first move within a part may go
                // either way.
                ASSERT_NE(direction[channel], -way) << "channel " << channel << " turns at " << x;
                direction[channel] = way;
            }
            lastStep = step;
            lastColour = colour;
        }
    }
}

} // namespace
} // namespace tv
