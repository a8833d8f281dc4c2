#pragma once
// Cells without data: a value that marks a hole in the data (a survey's
// -9999), and the colour the grid's empty squares take. With the value off
// and the colour white, every picture is drawn as without them.

#include <cmath>
#include <cstdint>
#include <optional>

#include <QString>

namespace tv {

struct NoDataSettings {
    static constexpr std::uint32_t kWhite = 0xFFFFFFu;

    bool InForce = false;   // whether Value marks cells without data
    float Value = 0.0f;
    // Packed as blue * 65536 + green * 256 + red, like the scales' colours.
    std::uint32_t Color = kWhite;

    // A value as read that equals the no-data value holds no data, and so does
    // NaN (a raster band without data where another band has some; a map data
    // file never holds one). A NaN no-data value marks nothing else.
    bool Marks(float value) const { return (InForce && value == Value) || std::isnan(value); }
};

// "#rrggbb" (either letter case) as a colour value; nullopt for anything else.
std::optional<std::uint32_t> ColorOfHexText(const QString& text);
// The colour value as "#rrggbb", lower case.
QString HexTextOfColor(std::uint32_t color);

} // namespace tv
