#include "batch/batch_plan.h"

#include <algorithm>

#include "numeric/date_clss.h"

namespace tv {

std::variant<BatchPlan, QString> PlanBatch(const BatchOptionTexts& options)
{
    BatchPlan plan;
    plan.load_ = options[LOAD];
    plan.save_ = options[SAVE];
    if (options[MULT] == QLatin1String("1"))
        return plan;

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
        return plan;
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
    return plan;
}

std::int64_t BatchPlan::FileCount() const
{
    return std::int64_t{rows_} * columns_;
}

QString BatchPlan::DatePartOfDay(int day) const
{
    if (kind_ != Kind::Poster)
        return seriesDate_;
    TDate date;
    date.DayNumber = firstDay_ + day - 1;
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
    return SeriesSaveName(saveBase_, file.DatePart, file.Number, rangePart);
}

QString BatchPlan::PosterName(const QString& rangePart) const
{
    return PosterSaveName(saveBase_, DatePartOfDay(1), DatePartOfDay(rows_), columns_, rangePart);
}

} // namespace tv
