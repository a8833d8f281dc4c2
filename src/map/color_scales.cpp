#include "map/color_scales.h"

#include "map/perceptual_scales.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tv {

namespace {

// Stops are written red, green, blue as one reads colours; they are stored
// blue, green, red like the packed colour value.
constexpr ColorStop Rgb(int red, int green, int blue)
{
    return ColorStop{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                     static_cast<std::uint8_t>(red)};
}

constexpr ColorStop White = Rgb(255, 255, 255);
constexpr ColorStop Black = Rgb(0, 0, 0);
constexpr ColorStop Red = Rgb(255, 0, 0);
constexpr ColorStop Yellow = Rgb(255, 255, 0);
constexpr ColorStop Green = Rgb(0, 255, 0);
constexpr ColorStop Cyan = Rgb(0, 255, 255);
constexpr ColorStop Blue = Rgb(0, 0, 255);
constexpr ColorStop Magenta = Rgb(255, 0, 255);

constexpr ColorScale Scale(std::array<ColorStop, 8> stops, int count)
{
    return ColorScale{count, stops};
}

constexpr ColorStop None{0, 0, 0};

constexpr std::array<ColorScale, kColorScaleCount + 1> kScales = {{
    Scale({None, None, None, None, None, None, None, None}, 2), // slot 0, unused
    Scale({White, Red, Black, None, None, None, None, None}, 3),
    Scale({White, Yellow, Black, None, None, None, None, None}, 3),
    Scale({White, Green, Black, None, None, None, None, None}, 3),
    Scale({White, Cyan, Black, None, None, None, None, None}, 3),
    Scale({White, Blue, Black, None, None, None, None, None}, 3),
    Scale({White, Magenta, Black, None, None, None, None, None}, 3),
    Scale({White, Black, None, None, None, None, None, None}, 2),
    Scale({Red, Yellow, Green, Cyan, Blue, Magenta, Red, None}, 7),
    Scale({White, Yellow, Red, Black, None, None, None, None}, 4),
    Scale({White, Cyan, Blue, Black, None, None, None, None}, 4),
    Scale({White, Cyan, Green, Black, None, None, None, None}, 4),
    Scale({White, Yellow, Green, Black, None, None, None, None}, 4),
    Scale({White, Magenta, Red, Black, None, None, None, None}, 4),
    Scale({White, Magenta, Blue, Black, None, None, None, None}, 4),
    Scale({White, Red, Green, Black, None, None, None, None}, 4),
    Scale({Red, Green, None, None, None, None, None, None}, 2),
    Scale({White, Blue, Yellow, Black, None, None, None, None}, 4),
    Scale({Blue, Yellow, None, None, None, None, None, None}, 2),
}};

} // namespace

const std::array<ColorScale, kColorScaleCount + 1> ColorScales = kScales;

namespace {

ColorValue Pack(const ColorStop& stop)
{
    return (ColorValue{stop.blue} << 16) | (ColorValue{stop.green} << 8) | ColorValue{stop.red};
}

// Between two stops; t in (0, 1]. The product and the sum are exact in
// double, so the rounding down sees the exact value and a falling channel
// rounds down like a rising one. The value lies between the two channels,
// 0..255, where truncation is the floor.
ColorValue Channel(std::uint8_t from, std::uint8_t to, float t)
{
    const double value = (double(to) - double(from)) * double(t) + double(from);
    return static_cast<ColorValue>(static_cast<int>(std::clamp(value, 0.0, 255.0)));
}

// What the lookup needs of one scale, worked out once since it runs once per
// cell. Stop j (from 0) stands at the fraction j / (n - 1) in extended
// precision; `Above[j]` is the least float beyond that fraction, so that
// "fraction < x" can be asked of a float x without widening it, and without
// a branch per stop.
struct ScaleSteps {
    int Count = 2;
    std::array<float, 8> Above{};
    std::array<long double, 8> Fraction{};
};

constexpr ScaleSteps StepsOf(const ColorScale& scale)
{
    ScaleSteps steps;
    steps.Count = std::clamp(scale.StopCount, 2, 8);
    for (int j = 0; j < steps.Count; ++j) {
        const long double fraction = static_cast<long double>(j) / static_cast<long double>(steps.Count - 1);
        float above = static_cast<float>(fraction);
        if (!(static_cast<long double>(above) > fraction))   // the next float up; fraction >= 0
            above = std::bit_cast<float>(std::bit_cast<std::uint32_t>(above) + 1);
        steps.Fraction[j] = fraction;
        steps.Above[j] = above;
    }
    return steps;
}

// Worked out by the compiler, in the same extended precision as at run time.
constexpr std::array<ScaleSteps, kColorScaleCount + 1> kSteps = [] {
    std::array<ScaleSteps, kColorScaleCount + 1> all{};
    for (int i = 1; i <= kColorScaleCount; ++i)
        all[i] = StepsOf(kScales[i]);
    return all;
}();

} // namespace

int ColorStepOfFraction(int colorScaleIndex, float x)
{
    colorScaleIndex = std::clamp(colorScaleIndex, 1, kAllColorScaleCount);
    if (colorScaleIndex > kColorScaleCount)
        return PerceptualEntryOfFraction(x);
    const ScaleSteps& steps = kSteps[colorScaleIndex];
    const int n = steps.Count;
    if (x > 1.0f)
        return n + 1;
    int i = 1;
    for (int j = 0; j < n - 1; ++j)
        i += x >= steps.Above[j] ? 1 : 0;
    return i;
}

ColorValue ColorOfFraction(int colorScaleIndex, float x)
{
    colorScaleIndex = std::clamp(colorScaleIndex, 1, kAllColorScaleCount);
    if (colorScaleIndex > kColorScaleCount)
        return PerceptualColorOfFraction(colorScaleIndex, x);
    const ColorScale& scale = ColorScales[colorScaleIndex];
    const ScaleSteps& steps = kSteps[colorScaleIndex];
    const int n = steps.Count;

    // Anything above 1 would run past the last stop, so it takes that one.
    if (x > 1.0f)
        return Pack(scale.Stops[n - 1]);
    // i is the first stop (from 1) whose fraction is at least x: one more than
    // the number of stops below x. NaN is below none and takes the first stop.
    int i = 1;
    for (int j = 0; j < n - 1; ++j)
        i += x >= steps.Above[j] ? 1 : 0;
    if (i == 1)
        return Pack(scale.Stops[0]);

    const long double lo = steps.Fraction[i - 2];
    const long double hi = steps.Fraction[i - 1];
    const float t = static_cast<float>((static_cast<long double>(x) - lo) / (hi - lo));

    const ColorStop& from = scale.Stops[i - 2];
    const ColorStop& to = scale.Stops[i - 1];
    const ColorValue blue = Channel(from.blue, to.blue, t);
    const ColorValue green = Channel(from.green, to.green, t);
    const ColorValue red = Channel(from.red, to.red, t);
    return blue * 65536 + green * 256 + red;
}

} // namespace tv
