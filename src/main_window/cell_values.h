#pragma once
// One cell's values over the items of a file, or over the files of a
// series for one item: the points the cell plot shows, with the dates
// their names carry.

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

struct CellPoint {
    QString Name;                  // the item's name, or the file's
    std::optional<double> Value;   // none: a hole (no cell line, no data, a file that did not read)
    std::optional<QDateTime> When; // the date the name carries, if any
};

struct CellValues {
    int Column = 0; // the cell, as its cell lines number it
    int Row = 0;
    QString Title; // "Column 3, row 2", and the item for a series
    std::vector<CellPoint> Points;
    int Shown = -1; // 0-based: the point of the frame on show
    // Every name carries a date: the x axis is a time axis.
    bool Dated() const;
};

// The date and time a name carries: "2004-03-12", "2004-03-12 06:00" or
// "2004-03-12T06:00", or eight digits "20040312" standing alone; in UTC.
std::optional<QDateTime> DateInName(const QString& name);

// The value of a cell for the plot: at the item's value position, times the
// multiplier when the fixed range is in force; none for a hole.
std::optional<double> PlotValue(const MapModel& model, int item, int row, int column,
                                const ViewSettings& view);

// Cell (column, row) over every item of `model`.
CellValues CellOverItems(const MapModel& model, int column, int row, const ViewSettings& view);

// The same cell over the files of a series, for the item named `itemName`
// (by number `item` where a file lacks that name). The shown file's model
// is `shownModel`, read again for no file; the others are read here.
CellValues CellOverFiles(const QStringList& files, int shownIndex, const MapModel& shownModel,
                         const std::string& itemName, int item, int column, int row,
                         const ViewSettings& view);

// The points as tab-separated lines, "name<TAB>value", an empty value for a hole.
QString TabSeparated(const CellValues& values);

} // namespace tv
