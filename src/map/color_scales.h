#pragma once
// The eighteen colour scales and the lookup of a fraction's colour.

#include <array>
#include <cstddef>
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
// The Color Scale menu's captions, "&" before the accelerator letter.
inline constexpr std::array<const char*, kColorScaleCount + 1> ColorScaleCaptions = {
    "",           "&RedShade",  "&YellowShade", "&GreenShade", "&CyanShade",   "&BlueShade",
    "&MagentaShade", "Gr&ayscale", "&Spectrum", "&Heat",       "C&old",        "&Terrain",
    "Ba&nana",    "&Dawn",      "D&usk",        "R&edGreen",   "Re&dGreen2",   "B&lueYellow",
    "BlueYello&w2",
};

// The scales' names, as the COLOR keyword takes them: the captions without
// their "&", worked out at compile time so the two can never disagree.
class ColorScaleNameTable {
public:
    static constexpr int kMaxCaptionLength = 14;

    constexpr explicit ColorScaleNameTable(const std::array<const char*, kColorScaleCount + 1>& captions)
    {
        for (int n = 0; n <= kColorScaleCount; ++n) {
            int length = 0;
            for (const char* c = captions[n]; *c && length < kMaxCaptionLength; ++c)
                if (*c != '&')
                    names_[n][length++] = *c;
            names_[n][length] = '\0';
        }
    }
    constexpr const char* operator[](std::size_t n) const { return names_[n].data(); }

private:
    std::array<std::array<char, kMaxCaptionLength + 1>, kColorScaleCount + 1> names_{};
};

inline constexpr ColorScaleNameTable ColorScaleNames{ColorScaleCaptions};   // "RedShade" ...

// The colour of fraction x in scale colorScaleIndex: 1..18 the stop scales
// here, 19..25 the tables of map/perceptual_scales.h. Below 0 (and NaN) gives
// the first colour, above 1 the last; it never reads outside a table. An
// index outside 1..25 is taken as the nearest scale.
ColorValue ColorOfFraction(int colorScaleIndex, float x);

// The part of the scale x falls in as ColorOfFraction finds it: for a stop
// scale the stop it runs to (1 below the first, one past the last above 1),
// for a table the entry. It never falls as x grows, and within one part each
// channel of the colour only grows or only falls with x, so two fractions of
// the same part and colour have that colour at every fraction between them.
int ColorStepOfFraction(int colorScaleIndex, float x);

} // namespace tv
