// What --items prints: the text and the JSON of a map data file and of
// rasters (checked against GDAL's own reading of the same file), exact
// numbers, and the load message of a file that does not read.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/item_listing.h"
#include "map/data_file.h"
#include "map/map_reader.h"
#include "support/example_data.h"

#ifdef TESSAVIEW_HAS_GDAL
#include <gdal.h>
#include <ogr_srs_api.h>

#include "support/raster_fixtures.h"
#endif

namespace tv {
namespace {

// Checks a listing from two sides: what the formatters print for a model held in memory, and what
// a whole run returns for a file on disk. The in-memory tests start from one small parsed example,
// change its source fields or names, and compare the text line by line and the JSON after parsing
// it again. The tests on files write into a temporary folder, run the listing there and compare
// status, output and error with a direct load or with GDAL. The raster part builds only where GDAL
// is available.
MapModel ExampleModel()
{
    MapReadResult read = ParseMapData(ExampleMapText(), "small.txt");
    // EXPECT, not ASSERT: a failed ASSERT returns without a value, which a function with a result
    // does not allow. The parser's own error text goes into the failure message.
    EXPECT_EQ(read.status, MapReadStatus::Ok) << read.error;
    // The listing prints this field on its "Reader:" line. Here it is set by hand to the words
    // that ReadDataFile gives for such a file, which ReadsTheFileAsALoadDoes checks.
    read.model.Source.Reader = "map data file";
    // The model is a member of a local, not a local itself, so a plain return would copy it; the
    // move avoids that.
    return std::move(read.model);
}

// Turns listing bytes back into an object, so the tests compare values and not spacing or escapes.
// On bytes that do not parse it records a failure that shows them, then returns an empty object,
// so the caller's later checks fail without a crash.
QJsonObject ParsedJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << json.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// gtest makes a new fixture object for each test, so every test gets its own empty folder, which
// QTemporaryDir removes again when the object goes.
class ListedFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string Path(const char* name) const
    {
        return folder.filePath(QString::fromUtf8(name)).toStdString();
    }
    void Write(const char* name, const std::string& text) const
    {
        // Binary mode keeps each "\n" one byte on every platform. The stream is a temporary that
        // closes at the end of the statement, so the file is complete before anything reads it.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    QTemporaryDir folder;
};

// Two rules are checked together: the text is exactly the expected one, and reading it back gives
// the same value. The float and the double overload each need their own table, as the shortest
// text depends on the type.
TEST(ExactNumberText, IsTheShortestTextThatReadsBack)
{
    // 0.1f is not exactly 0.1, and widened to double it would print a long tail; as a float, "0.1"
    // already picks it out. One third needs eight digits, 0.33333334, and the smallest denormal
    // only one, 1e-45.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.1f, "0.1"},
        {25.5f, "25.5"},
        {-0.0f, "-0"},
        {1e20f, "1e+20"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {1.0f / 3.0f, "0.33333334"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExactNumberText(c.value), QString::fromLatin1(c.text));
        // NaN equals nothing, not even itself, so only finite values are read back. Negative zero
        // compares equal to zero here, so its sign is held by the text comparison alone.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtof(c.text, nullptr), c.value);
        }
    }
    // The same fractions need more digits as doubles: one third takes sixteen. The lowest float,
    // held as a double, takes seventeen, where the float table writes the largest float with
    // eight.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.1, "0.1"},
        {440720.0, "440720"},
        {-9999.0, "-9999"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-3.4028234663852886e38, "-3.4028234663852886e+38"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExactNumberText(c.value), QString::fromLatin1(c.text));
        if (!std::isnan(c.value)) {
            EXPECT_EQ(std::strtod(c.text, nullptr), c.value);
        }
    }
}

// The whole text is compared, so column widths count too. Numbers are aligned right, no-data and
// names left; Top is four wide because "25.5" is longer than its heading. For this file no CRS or
// geotransform line appears, while the GTiff model further down prints both as "none".
TEST(ItemListingText, ListsAMapDataFileItemByItem)
{
    const MapModel model = ExampleModel();
    EXPECT_EQ(ItemListingText(model, QStringLiteral("data/small.txt")),
              QStringLiteral("File: data/small.txt\n"
                             "Reader: map data file\n"
                             "Grid: 3 columns x 2 rows\n"
                             "Items: 2\n"
                             "  Item  Value  Bottom   Top  No-data  Name\n"
                             "     1      2      10   120  none     Depth\n"
                             "     2      1       0  25.5  none     Temperature\n"));
}

TEST(ItemListingJson, HoldsTheSameFactsUnderItsKeys)
{
    const QJsonObject json =
        ParsedJson(ItemListingJson(ExampleModel(), QStringLiteral("small.txt")));
    // QJsonObject gives its keys in sorted order, so the expected list is alphabetical. Comparing
    // the whole list catches an extra key as well as a missing one.
    EXPECT_EQ(json.keys(), (QStringList{"columns", "crs", "epsg", "file", "geotransform", "items",
                                        "reader", "rows"}));
    EXPECT_EQ(json["file"].toString(), "small.txt");
    EXPECT_EQ(json["reader"].toString(), "map data file");
    EXPECT_EQ(json["columns"].toInt(), 3);
    EXPECT_EQ(json["rows"].toInt(), 2);
    // A missing key would read as undefined, for which isNull() is false. This therefore checks
    // that the three keys are present and hold null.
    for (const char* key : {"crs", "epsg", "geotransform"})
        EXPECT_TRUE(json[key].isNull()) << key;
    const QJsonArray items = json["items"].toArray();
    // Fatal on a wrong count, since the loop below indexes both entries.
    ASSERT_EQ(items.size(), 2);
    // An item's number is its place in the listing, while its position says which value of a cell
    // it shows. They differ here: Depth is item 1 but shows value 2, and Temperature is item 2 but
    // shows value 1.
    const struct {
        const char* name;
        int position;
        double bottom, top;
    } expected[] = {{"Depth", 2, 10, 120}, {"Temperature", 1, 0, 25.5}};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n + 1);
        const QJsonObject item = items[n].toObject();
        EXPECT_EQ(item.keys(),
                  (QStringList{"bottom", "name", "no_data", "number", "top", "value_position"}));
        EXPECT_EQ(item["number"].toInt(), n + 1);
        EXPECT_EQ(item["name"].toString(), QString::fromLatin1(expected[n].name));
        EXPECT_EQ(item["value_position"].toInt(), expected[n].position);
        EXPECT_EQ(item["bottom"].toDouble(), expected[n].bottom);
        EXPECT_EQ(item["top"].toDouble(), expected[n].top);
        EXPECT_TRUE(item["no_data"].isNull());
    }
}

// Names come from files: quotes, backslashes, control characters and bytes
// that are not UTF-8 still give valid JSON and a terminal-safe table.
TEST(ItemListing, NamesOfAnyBytesStayReadable)
{
    MapModel model = ExampleModel();
    // MapNames counts from 1, so this is the name of the first item, items[0] in the JSON.
    model.MapNames[1] = "say \"hi\" \\ tab\there";
    // The byte E9 followed by a space is not valid UTF-8, and the listing is expected to show it
    // as the Latin-1 letter é. The escape character after it begins a terminal colour command.
    model.MapNames[2] = "caf\xE9 \x1b[31mred";
    const QJsonArray items =
        ParsedJson(ItemListingJson(model, QStringLiteral("caf\u00e9.txt")))["items"].toArray();
    // JSON can escape every control character, so after parsing the names come back whole, with
    // the real tab and the real escape character.
    EXPECT_EQ(items[0].toObject()["name"].toString(), QStringLiteral("say \"hi\" \\ tab\there"));
    EXPECT_EQ(items[1].toObject()["name"].toString(), QStringLiteral("caf\u00e9 \x1b[31mred"));
    const QString text = ItemListingText(model, QStringLiteral("caf\u00e9.txt"));
    // A raw escape character would make the terminal act on the rest of the name. The table prints
    // it as the four visible characters \x1b, and the tab as \x09, which also keeps the columns in
    // line. A plain backslash is not doubled, so only the JSON gives a name back exactly.
    EXPECT_FALSE(text.contains(QChar(0x1b)));
    EXPECT_TRUE(text.contains(QStringLiteral("caf\u00e9 \\x1b[31mred\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("say \"hi\" \\ tab\\x09here\n")));
}

// Where the model says the file is a raster: its CRS, geotransform and each
// band's no-data value, every number exact.
TEST(ItemListing, ARasterSaysWhereItLies)
{
    MapModel model = ExampleModel();
    model.Source.Reader = "GTiff";
    model.Source.Epsg = 32633;
    model.Source.CrsWkt = "PROJCS[\"WGS 84 / UTM zone 33N\"]";
    model.Source.HasGeoTransform = true;
    // The corners follow from these six numbers and the 3 x 2 grid, and are outer edges, not cell
    // centres: right x is 440720 + 3 * 60 = 440900, and lower y is 3751320 + 2 * -0.1 = 3751319.8.
    model.Source.GeoTransform = {440720.0, 60.0, 0.0, 3751320.0, 0.0, -0.1};
    // Indexed by value position, with slot 0 unused: position 1 has -9999 and position 2 has NaN.
    // Depth shows position 2 and so lists "nan", while Temperature lists -9999.
    model.Source.NoData = {std::nullopt, -9999.0, std::numeric_limits<double>::quiet_NaN()};
    const QString text = ItemListingText(model, QStringLiteral("dem.tif"));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("File: dem.tif\nReader: GTiff\nGrid: 3 columns x 2 rows\n"
                                       "CRS: EPSG:32633\nGeotransform: 440720 60 0 3751320 0 -0.1\n"
                                       "Upper left:  x 440720  y 3751320\n"
                                       "Upper right: x 440900  y 3751320\n"
                                       "Lower left:  x 440720  y 3751319.8\n"
                                       "Lower right: x 440900  y 3751319.8\n"
                                       "Items: 2\n")))
        << text.toStdString();
    // A no-data value of NaN prints as "nan", which is not the same as "none", the word for an
    // item without one.
    EXPECT_TRUE(text.contains(QStringLiteral("     1      2      10   120  nan      Depth\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("     2      1       0  25.5  -9999    Temperature\n")))
        << text.toStdString();

    const QJsonObject json = ParsedJson(ItemListingJson(model, QStringLiteral("dem.tif")));
    // The JSON gives the full WKT even when there is a code, whereas the text above prints only
    // "EPSG:32633".
    EXPECT_EQ(json["crs"].toString(), QString::fromStdString(model.Source.CrsWkt));
    EXPECT_EQ(json["epsg"].toInt(), 32633);
    EXPECT_EQ(json["geotransform"].toArray(),
              (QJsonArray{440720.0, 60.0, 0.0, 3751320.0, 0.0, -0.1}));
    const QJsonArray items = json["items"].toArray();
    // JSON has no number for NaN, so this one is the string "nan", while a finite no-data value
    // stays a number.
    EXPECT_EQ(items[0].toObject()["no_data"].toString(), "nan"); // item 1 shows position 2
    EXPECT_EQ(items[1].toObject()["no_data"].toDouble(), -9999.0);

    // A CRS without a code is given as its WKT; none at all, and no geotransform, as none.
    model.Source.Epsg = 0;
    EXPECT_TRUE(ItemListingText(model, "dem.tif")
                    .contains("CRS: PROJCS[\"WGS 84 / UTM zone 33N\"] (no EPSG code)\n"));
    // Code 0 means no code and becomes null, so a reader of the JSON never meets 0 as if it were a
    // code.
    EXPECT_TRUE(ParsedJson(ItemListingJson(model, "dem.tif"))["epsg"].isNull());
    model.Source.CrsWkt.clear();
    // The six numbers stay in the model; the flag alone decides whether they are listed.
    model.Source.HasGeoTransform = false;
    EXPECT_TRUE(ItemListingText(model, "dem.tif").contains("CRS: none\nGeotransform: none\n"));
    const QJsonObject bare = ParsedJson(ItemListingJson(model, "dem.tif"));
    EXPECT_TRUE(bare["crs"].isNull());
    EXPECT_TRUE(bare["geotransform"].isNull());
}

TEST_F(ListedFile, AFileThatDoesNotReadGetsItsLoadMessage)
{
    // The fifth line, the one for cell 1 1, holds "3,5" with a decimal comma, which the parser
    // does not take as a number.
    Write("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    const ItemListingRun bad = ListItems(QString::fromStdString(Path("bad.txt")), false);
    EXPECT_EQ(bad.Status, 1);
    EXPECT_EQ(bad.Output, "");
    // The error must be the loader's own text, word for word, so the direct load serves as the
    // expected value. It names the file without its folder.
    EXPECT_EQ(bad.Error.toStdString(), ReadDataFile(Path("bad.txt")).read.error);
    EXPECT_TRUE(bad.Error.startsWith("bad.txt, line 5")) << bad.Error.toStdString();

    // Run in JSON mode: a failure still gives empty output and a plain message, not an error
    // object. Unlike the parse error, this message carries the full path.
    const ItemListingRun missing = ListItems(QString::fromStdString(Path("gone.txt")), true);
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Output, "");
    EXPECT_EQ(missing.Error, "cannot open " + QString::fromStdString(Path("gone.txt")));
}

TEST_F(ListedFile, ReadsTheFileAsALoadDoes)
{
    Write("small.txt", ExampleMapText());
    // The same string goes to ListItems and to the formatters, because the listing shows the file
    // name as it was given.
    const QString name = QString::fromStdString(Path("small.txt"));
    const ItemListingRun text = ListItems(name, false);
    EXPECT_EQ(text.Status, 0);
    EXPECT_EQ(text.Error, "");
    // The model from a direct load, passed through the two formatters, must give what ListItems
    // returns, so the listing and a load cannot come to differ in how they read a file.
    MapModel model = ReadDataFile(Path("small.txt")).read.model;
    EXPECT_EQ(model.Source.Reader, "map data file");
    EXPECT_EQ(QString::fromUtf8(text.Output), ItemListingText(model, name));
    const ItemListingRun json = ListItems(name, true);
    EXPECT_EQ(json.Status, 0);
    EXPECT_EQ(json.Output, ItemListingJson(model, name));
}

#ifdef TESSAVIEW_HAS_GDAL
// Holds copies only, so it stays valid after the dataset is closed. An epsg of 0 means no code,
// and noData[0] belongs to band 1.
struct GdalFacts {
    std::string driver;
    int columns = 0, rows = 0;
    bool hasTransform = false;
    double transform[6] = {};
    std::string wkt;
    int epsg = 0;
    std::vector<std::optional<double>> noData;
};

// What GDAL itself says of a file, through its C API.
GdalFacts GdalReading(const std::string& path)
{
    GdalFacts facts;
    GDALDatasetH ds =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    // After a failed open the defaults are returned, since none of the calls below can work on a
    // null dataset.
    EXPECT_NE(ds, nullptr) << path;
    if (ds == nullptr)
        return facts;
    facts.driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
    facts.columns = GDALGetRasterXSize(ds);
    facts.rows = GDALGetRasterYSize(ds);
    // GDAL fills in a default transform even when the file has none, so only the return value
    // tells whether the numbers come from the file.
    facts.hasTransform = GDALGetGeoTransform(ds, facts.transform) == CE_None;
    // This handle belongs to the dataset and must not be released here.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
        // OSRExportToWkt allocates the string, which CPLFree has to release once it is copied.
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        facts.wkt = wkt ? wkt : "";
        CPLFree(wkt);
        // Identifying the code can write an authority into the object, so it is done on a clone,
        // after the WKT has been taken from the untouched original.
        OGRSpatialReferenceH copy = OSRClone(srs);
        OSRAutoIdentifyEPSG(copy);
        const char* authority = OSRGetAuthorityName(copy, nullptr);
        const char* code = OSRGetAuthorityCode(copy, nullptr);
        // A code from another authority is not an EPSG number, so it leaves epsg at 0.
        if (authority && code && std::string(authority) == "EPSG")
            facts.epsg = std::atoi(code);
        OSRDestroySpatialReference(copy);
    }
    for (int b = 1; b <= GDALGetRasterCount(ds); ++b) {
        // GDAL returns some number even for a band without a no-data value; only this flag tells
        // the two apart.
        int has = 0;
        const double value = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, b), &has);
        facts.noData.push_back(has ? std::optional<double>(value) : std::nullopt);
    }
    GDALClose(ds);
    return facts;
}

// Each raster format's listing against GDAL's own reading of the file.
TEST_F(ListedFile, RastersAsGdalReadsThem)
{
    RasterGrid grid;
    grid.columns = 4;
    grid.rows = 3;
    // The NAN is a hole in the second row, third column of band 1. The second band holds fractions
    // that a float cannot store exactly.
    grid.bands = {{1, 2, 3, 4, 5, 6, NAN, 8, 9, 10, 11, 12},
                  {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 1.1f, 1.2f}};
    const struct {
        const char* name;
        const char* driver;
        bool withCrs;
    } cases[] = {
        {"grid.tif", "GTiff", true}, {"grid.nc", "netCDF", true}, {"grid.asc", "AAIGrid", false},
        {"grid.img", "ENVI", true},  {"grid.grb2", "GRIB", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each format, so that what is trimmed or filled for one does not carry
        // over to the next.
        RasterGrid one = grid;
        // One band: an ASCII grid holds no more, and a netCDF file of
        // several variables opens in GDAL as their list.
        if (std::string(c.driver) == "AAIGrid" || std::string(c.driver) == "netCDF")
            one.bands.resize(1);
        if (std::string(c.driver) == "GRIB")
            one.bands[0][6] = 7; // GDAL's GRIB writer cannot pack this hole
        FixtureDataset memory = MemoryRaster(one);
        ASSERT_TRUE(memory);
        if (c.withCrs) {
            OGRSpatialReference srs;
            srs.importFromEPSG(32633);
            memory->SetSpatialRef(&srs);
        }
        GDALDriver* writer = GetGDALDriverManager()->GetDriverByName(c.driver);
        ASSERT_NE(writer, nullptr);
        // The FALSE lets a driver adapt what its format cannot store exactly. A driver may hold
        // data back until its dataset is closed, so that has to happen before the file is read.
        CloseGdal(writer->CreateCopy(Path(c.name).c_str(), memory.get(), FALSE, nullptr, nullptr,
                                     nullptr));

        // The expected facts are read from the written file, not taken from the grid, because a
        // format may change the transform, the CRS or the no-data value on the way.
        const GdalFacts gdal = GdalReading(Path(c.name));
        const ItemListingRun run = ListItems(QString::fromStdString(Path(c.name)), true);
        ASSERT_EQ(run.Status, 0) << run.Error.toStdString();
        const QJsonObject json = ParsedJson(run.Output);
        EXPECT_EQ(json["reader"].toString().toStdString(), gdal.driver);
        EXPECT_EQ(json["columns"].toInt(), gdal.columns);
        EXPECT_EQ(json["rows"].toInt(), gdal.rows);
        // Fatal on a mismatch, because the loop after it indexes the array.
        ASSERT_EQ(json["geotransform"].isArray(), gdal.hasTransform);
        for (int i = 0; i < 6 && gdal.hasTransform; ++i)
            EXPECT_EQ(json["geotransform"].toArray()[i].toDouble(), gdal.transform[i]) << i;
        // For a file without a CRS the JSON null reads as an empty string and the code as 0, the
        // same as the defaults in GdalFacts.
        EXPECT_EQ(json["crs"].toString().toStdString(), gdal.wkt);
        EXPECT_EQ(json["epsg"].toInt(0), gdal.epsg);
        const QJsonArray items = json["items"].toArray();
        ASSERT_EQ(std::size_t(items.size()), gdal.noData.size());
        // Here the items are in band order, so entry b of one list is compared with entry b of the
        // other.
        for (std::size_t b = 0; b < gdal.noData.size(); ++b) {
            const QJsonValue noData = items[qsizetype(b)].toObject()["no_data"];
            EXPECT_EQ(noData.isNull(), !gdal.noData[b].has_value()) << b;
            if (gdal.noData[b]) {
                EXPECT_EQ(noData.toDouble(), *gdal.noData[b]) << b;
            }
        }
        // The text carries the same code and transform.
        const QString text =
            QString::fromUtf8(ListItems(QString::fromStdString(Path(c.name)), false).Output);
        // Without a code only the start of the CRS line is checked, since what follows depends on
        // the file.
        EXPECT_TRUE(text.contains(gdal.epsg ? QStringLiteral("\nCRS: EPSG:%1\n").arg(gdal.epsg)
                                            : QStringLiteral("\nCRS: ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("\nGeotransform: %1 %2 %3 %4 %5 %6\n")
                .arg(ExactNumberText(gdal.transform[0]), ExactNumberText(gdal.transform[1]),
                     ExactNumberText(gdal.transform[2]), ExactNumberText(gdal.transform[3]),
                     ExactNumberText(gdal.transform[4]), ExactNumberText(gdal.transform[5]))))
            << text.toStdString();
    }
}
#endif

} // namespace
} // namespace tv
