#pragma once
// The eighteen colour scales and the lookup of a fraction's colour.

#include <array>
#include <cstdint>

namespace tv {

// Packed as blue * 65536 + green * 256 + red.
using ColorValue = std::uint32_t;

struct ColorStop {
    std::uint8_t blue, green, red;
};

struct ColorScale {
    std::int32_t StopCount;           // 2..8
    std::array<ColorStop, 8> Stops;   // only the first StopCount are used
};

inline constexpr int kColorScaleCount = 18;

// Indexed 1..18; slot 0 is unused.
extern const std::array<ColorScale, kColorScaleCount + 1> ColorScales;
extern const std::array<const char*, kColorScaleCount + 1> ColorScaleCaptions; // "&RedShade" ...
extern const std::array<const char*, kColorScaleCount + 1> ColorScaleNames;    // "RedShade" ...

// The colour of fraction x in scale colorScaleIndex (1..18). Below 0 (and
// NaN) gives the first stop, above 1 the last; it never reads outside the table.
// An index outside 1..18 is taken as the nearest scale.
ColorValue ColorOfFraction(int colorScaleIndex, float x);

} // namespace tv
