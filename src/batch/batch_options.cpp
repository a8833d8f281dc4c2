#include "batch/batch_options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "map/color_scales.h"
#include "platform/number_text.h"
#include "platform/text_decoding.h"

namespace tv {

const QString MapNotFoundNote = QStringLiteral("Map variable not found in map file.");
const QString ColorNotFoundNote = QStringLiteral("Color range not available.");
const QString PixelOutOfRangeNote = QStringLiteral("Pixel scale out of range (1..9).");
const QString PixelNotWholeNote = QStringLiteral("Pixel scale must be a whole number (1..9).");
const QString RangeNotNumbersNote = QStringLiteral("Range must be two numbers: bottom,top.");
const QString FactorNotNumberNote = QStringLiteral("Factor must be a number.");

namespace {

// A real from text that fits a 32-bit float; a value that would overflow to
// infinity is as unusable for a range or factor as a text that is no number.
std::optional<float> TextToFloat(const QString& text)
{
    const auto value = TextToReal(text);
    return value ? ToFloat(*value) : std::nullopt;
}

std::optional<int> FindMapItem(const MapModel& model, const QString& name)
{
    // MapNames has the unused slot 0; never trust VarCount beyond it.
    const int last = std::min<int>(model.VarCount, static_cast<int>(model.MapNames.size()) - 1);
    for (int i = 1; i <= last; ++i) {
        if (UpperAscii(TextOfBytes(model.MapNames[i])) == name)
            return i;
    }
    return std::nullopt;
}

std::optional<int> FindColorScale(const QString& name)
{
    for (int j = 1; j <= kColorScaleCount; ++j) {
        if (UpperAscii(QString::fromLatin1(ColorScaleNames[j])) == name)
            return j;
    }
    return std::nullopt;
}

} // namespace

std::variant<BatchChoice, QString> ResolveBatchOptions(const BatchOptionTexts& options,
                                                       const MapModel& model)
{
    BatchChoice choice;

    const QString& mapValue = options[MAP];
    const auto percent = MapPercentage(mapValue);
    if (!percent || *percent < 1 || *percent > 99)
        return NoteB;   // accepted command lines never get here
    const auto item = FindMapItem(model, mapValue.left(mapValue.indexOf(u',')));
    if (!item)
        return MapNotFoundNote;
    choice.MapItem = *item;
    choice.Percent = *percent;

    const auto scale = FindColorScale(options[COLOR]);
    if (!scale)
        return ColorNotFoundNote;
    choice.ColorScaleIndex = *scale;

    choice.Inverted = options[INVERT] == u"YES" || options[INVERT] == u"TRUE";

    const auto pixel = TextToInteger(options[PIXEL]);
    if (!pixel)
        return PixelNotWholeNote;
    if (*pixel < 1 || *pixel > 9)
        return PixelOutOfRangeNote;
    choice.PixelScale = *pixel;

    const QString& range = options[RANGE];
    const qsizetype comma = range.indexOf(u',');
    if (comma < 0)
        return RangeNotNumbersNote;
    const auto bottom = TextToFloat(range.left(comma));
    const auto top = TextToFloat(range.mid(comma + 1));
    if (!bottom || !top)
        return RangeNotNumbersNote;
    choice.RangeBottom = *bottom;
    choice.RangeTop = *top;
    // Far from zero the 1 is lost in a float; the picture copes with a range
    // of a single point.
    if (choice.RangeTop - choice.RangeBottom == 0.0f)
        choice.RangeTop = choice.RangeBottom + 1.0f;

    const auto factor = TextToFloat(options[FACT]);
    if (!factor)
        return FactorNotNumberNote;
    choice.Multiplier = *factor;

    choice.UnitText = options[UNIT];
    return choice;
}

} // namespace tv
