#include "batch/batch_options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "map/perceptual_scales.h"
#include "map/picture_size.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

const QString FileNotFoundNote = QStringLiteral("File not found!");
const QString MapNotFoundNote = QStringLiteral("Map variable not found in map file.");
const QString ColorNotFoundNote = QStringLiteral("Color range not available.");
const QString PixelOutOfRangeNote = QStringLiteral("Pixel scale out of range (1..9).");
const QString PixelNotWholeNote = QStringLiteral("Pixel scale must be a whole number (1..9).");
const QString PixelReductionNote =
    QStringLiteral("Pixel scale below 1 must be 1/2, 1/4, 1/8, 1/16, 1/32 or 1/64.");
const QString RangeNotNumbersNote = QStringLiteral("Range must be two numbers: bottom,top.");
const QString FactorNotNumberNote = QStringLiteral("Factor must be a number.");
const QString NoDataNotNumberNote = QStringLiteral("NoData must be a number.");
const QString NoDataColorNote = QStringLiteral("NoDataColor must be a colour written #rrggbb.");
const QString MultNote = QStringLiteral(
    "Mult must be a count, a comma and a date written as month/day/year, for example 5,03/01/2004.");
const QString MultCountNote =
    QStringLiteral("Mult must count at least 1 file before its comma, for example 5,03/01/2004.");
const QString PosterNote =
    QStringLiteral("Poster must be a number of rows (days), optionally followed by \",C\".");
const QString PosterDateNote = QStringLiteral(
    "A poster needs its Mult date written as two-digit month, day and four-digit year "
    "from year 1 on, for example 4,01/01/2008.");
const QString PosterEmptyNote =
    QStringLiteral("A poster needs at least one row (day) and one data file per day.");

const QString FramesNote = QStringLiteral("Frames must be ITEMS or FILES.");
const QString FramesFilesNote = QStringLiteral(
    "FRAMES=FILES takes the files of a series as frames and needs MULT= with a count and a date, "
    "for example MULT=5,03/01/2004.");
const QString FramesPosterNote = QStringLiteral("A poster (POSTER=) is one picture and cannot be "
                                                "drawn as frames: leave out FRAMES= or POSTER=.");
const QString FramesSaveNote =
    QStringLiteral("With FRAMES=, SAVE= names the animation: an animated PNG ending in .png or an "
                   "MP4 video ending in .mp4.");
const QString DelayNote =
    QStringLiteral("Delay must be a whole number of milliseconds, 10..10000.");

namespace {

// The characters of `text` from `from`, at most `count`, as a whole number
// when they are exactly `count` ASCII digits.
std::optional<int> FixedDigits(const QString& text, qsizetype from, int count)
{
    // mid() returns fewer characters near the end of the text, so a cut-off field fails the size
    // test instead of passing as a shorter number.
    const QString part = text.mid(from, count);
    if (part.size() != count)
        return std::nullopt;
    int value = 0;
    for (const QChar ch : part) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
    }
    return value;
}


std::string UpperAsciiBytes(std::string bytes)
{
    for (char& byte : bytes) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    }
    return bytes;
}

// The command line and the data file both carry bytes; they are compared as
// bytes, so a name that is not UTF-8 is found as well as one that is.
std::optional<int> FindMapItem(const MapModel& model, const QString& name)
{
    const std::string wanted = UpperAsciiBytes(FileNameString(name));
    // MapNames has the unused slot 0; never trust VarCount beyond it.
    const int last = std::min<int>(model.VarCount, static_cast<int>(model.MapNames.size()) - 1);
    // With no names at all, last is -1 and the loop does not run. Of several items with the same
    // name the first is taken.
    for (int i = 1; i <= last; ++i) {
        if (UpperAsciiBytes(model.MapNames[i]) == wanted)
            return i;
    }
    return std::nullopt;
}

// With FRAMES=ITEMS, every item whose name begins with `name`, compared as
// FindMapItem compares, in the file's order.
std::vector<int> FindMapItemsBeginningWith(const MapModel& model, const QString& name)
{
    const std::string wanted = UpperAsciiBytes(FileNameString(name));
    const int last = std::min<int>(model.VarCount, static_cast<int>(model.MapNames.size()) - 1);
    std::vector<int> items;
    for (int i = 1; i <= last; ++i) {
        if (UpperAsciiBytes(model.MapNames[i]).starts_with(wanted))
            items.push_back(i);
    }
    return items;
}

std::optional<int> FindColorScale(const QString& name)
{
    for (int j = 1; j <= kAllColorScaleCount; ++j) {
        // Only the table's name is upper-cased here, so the wanted name must already be in upper
        // case, as JudgeCommandLine delivers it.
        if (UpperAscii(QString::fromLatin1(ScaleName(j))) == name)
            return j;
    }
    return std::nullopt;
}

} // namespace

std::optional<MultValue> ParseMult(const QString& mult)
{
    const qsizetype c = mult.indexOf(u',');
    if (c < 0)
        return std::nullopt;   // a series needs its date
    const auto count = TextToInteger(mult.left(c));
    if (!count)
        return std::nullopt;

    // The fields sit at fixed distances from the comma, so month and day need their leading zeros.
    // In 5,03/01/2004 the comma is at 1, the month at 2, the day at 5 and the year at 8, which
    // gives Count 5 and DateText 20040301.
    MultValue value;
    value.Count = *count;
    // mid() stops at the end of a value that is too short.
    value.DateText = mult.mid(c + 7, 4) + mult.mid(c + 1, 2) + mult.mid(c + 4, 2);
    const auto month = FixedDigits(mult, c + 1, 2);
    const auto day = FixedDigits(mult, c + 4, 2);
    const auto year = FixedDigits(mult, c + 7, 4);
    // A field that is not all digits becomes 0, but a day written 00 gives 0 too; DateIsWellFormed
    // tells the two apart.
    value.Month = month.value_or(0);
    value.Day = day.value_or(0);
    value.Year = year.value_or(0);
    // Any month and day enter the day-number formula (month 13 is January of
    // the next year, day 00 the last day of the month before); only what
    // cannot be counted at all is refused.
    value.DateIsWellFormed = month && day && year && value.Year >= 1;
    return value;
}

std::optional<PosterValue> ParsePoster(const QString& poster)
{
    const qsizetype c = poster.indexOf(u',');
    const auto rows = TextToInteger(c < 0 ? poster : poster.left(c));
    if (!rows)
        return std::nullopt;
    PosterValue value;
    value.Rows = *rows;
    // The size test keeps at() inside the text when the comma comes last. A value of 7,C gives 7
    // rows with Cut set.
    value.Cut = c >= 0 && c + 1 < poster.size() && poster.at(c + 1) == u'C';
    return value;
}

std::variant<MultValue, QString> CheckMult(const QString& mult)
{
    const std::optional<MultValue> value = ParseMult(mult);
    if (!value)
        return MultNote;
    // A series of no files would end as if it had written them.
    if (value->Count < 1)
        return MultCountNote;
    return *value;
}

std::variant<PosterValue, QString> CheckPoster(const QString& poster, const MultValue& mult)
{
    const std::optional<PosterValue> value = ParsePoster(poster);
    if (!value)
        return PosterNote;
    if (!mult.DateIsWellFormed)
        return PosterDateNote;
    if (value->Rows < 1 || mult.Count < 1)
        return PosterEmptyNote;
    return *value;
}

std::variant<BatchChoice, QString> ResolveBatchOptions(const BatchOptionTexts& options,
                                                       const MapModel& model)
{
    BatchChoice choice;

    const QString& mapValue = options[MAP];
    const auto percent = MapPercentage(mapValue);
    if (!percent || *percent < 1 || *percent > 99)
        return NoteB;   // accepted command lines never get here
    const QString name = mapValue.left(mapValue.indexOf(u','));
    if (options[FRAMES] == u"ITEMS") {
        choice.FrameItems = FindMapItemsBeginningWith(model, name);
        if (choice.FrameItems.empty())
            return MapNotFoundNote;
        // The window shows and remembers the first frame's item, when it is
        // one of the Map menu's 100; frames beyond them are drawn only.
        choice.MapItem = choice.FrameItems.front() <= kMaxMapItems ? choice.FrameItems.front() : 1;
    } else {
        const auto item = FindMapItem(model, name);
        if (!item)
            return MapNotFoundNote;
        choice.MapItem = *item;
        choice.FrameItems = {*item};
    }
    choice.Percent = *percent;

    const auto scale = FindColorScale(options[COLOR]);
    if (!scale)
        return ColorNotFoundNote;
    choice.ColorScaleIndex = *scale;

    choice.Inverted = options[INVERT] == u"YES" || options[INVERT] == u"TRUE";

    // 1/k pixel a cell draws the picture of the grid reduced k times.
    if (const QString& value = options[PIXEL]; value.startsWith(QLatin1String("1/"))) {
        const auto reduction = TextToInteger(value.mid(2));
        if (!reduction || !IsPixelReduction(*reduction))
            return PixelReductionNote;
        choice.PixelScale = 1;
        choice.PixelReduction = *reduction;
    } else {
        const auto pixel = TextToInteger(value);
        if (!pixel)
            return PixelNotWholeNote;
        if (*pixel < 1 || *pixel > 9)
            return PixelOutOfRangeNote;
        choice.PixelScale = *pixel;
    }

    const QString& range = options[RANGE];
    if (RangeIsAll(range)) {
        choice.RangeAll = true;
    } else {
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
    }

    const auto factor = TextToFloat(options[FACT]);
    if (!factor)
        return FactorNotNumberNote;
    choice.Multiplier = *factor;

    choice.UnitText = options[UNIT];

    if (!options[NODATA].isEmpty()) {
        const auto value = TextToFloat(options[NODATA]);
        if (!value || std::isnan(*value))
            return NoDataNotNumberNote;
        choice.NoData.InForce = true;
        choice.NoData.Value = *value;
    }
    if (!options[NODATACOLOR].isEmpty()) {
        const auto color = ColorOfHexText(options[NODATACOLOR]);
        if (!color)
            return NoDataColorNote;
        choice.NoData.Color = *color;
    }
    return choice;
}

bool RangeIsAll(const QString& range)
{
    return UpperAscii(range) == u"ALL";
}

std::variant<AnimationChoice, QString> CheckAnimation(const BatchOptionTexts& options)
{
    AnimationChoice choice;
    const QString& frames = options[FRAMES];
    if (frames == u"ITEMS")
        choice.FramesOf = AnimationChoice::Frames::Items;
    else if (frames == u"FILES")
        choice.FramesOf = AnimationChoice::Frames::Files;
    else if (!frames.isEmpty())
        return FramesNote;
    if (!options[DELAY].isEmpty()) {
        const auto delay = TextToInteger(options[DELAY]);
        if (!delay || *delay < kMinDelayMs || *delay > kMaxDelayMs)
            return DelayNote;
        choice.DelayMs = *delay;
    }
    if (choice.FramesOf == AnimationChoice::Frames::None)
        return choice;
    const bool series = options[MULT] != u"1";
    if (choice.FramesOf == AnimationChoice::Frames::Files && !series)
        return FramesFilesNote;
    if (series && !options[POSTER].isEmpty())
        return FramesPosterNote;
    const QString& save = options[SAVE];
    if (!save.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
        && !save.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive))
        return FramesSaveNote;
    return choice;
}

std::function<int(const MapModel& header)> BatchKeptPosition(const BatchOptionTexts& options)
{
    // The frames of a file's items are all drawn from it: every value is kept.
    if (options[FRAMES] == u"ITEMS")
        return {};
    return [options](const MapModel& header) {
        const std::variant<BatchChoice, QString> resolved = ResolveBatchOptions(options, header);
        const BatchChoice* choice = std::get_if<BatchChoice>(&resolved);
        if (!choice || choice->MapItem < 1 || std::size_t(choice->MapItem) >= header.MapValueIndex.size())
            return 0;
        return header.MapValueIndex[std::size_t(choice->MapItem)];
    };
}

} // namespace tv
