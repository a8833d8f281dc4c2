#pragma once
// The perceptual colour scales that follow the eighteen stop scales:
// 256-entry tables of 8-bit sRGB colours taken from matplotlib's data
// (scripts/make_colour_tables.py writes them), looked up as matplotlib looks
// up its 256-entry maps, so a colour here equals matplotlib's for the same
// fraction.

#include <array>
#include <cstdint>

#include "map/color_scales.h"

namespace tv {

inline constexpr int kFirstPerceptualScale = kColorScaleCount + 1;   // 19, Viridis
inline constexpr int kPerceptualScaleCount = 7;
// Every scale, stop scales and tables, numbered 1..25.
inline constexpr int kAllColorScaleCount = kColorScaleCount + kPerceptualScaleCount;
inline constexpr int kPerceptualEntries = 256;

struct PerceptualScale {
    int Number;            // 19..25
    const char* Caption;   // menu caption, "&" before the accelerator letter
    const char* Name;      // as the COLOR keyword takes it
    std::array<std::array<std::uint8_t, 3>, kPerceptualEntries> Rgb;   // red, green, blue
};

// Indexed 0..6 for the scales 19..25.
extern const std::array<PerceptualScale, kPerceptualScaleCount> PerceptualScales;

bool IsPerceptualScale(int colorScaleIndex);

// Entry min(floor(x * 256), 255) of scale colorScaleIndex (19..25); below 0
// and NaN give entry 0, above 1 entry 255.
ColorValue PerceptualColorOfFraction(int colorScaleIndex, float x);
// The entry that lookup takes for x.
int PerceptualEntryOfFraction(float x);

// Caption and plain name of any scale 1..25; an empty text outside.
const char* ScaleCaption(int colorScaleIndex);
const char* ScaleName(int colorScaleIndex);

} // namespace tv
