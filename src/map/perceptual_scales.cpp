/*
 * Holds the perceptual colour tables and answers for a scale's colour, caption and name by its
 * number. A colour lookup first turns the fraction into a table entry, then packs that entry's
 * three bytes into one number.
 */
#include "map/perceptual_scales.h"

#include <cmath>

namespace tv {

// The included rows must stand in scale order, since lookups index by number less
// kFirstPerceptualScale. The variadic part carries the colour table, whose commas would otherwise
// split it into separate macro arguments.
const std::array<PerceptualScale, kPerceptualScaleCount> PerceptualScales = {{
#define PERCEPTUAL_SCALE(number, caption, name, ...) {number, caption, name, __VA_ARGS__},
#include "map/perceptual_scale_tables.inc"
#undef PERCEPTUAL_SCALE
}};

bool IsPerceptualScale(int colorScaleIndex)
{
    return colorScaleIndex >= kFirstPerceptualScale && colorScaleIndex <= kAllColorScaleCount;
}

ColorValue PerceptualColorOfFraction(int colorScaleIndex, float x)
{
    // The index is not checked here, so callers must pass a number that IsPerceptualScale accepts.
    const auto& table = PerceptualScales[std::size_t(colorScaleIndex - kFirstPerceptualScale)].Rgb;
    const auto& rgb = table[std::size_t(PerceptualEntryOfFraction(x))];
    // Red goes in the lowest byte: red 1, green 2, blue 3 give 197121.
    return ColorValue{rgb[2]} * 65536 + ColorValue{rgb[1]} * 256 + ColorValue{rgb[0]};
}

int PerceptualEntryOfFraction(float x)
{
    // x * 256 is exact in a float, so its floor is the entry matplotlib takes.
    if (x >= 1.0f)
        return kPerceptualEntries - 1;
    if (x > 0.0f)
        return static_cast<int>(std::floor(x * float(kPerceptualEntries)));
    return 0;
}

const char* ScaleCaption(int colorScaleIndex)
{
    if (colorScaleIndex >= 1 && colorScaleIndex <= kColorScaleCount)
        return ColorScaleCaptions[std::size_t(colorScaleIndex)];
    if (IsPerceptualScale(colorScaleIndex))
        return PerceptualScales[std::size_t(colorScaleIndex - kFirstPerceptualScale)].Caption;
    return "";
}

const char* ScaleName(int colorScaleIndex)
{
    if (colorScaleIndex >= 1 && colorScaleIndex <= kColorScaleCount)
        return ColorScaleNames[std::size_t(colorScaleIndex)];
    if (IsPerceptualScale(colorScaleIndex))
        return PerceptualScales[std::size_t(colorScaleIndex - kFirstPerceptualScale)].Name;
    return "";
}

} // namespace tv
