// The command line on any arguments, then what an accepted one leads to: the
// keyword checks against a small map and the plan of the run with the names
// of every file it reads and writes. Nothing may crash; every refusal is one
// of the designed notes; every accepted value keeps its designed form; no
// name of a plan is empty.
//
// Input: the program path, then the arguments, separated by NUL bytes; each
// taken as the bytes of a command-line argument (not UTF-8 kept as such).

#include <algorithm>
#include <cmath>
#include <variant>

#include <QStringList>

#include "batch/batch_names.h"
#include "batch/batch_options.h"
#include "batch/batch_plan.h"
#include "batch/command_line.h"
#include "fuzz_target.h"
#include "map/color_scales.h"
#include "map/perceptual_scales.h"
#include "map/map_reader.h"
#include "platform/file_names.h"
#include "platform/text_rules.h"

namespace tv {
namespace {

const MapModel& SmallMap()
{
    static const MapModel model = [] {
        MapReadResult read = ParseMapData("4 3 2 2\n"
                                          "2 Depth\n"
                                          "1 Temperature\n"
                                          "3   Sea level\n"
                                          "0 10 -1\n"
                                          "25.5 120 1\n"
                                          "1 1 3.5 10 0\n"
                                          "2 1 4 12.5 0.5\n"
                                          "1 2 5 20 -0.5\n"
                                          "2 2 6.25 35 1\n",
                                          "small.txt");
        FUZZ_CHECK(read.status == MapReadStatus::Ok, read.error);
        return std::move(read.model);
    }();
    return model;
}

std::string Shown(const QString& text)
{
    return text.toUtf8().toStdString();
}

std::string Shown(const BatchOptionTexts& options)
{
    std::string shown;
    for (int i = 0; i < kBatchOptionCount; ++i)
        shown += Shown(BatchKeywords[i]) + Shown(options[i]) + " ";
    return shown;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

void CheckAccepted(const QStringList& arguments, const BatchOptionTexts& options)
{
    const std::string shown = Shown(options);
    FUZZ_CHECK(arguments.size() >= kRequiredBatchOptions, shown);
    for (int i = 0; i < kBatchOptionCount; ++i) {
        const QString& value = options[i];
        FUZZ_CHECK(i >= kRequiredBatchOptions || !value.isEmpty(), shown);
        // File names are kept whole; the other values are cut to the stored length.
        if (i != LOAD && i != SAVE)
            FUZZ_CHECK(value.size() <= kMaxTextLength, shown);
        if (i != LOAD && i != SAVE)
            FUZZ_CHECK(UpperAscii(value) == value, shown + ": a value kept lower-case letters");
    }
    FUZZ_CHECK(!options[MULT].contains(u' ') && !options[POSTER].contains(u' '), shown);
    const auto percent = MapPercentage(options[MAP]);
    FUZZ_CHECK(percent && *percent >= 1 && *percent <= 99, shown);
}

bool IsOneOf(const QString& note, std::initializer_list<const QString*> notes)
{
    return std::any_of(notes.begin(), notes.end(), [&](const QString* n) { return *n == note; });
}

// Whether ResolveBatchOptions took every check; the choice is then checked.
bool CheckResolved(const BatchOptionTexts& options)
{
    const std::variant<BatchChoice, QString> resolved = ResolveBatchOptions(options, SmallMap());
    const std::string shown = Shown(options);
    if (const QString* note = std::get_if<QString>(&resolved)) {
        FUZZ_CHECK(IsOneOf(*note, {&MapNotFoundNote, &ColorNotFoundNote, &PixelOutOfRangeNote,
                                   &PixelNotWholeNote, &RangeNotNumbersNote, &FactorNotNumberNote,
                                   &NoDataNotNumberNote, &NoDataColorNote}),
                   shown + ": unknown note " + Shown(*note));
        return false;
    }
    const BatchChoice& choice = std::get<BatchChoice>(resolved);
    FUZZ_CHECK(choice.MapItem >= 1 && choice.MapItem <= SmallMap().VarCount, shown);
    FUZZ_CHECK(choice.Percent == MapPercentage(options[MAP]), shown);
    FUZZ_CHECK(choice.ColorScaleIndex >= 1 && choice.ColorScaleIndex <= kAllColorScaleCount, shown);
    FUZZ_CHECK(choice.PixelScale >= 1 && choice.PixelScale <= 9, shown);
    FUZZ_CHECK(IsFinite(choice.RangeBottom) && IsFinite(choice.RangeTop) && IsFinite(choice.Multiplier),
               shown);
    FUZZ_CHECK(choice.RangeTop != choice.RangeBottom || choice.RangeBottom + 1.0f == choice.RangeBottom,
               shown);
    FUZZ_CHECK(choice.UnitText == options[UNIT], shown);
    return true;
}

bool IsPictureName(const QString& name)
{
    return name.endsWith(QStringLiteral(".BMP"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".PNG"), Qt::CaseInsensitive);
}

void CheckFile(const BatchPlan& plan, std::int64_t index, const QString& rangePart,
               const std::string& shown)
{
    const BatchFile file = plan.File(index);
    const std::string where = shown + ": file " + std::to_string(index);
    FUZZ_CHECK(!file.DataName.isEmpty(), where + " has no name");
    const QString picture = plan.PictureName(file, rangePart);
    FUZZ_CHECK(!picture.isEmpty() && IsPictureName(picture), where + ": picture " + Shown(picture));
    if (plan.RunKind() == BatchPlan::Kind::Single)
        return;
    FUZZ_CHECK(file.Number >= 1 && file.Number <= plan.Columns() && file.Day >= 1 &&
                   file.Day <= plan.Rows(),
               where + " is number " + std::to_string(file.Number) + " of day " +
                   std::to_string(file.Day));
    FUZZ_CHECK(std::int64_t{file.Day - 1} * plan.Columns() + file.Number - 1 == index, where);
    if (plan.RunKind() == BatchPlan::Kind::Poster) {
        const bool digits = std::all_of(file.DatePart.begin(), file.DatePart.end(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
        FUZZ_CHECK(file.DatePart.size() >= 8 && digits, where + ": date " + Shown(file.DatePart));
    }
}

void CheckPlan(const BatchOptionTexts& options, bool resolved)
{
    const std::variant<BatchPlan, QString> planned = PlanBatch(options);
    const std::string shown = Shown(options);
    if (const QString* note = std::get_if<QString>(&planned)) {
        // A name the system cannot take is refused for any run, naming its
        // keyword: too long, or a picture name without a name part or at a
        // folder or device (a series' date may hold a "/").
        if (note->startsWith(QStringLiteral("File name from LOAD= too long: "))
            || note->startsWith(QStringLiteral("File name from SAVE= ")))
            return;
        FUZZ_CHECK(options[MULT] != u"1", shown + ": a single run refused");
        FUZZ_CHECK(IsOneOf(*note, {&MultNote, &MultCountNote, &PosterNote, &PosterDateNote,
                                   &PosterEmptyNote}),
                   shown + ": unknown note " + Shown(*note));
        return;
    }
    const BatchPlan& plan = std::get<BatchPlan>(planned);
    const std::int64_t count = plan.FileCount();
    FUZZ_CHECK(count >= 0 && plan.Rows() >= 1 && plan.Columns() >= 0, shown);
    if (plan.RunKind() != BatchPlan::Kind::Single)
        FUZZ_CHECK(count >= 1, shown + ": a series of no files");
    if (options[MULT] == u"1")
        FUZZ_CHECK(plan.RunKind() == BatchPlan::Kind::Single && count == 1, shown);
    if (plan.RunKind() == BatchPlan::Kind::Poster)
        FUZZ_CHECK(count >= 1, shown + ": an empty poster");

    // Series and posters are named after RANGE once the first file has been
    // read and checked; a RANGE the checks took must also make a name.
    QString rangePart;
    if (plan.NamesNeedRange()) {
        const std::optional<QString> part = RangePart(options[RANGE]);
        if (resolved)
            FUZZ_CHECK(part.has_value(), shown + ": RANGE passed the checks but makes no name");
        if (!part)
            return;
        rangePart = *part;
        FUZZ_CHECK(!rangePart.isEmpty(), shown);
    }
    // The ends and the middle of the run, never all of a run of millions.
    for (const std::int64_t index : {std::int64_t{0}, std::int64_t{1}, count / 2, count - 2, count - 1})
        if (index >= 0 && index < count)
            CheckFile(plan, index, rangePart, shown);
    if (plan.RunKind() == BatchPlan::Kind::Poster) {
        const QString poster = plan.PosterName(rangePart);
        FUZZ_CHECK(IsPictureName(poster) && FileNamePart(poster).startsWith(u"POSTER"),
                   shown + ": poster " + Shown(poster));
    }
}

} // namespace
} // namespace tv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv;
    static const bool locale = (fuzz::UseCLocale(), true);
    (void)locale;

    fuzz::FieldReader fields(data, size);
    const std::string_view program = fields.Next();
    const QString programPath = FileNameText(QByteArray(program.data(), program.size()));
    QStringList arguments;
    while (!fields.AtEnd() && arguments.size() < 64) {
        const std::string_view argument = fields.Next();
        arguments << FileNameText(QByteArray(argument.data(), argument.size()));
    }

    const CommandLineVerdict verdict = JudgeCommandLine(programPath, arguments);
    const CommandLineVerdict again = JudgeCommandLine(programPath, arguments);
    FUZZ_CHECK(verdict.Accepted == again.Accepted && verdict.Note == again.Note &&
                   verdict.Options == again.Options,
               "two judgements differ");
    if (!verdict.Accepted) {
        FUZZ_CHECK(verdict.Note == NoteA || verdict.Note == NoteB, Shown(verdict.Note));
        return 0;
    }
    CheckAccepted(arguments, verdict.Options);
    CheckPlan(verdict.Options, CheckResolved(verdict.Options));
    return 0;
}
