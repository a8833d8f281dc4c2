/*
 * Lists the items of a data file, as a table for the terminal or as JSON. ListItems reads the file
 * and hands the model to ItemListingText or ItemListingJson; both take their entries from ItemsOf,
 * so the two forms agree on numbers, positions and ranges. Numbers are written so that they read
 * back to the same value, and JsonNumber quotes those JSON cannot express. The georeference is
 * given only for models that IsRaster accepts.
 */
#include "batch/item_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "map/data_file.h"
#include "map/map_place.h"
#include "platform/file_names.h"
#include "platform/terminal_text.h"
#include "platform/text_decoding.h"

namespace tv {
namespace {

const char kMapDataReader[] = "map data file";

// Without a precision, to_chars writes the shortest decimal that reads back to the same value of
// that type. The type therefore matters: 0.1f gives "0.1", but widened to double first it would
// give "0.10000000149011612". No terminating zero is written, so the length comes from `end`.
template <class Number>
QString ShortestText(Number value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return QStringLiteral("?"); // 64 characters hold any float or double
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

// What the listing says of one map item.
struct ItemFacts {
    int Number = 0;
    QString Name;
    // Index into the range and no-data vectors; it can differ from Number.
    int Position = 0;
    float Bottom = 0.0f;
    float Top = 0.0f;
    // Empty when the model has no value for the position, which is not the same as a no-data value
    // of NaN.
    std::optional<double> NoData;
};

// Every vector of the model carries an unused slot 0; a position outside the
// vectors (never from the readers) is shown as it is, its range as 0..0.
std::vector<ItemFacts> ItemsOf(const MapModel& model)
{
    std::vector<ItemFacts> items;
    // The smaller of the two counts wins: VarCount 5 with four names, slot 0 included, lists items
    // 1 to 3. The size becomes an int before 1 is taken off, so an empty vector gives -1 and the
    // loop does not run.
    const int last = std::min<int>(model.VarCount, int(model.MapNames.size()) - 1);
    for (int n = 1; n <= last; ++n) {
        ItemFacts item;
        item.Number = n;
        item.Name = TextOfBytes(model.MapNames[std::size_t(n)]);
        // An item beyond the end of the index vector takes its own number as its position.
        item.Position =
            std::size_t(n) < model.MapValueIndex.size() ? model.MapValueIndex[std::size_t(n)] : n;
        const auto p = std::size_t(item.Position);
        // The test for at least 1 is needed beside the size tests: slot 0 exists but is unused.
        // Where the test fails, Bottom and Top keep their 0.
        if (item.Position >= 1 && p < model.VarMinimum.size() && p < model.VarMaximum.size()) {
            item.Bottom = model.VarMinimum[p];
            item.Top = model.VarMaximum[p];
        }
        // Tested apart from the ranges, as the no-data vector may be shorter than they are.
        if (item.Position >= 1 && p < model.Source.NoData.size())
            item.NoData = model.Source.NoData[p];
        items.push_back(item);
    }
    return items;
}

// A model without a reader name counts as no raster, just like one from the map data reader, and
// its CRS and geotransform are then not listed.
bool IsRaster(const MapModel& model)
{
    return !model.Source.Reader.empty() && model.Source.Reader != kMapDataReader;
}

// "none" says there is no no-data value; "nan" says there is one and it is NaN.
QString NoDataText(const std::optional<double>& value)
{
    if (!value)
        return QStringLiteral("none");
    if (std::isnan(*value))
        return QStringLiteral("nan");
    return ExactNumberText(*value);
}

QString GeoTransformText(const DataSource& source, const QString& separator)
{
    QStringList numbers;
    for (const double number : source.GeoTransform)
        numbers << ExactNumberText(number);
    return numbers.join(separator);
}

// The min keeps the count of blanks from going negative, so a text wider than the column is
// returned uncut. "12" in a width of 5 gets three blanks before it.
QString PaddedLeft(const QString& text, qsizetype width)
{
    return QString(width - std::min(width, text.size()), u' ') + text;
}

QString PaddedRight(const QString& text, qsizetype width)
{
    return text + QString(width - std::min(width, text.size()), u' ');
}

void AppendJsonString(QString& json, const QString& text)
{
    json += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'"' || ch == u'\\') {
            json += u'\\';
            json += ch;
        } else if (ch.unicode() < 0x20) {
            json += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            json += ch;
            json += text.at(++i);
        } else if (ch.isSurrogate()) {
            json += QChar(0xFFFD); // JSON text is UTF-8: a lone half of a pair has no place in it
        } else {
            json += ch;
        }
    }
    json += u'"';
}

QString JsonString(const QString& text)
{
    QString json;
    AppendJsonString(json, text);
    return json;
}

// JSON has no number for NaN or the infinities, so they go out as quoted strings; a consumer must
// expect either type in these places.
QString JsonNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("\"nan\"");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("\"inf\"") : QStringLiteral("\"-inf\"");
    return ExactNumberText(value);
}

// Finite floats keep their own type, or the digits of the widened double would appear. Widening is
// harmless for the others, which become fixed words.
QString JsonNumber(float value)
{
    return std::isfinite(value) ? ExactNumberText(value) : JsonNumber(double(value));
}

} // namespace

// NaN is caught first because to_chars may add a sign or a suffix to it; here it has one spelling.
QString ExactNumberText(float value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return ShortestText(value);
}

QString ExactNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return ShortestText(value);
}

// The outer corners of the grid as the picture shows it (its first cell at
// the top left), exact, with latitude and longitude where PROJ gives them.
static QString CornersText(const MapModel& model)
{
    const DataSource& source = model.Source;
    // MaxColumn is one more than the number of cells. With MaxColumn 101 the right corners lie at
    // pixel 100, the outer edge of the last cell and not its centre.
    const double columns = model.MaxColumn - 1;
    const double rows = model.MaxRow - 1;
    // Built once and used for all four corners.
    const LatLonTransform toLatLon(source.CrsWkt);
    struct Corner {
        const char* name;
        double pixel, line;
    };
    const Corner corners[] = {{"Upper left: ", 0.0, 0.0},
                              {"Upper right:", columns, 0.0},
                              {"Lower left: ", 0.0, rows},
                              {"Lower right:", columns, rows}};
    QString text;
    for (const Corner& corner : corners) {
        const MapPoint point = PointAt(source.GeoTransform, corner.pixel, corner.line);
        text += QStringLiteral("%1 x %2  y %3")
                    .arg(QLatin1String(corner.name), ExactNumberText(point.X),
                         ExactNumberText(point.Y));
        if (const std::optional<LatLon> place = toLatLon.Of(point))
            text += QStringLiteral("  ") + QString::fromStdString(LatLonText(*place));
        text += u'\n';
    }
    return text;
}

// The file name, reader, CRS and item names each pass through TerminalText before they join the
// layout. The line breaks of the layout are added outside those calls, and ListItems asks for them
// to be kept when it turns the whole into bytes.
QString ItemListingText(const MapModel& model, const QString& fileName)
{
    const DataSource& source = model.Source;
    QString text;
    text += QStringLiteral("File: %1\n").arg(TerminalText(ShownFileName(fileName)));
    text += QStringLiteral("Reader: %1\n").arg(TerminalText(QString::fromStdString(source.Reader)));
    text += QStringLiteral("Grid: %1 columns x %2 rows\n")
                .arg(model.MaxColumn - 1)
                .arg(model.MaxRow - 1);
    // An EPSG code is preferred; the full CRS text is shown only when there is none.
    if (IsRaster(model)) {
        QString crs = QStringLiteral("none");
        if (source.Epsg > 0)
            crs = QStringLiteral("EPSG:%1").arg(source.Epsg);
        else if (!source.CrsWkt.empty())
            crs = TerminalText(QString::fromStdString(source.CrsWkt))
                + QStringLiteral(" (no EPSG code)");
        text += QStringLiteral("CRS: %1\n").arg(crs);
        text += QStringLiteral("Geotransform: %1\n")
                    .arg(source.HasGeoTransform ? GeoTransformText(source, QStringLiteral(" "))
                                                : QStringLiteral("none"));
        if (source.HasGeoTransform)
            text += CornersText(model);
    }
    const std::vector<ItemFacts> items = ItemsOf(model);
    text += QStringLiteral("Items: %1\n").arg(items.size());

    // A table whose columns fit their widest entry; the name comes last, as
    // names may hold blanks.
    const QStringList heads = {QStringLiteral("Item"), QStringLiteral("Value"),
                               QStringLiteral("Bottom"), QStringLiteral("Top"),
                               QStringLiteral("No-data")};
    std::vector<QStringList> rows;
    // The widths start from the headings, so a file without items still gets an aligned heading
    // line.
    std::array<qsizetype, 5> widths{};
    for (int i = 0; i < 5; ++i)
        widths[std::size_t(i)] = heads[i].size();
    // The cells are made and measured before a line is written, because the last item can still
    // widen a column.
    for (const ItemFacts& item : items) {
        const QStringList row = {QString::number(item.Number), QString::number(item.Position),
                                 ExactNumberText(item.Bottom), ExactNumberText(item.Top),
                                 NoDataText(item.NoData)};
        for (int i = 0; i < 5; ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], row[i].size());
        rows.push_back(row);
    }
    // Reads the widths by reference, so it may be called only after the loop above. The first four
    // columns are aligned right, the no-data column left, and the name is not padded.
    auto line = [&](const QStringList& cells, const QString& name) {
        QString out = QStringLiteral("  ");
        for (int i = 0; i < 4; ++i)
            out += PaddedLeft(cells[i], widths[std::size_t(i)]) + QStringLiteral("  ");
        out += PaddedRight(cells[4], widths[4]) + QStringLiteral("  ") + name;
        return out + u'\n';
    };
    text += line(heads, QStringLiteral("Name"));
    for (std::size_t k = 0; k < items.size(); ++k)
        text += line(rows[k], TerminalText(items[k].Name));
    return text;
}

// Every key is written in every case, with null where a value is absent, so a consumer need not
// test for keys. Unlike the table, it gives the CRS text and the EPSG code side by side.
QByteArray ItemListingJson(const MapModel& model, const QString& fileName)
{
    const DataSource& source = model.Source;
    const bool raster = IsRaster(model);
    QString json = QStringLiteral("{\n  \"file\": ");
    AppendJsonString(json, ShownFileName(fileName));
    json += QStringLiteral(",\n  \"reader\": ") + JsonString(QString::fromStdString(source.Reader));
    json += QStringLiteral(",\n  \"columns\": %1,\n  \"rows\": %2")
                .arg(model.MaxColumn - 1)
                .arg(model.MaxRow - 1);
    json += QStringLiteral(",\n  \"crs\": ")
          + (raster && !source.CrsWkt.empty() ? JsonString(QString::fromStdString(source.CrsWkt))
                                              : QStringLiteral("null"));
    json += QStringLiteral(",\n  \"epsg\": ")
          + (raster && source.Epsg > 0 ? QString::number(source.Epsg) : QStringLiteral("null"));
    QString geoTransform = QStringLiteral("null");
    if (raster && source.HasGeoTransform) {
        QStringList numbers;
        for (const double number : source.GeoTransform)
            numbers << JsonNumber(number);
        geoTransform = u'[' + numbers.join(QStringLiteral(", ")) + u']';
    }
    json += QStringLiteral(",\n  \"geotransform\": ") + geoTransform;
    json += QStringLiteral(",\n  \"items\": [");
    const std::vector<ItemFacts> items = ItemsOf(model);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const ItemFacts& item = items[k];
        // The comma goes before each item but the first, so none trails after the last.
        json += k == 0 ? QStringLiteral("\n") : QStringLiteral(",\n");
        json += QStringLiteral("    {\"number\": %1, \"name\": ").arg(item.Number);
        // Appended directly and not through arg, where a "%1" within a name would be taken for a
        // placeholder.
        AppendJsonString(json, item.Name);
        json += QStringLiteral(
                    ", \"value_position\": %1, \"bottom\": %2, \"top\": %3, \"no_data\": %4}")
                    .arg(item.Position)
                    .arg(JsonNumber(item.Bottom), JsonNumber(item.Top),
                         item.NoData ? JsonNumber(*item.NoData) : QStringLiteral("null"));
    }
    // Without items the bracket closes at once and the list reads "[]".
    json += items.empty() ? QStringLiteral("]\n}\n") : QStringLiteral("\n  ]\n}\n");
    return json.toUtf8();
}

ItemListingRun ListItems(const QString& fileName, bool json)
{
    ItemListingRun run;
    MapReadOptions options;
    // Only the names and ranges are listed; every value is still read and
    // checked, so a bad file gets the message a load gives.
    options.keepOnly = [](const MapModel& header) { return header.VarCount >= 1 ? 1 : 0; };
    DataFileRead data = ReadDataFile(FileNameString(fileName), options);
    // Gets its own wording with the file name; other failures pass on the reader's message.
    if (data.read.status == MapReadStatus::CannotOpen) {
        run.Error = QStringLiteral("cannot open %1").arg(ShownFileName(fileName));
        return run;
    }
    if (data.read.status != MapReadStatus::Ok) {
        run.Error = TextOfBytes(data.read.error);
        return run;
    }
    // A note can come with a successful read, so Error may hold text while Status is 0. Callers
    // must judge success by Status.
    if (!data.note.empty())
        run.Error = TextOfBytes(data.note);
    run.Status = 0;
    run.Output = json ? ItemListingJson(data.read.model, fileName)
                      : TerminalBytes(ItemListingText(data.read.model, fileName), LineBreaks::Kept);
    return run;
}

} // namespace tv
