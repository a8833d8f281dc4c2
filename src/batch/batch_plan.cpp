#include "batch/batch_plan.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <vector>

#include <sys/stat.h>

#include "numeric/date_clss.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/text_rules.h"

namespace tv {

namespace {

// Every range part has the same length: two codes of 6 characters.
const QString kRangePartOfItsLength = QStringLiteral("000+00000+00");

std::optional<QString> NameLimitNote(const QString& keyword, const QString& name)
{
    const std::optional<QString> problem = PathLimitProblem(name);
    if (!problem)
        return std::nullopt;
    return QStringLiteral("File name from %1 too long: %2.").arg(keyword, *problem);
}

// The longest names of the run are those of its last file (the number part
// only grows) and the poster's; checked before anything is read, so a name
// the system cannot take stops the run before it has done half its work.
std::optional<QString> CheckNameLimits(const BatchPlan& plan)
{
    const std::int64_t count = plan.FileCount();
    if (count < 1)
        return std::nullopt;
    const BatchFile last = plan.File(count - 1);
    if (auto note = NameLimitNote(BatchKeywords[LOAD], last.DataName))
        return note;
    const QString picture = plan.RunKind() == BatchPlan::Kind::Poster
                              ? plan.PosterName(kRangePartOfItsLength)
                              : plan.PictureName(last, kRangePartOfItsLength);
    return NameLimitNote(BatchKeywords[SAVE], picture);
}

std::optional<QString> SaveNote(const QString& problem, const QString& name)
{
    return QStringLiteral("File name from %1 %2: \"%3\".")
        .arg(BatchKeywords[SAVE], problem, ShownFileName(name));
}

// What stands at `name` now, when it is not a plain file or nothing.
std::optional<QString> SpecialFileKind(const QString& name)
{
    struct stat info {};
    if (::stat(FileNameBytes(name).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("names a folder");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("names a device");
    return QStringLiteral("names a special file");
}

// A picture needs a name of its own ("out/", "/", "." and ".." give none but
// the extension, a hidden ".BMP") and a place that is not a folder or a
// device; SAVE=/dev/null would otherwise write /dev/null.BMP.
std::optional<QString> CheckSaveTargets(const BatchPlan& plan, const QString& save)
{
    if (const std::optional<QString> kind = SpecialFileKind(save); kind && *kind != "names a folder")
        return SaveNote(*kind, save);
    std::vector<QString> names;
    if (plan.RunKind() == BatchPlan::Kind::Poster) {
        names.push_back(plan.PosterName(kRangePartOfItsLength));
    } else if (plan.FileCount() > 0) {
        names.push_back(plan.PictureName(plan.File(0), kRangePartOfItsLength));
        names.push_back(plan.PictureName(plan.File(plan.FileCount() - 1), kRangePartOfItsLength));
    }
    for (const QString& name : names) {
        const QString part = FileNamePart(name);
        if (part.isEmpty() || part.startsWith(u'.'))
            return SaveNote(QStringLiteral("has no name part"), name);
        if (const std::optional<QString> kind = SpecialFileKind(name))
            return SaveNote(*kind, name);
    }
    return std::nullopt;
}

std::variant<BatchPlan, QString> Checked(BatchPlan plan, const QString& save)
{
    if (const std::optional<QString> note = CheckNameLimits(plan))
        return *note;
    if (const std::optional<QString> note = CheckSaveTargets(plan, save))
        return *note;
    return plan;
}

} // namespace

std::variant<BatchPlan, QString> PlanBatch(const BatchOptionTexts& options)
{
    BatchPlan plan;
    plan.load_ = options[LOAD];
    plan.save_ = options[SAVE];
    plan.extension_ = PictureExtension(options[SAVE]);
    if (options[MULT] == QLatin1String("1"))
        return Checked(plan, options[SAVE]);

    const std::variant<MultValue, QString> mult = CheckMult(options[MULT]);
    if (const QString* note = std::get_if<QString>(&mult))
        return *note;
    const MultValue& value = std::get<MultValue>(mult);
    plan.loadParts_ = SplitLoadName(options[LOAD]);
    plan.saveBase_ = SaveBase(options[SAVE]);
    plan.columns_ = std::max(value.Count, 0);
    if (options[POSTER].isEmpty()) {
        plan.kind_ = BatchPlan::Kind::Series;
        plan.seriesDate_ = value.DateText;
        return Checked(plan, options[SAVE]);
    }

    const std::variant<PosterValue, QString> poster = CheckPoster(options[POSTER], value);
    if (const QString* note = std::get_if<QString>(&poster))
        return *note;
    plan.kind_ = BatchPlan::Kind::Poster;
    plan.rows_ = std::get<PosterValue>(poster).Rows;
    plan.cut_ = std::get<PosterValue>(poster).Cut;
    TDate date;
    date.SetDate(value.Day, value.Month, value.Year);
    plan.firstDay_ = date.DayNumber;
    return Checked(plan, options[SAVE]);
}

std::int64_t BatchPlan::FileCount() const
{
    return std::int64_t{rows_} * columns_;
}

QString BatchPlan::DatePartOfDay(int day) const
{
    if (kind_ != Kind::Poster)
        return seriesDate_;
    // A poster of some two billion days stops at the calendar's last day
    // number; it is far too tall to be made, and refused before any tile.
    TDate date;
    date.DayNumber = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{firstDay_} + day - 1, std::numeric_limits<std::int32_t>::max()));
    std::int32_t d = 0, month = 0, year = 0;
    date.GetDate(d, month, year);
    return DatePart(year, month, d);
}

BatchFile BatchPlan::File(std::int64_t index) const
{
    BatchFile file;
    if (kind_ == Kind::Single) {
        file.DataName = load_;
        return file;
    }
    file.Day = static_cast<int>(index / columns_) + 1;
    file.Number = static_cast<int>(index % columns_) + 1;
    file.DatePart = DatePartOfDay(file.Day);
    file.DataName = SeriesDataName(loadParts_, file.DatePart, file.Number);
    return file;
}

QString BatchPlan::PictureName(const BatchFile& file, const QString& rangePart) const
{
    if (kind_ == Kind::Single)
        return SingleRunSaveName(save_);
    return SeriesSaveName(saveBase_, file.DatePart, file.Number, rangePart, extension_);
}

QString BatchPlan::PosterName(const QString& rangePart) const
{
    return PosterSaveName(saveBase_, DatePartOfDay(1), DatePartOfDay(rows_), columns_, rangePart,
                          extension_);
}

} // namespace tv
