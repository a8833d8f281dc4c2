/*
 * Gathers the values of one grid cell as plot points, either over the items of one model or over a
 * list of files. Both gatherers add one point for each item or file, leaving its value empty where
 * there is none, so that a point's index stays the index of its frame. PlotValue decides what
 * counts as a value and on which scale, and DateInName looks for a date in each name. TabSeparated
 * turns the finished points into text.
 */
#include "main_window/cell_values.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

#include "map/data_file.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

bool CellValues::Dated() const
{
    // The check for emptiness is needed because all_of is true for no points at all, and users of
    // a dated set read its first point.
    return !Points.empty() && std::all_of(Points.begin(), Points.end(), [](const CellPoint& p) {
        return p.When.has_value();
    });
}

std::optional<QDateTime> DateInName(const QString& name)
{
    // The looks behind and ahead refuse a digit on either side, so a date is not cut out of a
    // longer number: "12004-03-12" does not match.
    static const QRegularExpression dashed(
        QStringLiteral("(?<!\\d)(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}))?(?!\\d)"));
    static const QRegularExpression packed(
        QStringLiteral("(?<!\\d)(\\d{4})(\\d{2})(\\d{2})(?!\\d)"));
    // The packed form is tried only when no dashed one is found. A dashed match that is no real
    // date ends the search: "2004-13-40 20040312" gives nothing.
    QRegularExpressionMatch match = dashed.match(name);
    if (!match.hasMatch())
        match = packed.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    // The packed pattern has three groups and the dashed one may lack its time; both then mean
    // midnight.
    if (match.lastCapturedIndex() >= 5 && !match.captured(4).isEmpty()) {
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

std::optional<double> PlotValue(const MapModel& model, int item, int row, int column,
                                const ViewSettings& view)
{
    // Items count from 1, rows and columns from 0 with MaxRow and MaxColumn included. Anything
    // outside is a hole, which lets callers pass an item number the model may not have.
    if (item < 1 || item > model.VarCount || row < 0 || row > model.MaxRow || column < 0
        || column > model.MaxColumn)
        return std::nullopt;
    const float* cell = model.Cell(row, column);
    const int slot = model.ValueSlot(model.MapValueIndex[std::size_t(item)]);
    if (cell == nullptr || slot < 0)
        return std::nullopt;
    // The no-data mark is compared with the value as stored, before the multiplier is applied.
    const float value = cell[slot];
    if (view.NoData.Marks(value) || !std::isfinite(value))
        return std::nullopt;
    // On the scale the labels of the picture use.
    if (view.FixedRange)
        return static_cast<double>(static_cast<long double>(value) * view.Multiplier);
    return value;
}

namespace {
QString CellTitle(int column, int row)
{
    return QStringLiteral("Column %1, row %2").arg(column).arg(row);
}
} // namespace

CellValues CellOverItems(const MapModel& model, int column, int row, const ViewSettings& view)
{
    CellValues values;
    values.Column = column;
    values.Row = row;
    values.Title = CellTitle(column, row);
    for (int n = 1; n <= model.VarCount; ++n) {
        CellPoint point;
        point.Name = TextOfBytes(model.MapNames[std::size_t(n)]);
        point.Value = PlotValue(model, n, row, column, view);
        point.When = DateInName(point.Name);
        values.Points.push_back(std::move(point));
    }
    // CurrentMap counts from 1 and Points from 0: item 3 is point 2.
    values.Shown = view.CurrentMap - 1;
    return values;
}

CellValues CellOverFiles(const QStringList& files, int shownIndex, const MapModel& shownModel,
                         const std::string& itemName, int item, int column, int row,
                         const ViewSettings& view)
{
    CellValues values;
    values.Column = column;
    values.Row = row;
    values.Title = CellTitle(column, row) + QStringLiteral(", ") + TextOfBytes(itemName);
    values.Shown = shownIndex;
    // The first item of that name wins. The fallback number may exceed the file's VarCount;
    // PlotValue then returns a hole.
    const auto itemOf = [&](const MapModel& model) {
        for (int n = 1; n <= model.VarCount; ++n)
            if (model.MapNames[std::size_t(n)] == itemName)
                return n;
        return item;
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        CellPoint point;
        point.Name = ShownFileName(FileNamePart(files[i]));
        point.When = DateInName(point.Name);
        if (i == shownIndex) {
            point.Value = PlotValue(shownModel, itemOf(shownModel), row, column, view);
        } else {
            // Each file is read in full on the calling thread, and its model is dropped before the
            // next is read, so only one extra model is held at a time. A failed read still adds
            // its point, without a value.
            MapReadOptions options;
            DataFileRead data = ReadDataFile(FileNameString(files[i]), options);
            if (data.read.status == MapReadStatus::Ok)
                point.Value =
                    PlotValue(data.read.model, itemOf(data.read.model), row, column, view);
        }
        values.Points.push_back(std::move(point));
    }
    return values;
}

QString TabSeparated(const CellValues& values)
{
    QString text;
    for (const CellPoint& point : values.Points) {
        // The tab is written for a hole too, so each line has two columns.
        text += point.Name + QLatin1Char('\t');
        if (point.Value)
            text += FormatGeneral15(*point.Value);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace tv
