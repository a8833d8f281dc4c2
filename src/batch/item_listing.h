#pragma once
// What a data file holds, as `tessaview --items [--json] FILE` prints it: the
// reader, the grid, and per map item its name, value position, range and
// no-data value; for a raster also its CRS and geotransform. Numbers are
// written in the shortest text that reads back as the same number.

#include <QByteArray>
#include <QString>

#include "map/map_model.h"

namespace tv {

// The listing of a model read from `fileName` (shown as given), one fact a
// line and a table of the items; control characters escaped for a terminal.
QString ItemListingText(const MapModel& model, const QString& fileName);

// The same facts as one JSON object in UTF-8, ending in a newline. Keys:
//   file, reader, columns, rows,
//   crs (WKT or null), epsg (number or null), geotransform (six numbers or null),
//   items: [{number, name, value_position, bottom, top, no_data}]
// no_data is a number, "nan", "inf" or "-inf", or null where there is none.
QByteArray ItemListingJson(const MapModel& model, const QString& fileName);

struct ItemListingRun {
    int Status = 1;    // 0 listed, 1 the file could not be read
    QByteArray Output; // for standard output
    QString Error;     // lines for standard error, each without the program's name
};

// Reads `fileName` as a load does and lists it; a file that does not read
// gets its load message and status 1.
ItemListingRun ListItems(const QString& fileName, bool json);

// The text and the JSON number of a float or double, shortest round trip:
// 0.1f gives "0.1", 1e20 "1e+20".
QString ExactNumberText(float value);
QString ExactNumberText(double value);

} // namespace tv
