/*
 * Turns "#rrggbb" text into the packed colour value and back, exchanging the red and blue bytes
 * each way, since the packed form keeps red lowest.
 */
#include "map/no_data.h"

namespace tv {

std::optional<std::uint32_t> ColorOfHexText(const QString& text)
{
    if (text.size() != 7 || text.at(0) != u'#')
        return std::nullopt;
    std::uint32_t rgb = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t ch = text.at(i).unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        rgb = rgb * 16 + std::uint32_t(digit);
    }
    const std::uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFFu, blue = rgb & 0xFFu;
    // For "#FF8000", red 255, green 128 and blue 0 pack as 0 + 32768 + 255 = 33023.
    return blue * 65536 + green * 256 + red;
}

QString HexTextOfColor(std::uint32_t color)
{
    // The masks drop bits above the low 24, so the text has exactly six digits.
    const std::uint32_t rgb = ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

} // namespace tv
