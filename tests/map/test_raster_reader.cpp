// Raster files read through GDAL, and which reader a data file goes to. The
// rasters are made here with GDAL's own API.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "map/data_file.h"
#include "map/raster_reader.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

// Writes small rasters with GDAL, reads them back with ReadDataFile, and checks the model's cells,
// names, ranges and source, or the message when there is no model. A test writes its file, closes
// the dataset so that all of it reaches the disk, and only then reads. The cell checks go through
// CellValues, and the formats share one grid, Asymmetric, and one check, ExpectAsymmetricModel.
// GdalsOwnView asks GDAL directly for what the source test compares. NaN marks a cell without data
// in the grids.
const float kHole = NAN;

// Copies the values of one cell, one for each item. A cell without data has no values to point at
// and gives an empty vector, so a hole can be compared like any other cell.
std::vector<float> CellValues(const MapModel& m, int row, int column)
{
    const float* v = m.Cell(row, column);
    return v ? std::vector<float>(v, v + m.VarCount) : std::vector<float>{};
}

// Registers the drivers first, since the tests look them up by name. The directory carries the
// process id and the test's name, which keeps tests in parallel processes apart.
class RasterReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        dir = std::filesystem::temp_directory_path() /
              ("tv_raster_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::filesystem::path dir;
};

// 3 columns by 2 rows, every value different, one hole: a grid read upside
// down, mirrored or transposed cannot pass.
RasterGrid Asymmetric()
{
    // The top row is 3.5, 4.25 and the hole, the bottom row -2, 6.5 and 25.5.
    return {3, 2, {{3.5f, 4.25f, kHole, -2.0f, 6.5f, 25.5f}}, {}};
}

// Cells count from 1 and the model keeps an empty border around them: 3 columns give a MaxColumn
// of 4, 2 rows a MaxRow of 3. Rows 0 to 3 by columns 0 to 4 make the 4 * 5 = 20 places in Cells,
// five of which hold data.
void ExpectAsymmetricModel(const MapModel& m)
{
    EXPECT_EQ(m.VarCount, 1);
    EXPECT_EQ(m.MaxColumn, 4);
    EXPECT_EQ(m.MaxRow, 3);
    EXPECT_EQ(m.CellCount, 5);
    // Asserted, because the lookups below go through this table.
    ASSERT_EQ(m.Cells.size(), 4u * 5u);
    EXPECT_EQ(CellValues(m, 1, 1), std::vector<float>{3.5f});
    EXPECT_EQ(CellValues(m, 1, 2), std::vector<float>{4.25f});
    EXPECT_EQ(CellValues(m, 1, 3), std::vector<float>{});
    EXPECT_EQ(CellValues(m, 2, 1), std::vector<float>{-2.0f});
    EXPECT_EQ(CellValues(m, 2, 3), std::vector<float>{25.5f});
    // Row 0 and row 3 are the border above and below the grid, empty over the full width.
    for (int c = 0; c <= 4; ++c) {
        EXPECT_EQ(m.Cell(0, c), nullptr);
        EXPECT_EQ(m.Cell(3, c), nullptr);
    }
    // Items count from 1, so index 0 here and in the two ranges below is filler that holds 0.
    EXPECT_EQ(m.MapValueIndex, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(m.VarMinimum, (std::vector<float>{0.0f, -2.0f}));
    EXPECT_EQ(m.VarMaximum, (std::vector<float>{0.0f, 25.5f}));
    // A single 0 each, not one entry for each of the five cells.
    EXPECT_EQ(m.CellRows, std::vector<std::int32_t>{0});
    EXPECT_EQ(m.CellColumns, std::vector<std::int32_t>{0});
}

TEST_F(RasterReader, EveryFormatGivesTheSameCellsTopRowFirst)
{
    const struct {
        const char* driver;
        const char* file;
    } formats[] = {
        {"GTiff", "grid.tif"}, {"netCDF", "grid.nc"}, {"AAIGrid", "grid.asc"}, {"ENVI", "grid.img"},
        {"EHdr", "grid.bil"},  {"VRT", "grid.vrt"},   {"XYZ", "grid.xyz"},
    };
    // Serves as the source of the VRT case, so it has to exist before the loop.
    ASSERT_TRUE(WriteRaster(Path("source.tif"), "GTiff", Asymmetric()));
    for (const auto& f : formats) {
        SCOPED_TRACE(f.driver);
        // Two formats cannot go through WriteRaster alike. The VRT refers to another file for its
        // pixels, and the XYZ text lists points: x 11.25 is missing at y 49.75, which is column 3
        // of the top row, the hole.
        if (std::string(f.driver) == "VRT") {
            // A VRT of the GeoTIFF above, taking its pixels from it.
            GDALDataset* source = GDALDataset::Open(Path("source.tif").c_str(), GDAL_OF_RASTER);
            ASSERT_NE(source, nullptr);
            GDALDataset* vrt = GetGDALDriverManager()->GetDriverByName("VRT")->CreateCopy(
                Path(f.file).c_str(), source, FALSE, nullptr, nullptr, nullptr);
            ASSERT_NE(vrt, nullptr);
            // Closing writes the VRT out, and comes before its source is closed, since the VRT was
            // made from that open dataset.
            GDALClose(vrt);
            GDALClose(source);
        } else if (std::string(f.driver) == "XYZ") {
            // XYZ has no no-data value: a hole is a point left out.
            WriteText(f.file, "10.25 49.75 3.5\n10.75 49.75 4.25\n10.25 49.25 -2\n10.75 49.25 6.5\n"
                              "11.25 49.25 25.5\n");
        } else {
            ASSERT_TRUE(WriteRaster(Path(f.file), f.driver, Asymmetric()));
        }
        const DataFileRead data = ReadDataFile(Path(f.file));
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        ExpectAsymmetricModel(data.read.model);
        // Nothing was left out of these files, so there is nothing to tell the user.
        EXPECT_TRUE(data.note.empty());
    }
}

TEST_F(RasterReader, GribIsReadTopRowFirstWithExactValues)
{
    // GRIB's IEEE encoding keeps float32 values exactly but no holes; it
    // needs a geographic grid.
    RasterGrid grid = Asymmetric();
    // Index 2 is row 1, column 3, the hole. With a value there all six cells hold data, which is
    // the count expected below.
    grid.bands[0][2] = 7.75f;
    FixtureDataset source = MemoryRaster(grid);
    ASSERT_TRUE(source);
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    ASSERT_EQ(source->SetSpatialRef(&wgs84), CE_None);
    // The grid no longer has a hole, so the copy is made without a no-data value for GRIB to deal
    // with.
    source->GetRasterBand(1)->DeleteNoDataValue();
    // GDAL reads options up to a null pointer, so the list must end with one.
    const char* options[] = {"DATA_ENCODING=IEEE_FLOATING_POINT", nullptr};
    GDALDataset* grib = GetGDALDriverManager()->GetDriverByName("GRIB")->CreateCopy(
        Path("grid.grb2").c_str(), source.get(), FALSE, const_cast<char**>(options), nullptr, nullptr);
    ASSERT_NE(grib, nullptr);
    GDALClose(grib);
    const DataFileRead data = ReadDataFile(Path("grid.grb2"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    const MapModel& m = data.read.model;
    EXPECT_EQ(m.CellCount, 6);
    EXPECT_EQ(CellValues(m, 1, 1), std::vector<float>{3.5f});
    EXPECT_EQ(CellValues(m, 1, 3), std::vector<float>{7.75f});
    EXPECT_EQ(CellValues(m, 2, 1), std::vector<float>{-2.0f});
    EXPECT_EQ(m.VarMaximum[1], 25.5f);
    EXPECT_LE(m.MapNames[1].size(), std::size_t(kMaxRasterNameLength));   // GRIB's own band description
}

TEST_F(RasterReader, IntegerBandsAndNaNOrInfinityAsHoles)
{
    // Bytes with no-data 0 (a hole), then a float band whose NaN and
    // infinities hold no data whatever its no-data value.
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* ds = gtiff->Create(Path("two.tif").c_str(), 2, 2, 2, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr);
    // In cell order this is 0 and 200 in the top row, 7 and 255 below. Cell (1, 1) is no-data here
    // and NaN in the second band, so it alone has no values at all.
    float first[4] = {0, 200, 7, 255};
    float second[4] = {NAN, INFINITY, -INFINITY, 1.5f};
    ds->GetRasterBand(1)->SetNoDataValue(0);
    ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 2, 2, first, 2, 2, GDT_Float32, 0, 0, nullptr),
              CE_None);
    ASSERT_EQ(ds->GetRasterBand(2)->RasterIO(GF_Write, 0, 0, 2, 2, second, 2, 2, GDT_Float32, 0, 0, nullptr),
              CE_None);
    // The pixels may still be in GDAL's cache; closing writes them to the file that is read next.
    GDALClose(ds);
    const DataFileRead data = ReadDataFile(Path("two.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    const MapModel& m = data.read.model;
    // Bands without a description are named by their number, and index 0 stays empty because items
    // count from 1.
    EXPECT_EQ(m.MapNames, (std::vector<std::string>{"", "Band 1", "Band 2"}));
    // A cell holds values while any band has data there; a band without
    // data there holds NaN.
    EXPECT_EQ(m.CellCount, 3);
    EXPECT_EQ(m.Cell(1, 1), nullptr);
    EXPECT_EQ(m.Cell(1, 2)[0], 200.0f);
    EXPECT_TRUE(std::isnan(m.Cell(1, 2)[1]));
    EXPECT_EQ(CellValues(m, 2, 2), (std::vector<float>{255.0f, 1.5f}));
    // The first band's minimum is 7 and not 0, because the no-data value takes no part in the
    // range.
    EXPECT_EQ(m.VarMinimum, (std::vector<float>{0.0f, 7.0f, 1.5f}));
    // One valid value: the range is widened as a map data file's is.
    EXPECT_EQ(m.VarMaximum, (std::vector<float>{0.0f, 255.0f, 2.5f}));
}

TEST_F(RasterReader, RangesAreTheExactExtremesNotGdalStatistics)
{
    // Values GDAL's approximate statistics would round or miss.
    RasterGrid grid{4, 1, {{0.1f, 1e-30f, 123456.789f, -3.33333325f}}, {"Level"}};
    ASSERT_TRUE(WriteRaster(Path("exact.tif"), "GTiff", grid));
    const DataFileRead data = ReadDataFile(Path("exact.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    EXPECT_EQ(data.read.model.MapNames[1], "Level");
    // Compared without tolerance: the literals are the same floats as in the grid, so any rounding
    // on the way would show.
    EXPECT_EQ(data.read.model.VarMinimum[1], -3.33333325f);
    EXPECT_EQ(data.read.model.VarMaximum[1], 123456.789f);
    EXPECT_FALSE(std::filesystem::exists(Path("exact.tif.aux.xml")));   // reading writes nothing
}

// The first variable sets the grid. tas and pr share its 3 by 2 cells and become items, one for
// each time step of tas; orog is on a grid of its own and is left out.
TEST_F(RasterReader, NetcdfVariablesOnTheFirstGridAreTheItems)
{
    // The second day ends in a hole, in the bottom right cell; the top left cell, which is checked
    // below, has data in all three items.
    const std::vector<float> day1{1, 2, 3, 4, 5, 6}, day2{7, 8, 9, 10, 11, kHole}, rain{0, 0.5f, 1, 1.5f, 2, 2.5f};
    ASSERT_TRUE(WriteNetcdf(Path("run.nc"),
                            {{"tas", 3, 2, {60, 61}, {day1, day2}, "", false},
                             {"pr", 3, 2, {}, {rain}, "", false},
                             {"orog", 2, 2, {}, {{1, 2, 3, 4}}, "_coarse", false}}));
    // A path of the form NETCDF:"file":variable picks one variable, so pr can be read by itself
    // although tas comes first. Times 60 and 61 come out as 1 and 2 March, which fits days counted
    // from 1 January 2004: 31 in January and 29 in February make 60.
    const struct {
        const char* name;
        std::string path;
        std::vector<std::string> items;
        // One value for each item, in the order of the items: 1 from the first day, 7 from the
        // second and 0 from pr.
        std::vector<float> topLeft;
    } cases[] = {
        {"the whole file", Path("run.nc"),
         {"", "tas time=2004-03-01", "tas time=2004-03-02", "pr"}, {1, 7, 0}},
        {"one variable named", "NETCDF:\"" + Path("run.nc") + "\":pr", {"", "pr"}, {0}},
        {"one 3-D variable named", "NETCDF:\"" + Path("run.nc") + "\":tas",
         {"", "tas time=2004-03-01", "tas time=2004-03-02"}, {1, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileRead data = ReadDataFile(c.path);
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        EXPECT_EQ(data.read.model.MapNames, c.items);
        EXPECT_EQ(data.read.model.MaxColumn, 4);
        EXPECT_EQ(CellValues(data.read.model, 1, 1), c.topLeft);
    }
}

// A time counted from a readable origin is shown as a date, with the clock time added when it is
// not midnight. An origin whose clock time cannot be read, be it huge, negative, NaN or 99
// minutes, leaves the plain number 60.
TEST_F(RasterReader, ATimeOriginNoClockReadsIsNoDateAndNoOverflow)
{
    const std::vector<float> grid{1, 2, 3, 4, 5, 6};
    // 1900 was no leap year, so January and February make 59 days and day 60 is 2 March. In the
    // second case 60 hours are two days and twelve hours, which takes 1 January 06:30 to 3 January
    // 18:30.
    const struct {
        const char* units;
        const char* item;
    } cases[] = {
        {"days since 1900-01-01 00:00:00", "tas time=1900-03-02"},
        {"hours since 2004-01-01 06:30:00", "tas time=2004-01-03 18:30"},
        {"days since 1900-01-01 00:00:1e300", "tas time=60"},
        {"days since 1900-01-01 00:00:-1e300", "tas time=60"},
        {"days since 1900-01-01 00:00:nan", "tas time=60"},
        {"days since 1900-01-01 -5:00:00", "tas time=60"},
        {"days since 1900-01-01 00:99:00", "tas time=60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        const std::string path = Path("time.nc");
        // Each case uses the same path and starts without the file of the case before.
        std::filesystem::remove(path);
        NetcdfVariable tas{"tas", 3, 2, {60}, {grid}, "", false};
        tas.timeUnits = c.units;
        ASSERT_TRUE(WriteNetcdf(path, {tas}));
        const DataFileRead data = ReadDataFile(path);
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        EXPECT_EQ(data.read.model.MapNames, (std::vector<std::string>{"", c.item}));
    }
}

TEST_F(RasterReader, NamesAreCutAndBandsBeyondTheHundredthAreSaid)
{
    RasterGrid grid{1, 1, {}, {}};
    // Band b holds the value b in its single cell, so a value tells which band it came from. Only
    // the first has a name, one too long to keep.
    for (int b = 1; b <= 103; ++b) {
        grid.bands.push_back({float(b)});
        grid.names.push_back(b == 1 ? "A description far longer than thirty-one characters" : "");
    }
    ASSERT_TRUE(WriteRaster(Path("many.tif"), "GTiff", grid));
    const DataFileRead data = ReadDataFile(Path("many.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    const MapModel& m = data.read.model;
    EXPECT_EQ(m.VarCount, 100);
    EXPECT_EQ(m.MapNames[1], "A description far longer than t");   // 31 bytes
    EXPECT_EQ(m.MapNames[100], "Band 100");
    // The last value is 100, so it is the bands at the end, 101 to 103, that were left out.
    EXPECT_EQ(CellValues(m, 1, 1).back(), 100.0f);
    // The note uses the names as the menu shows them, cut to length, and counts the rest: 103 -
    // 100 = 3.
    EXPECT_EQ(data.note, "many.tif holds 103 bands; the Map menu takes the first 100 (A description far longer "
                         "than t to Band 100) and leaves out the other 3.");
}

TEST_F(RasterReader, AlikeNamesGetNumbersWithinTheNameLength)
{
    // MAP= finds an item by its name without regard to case: each must differ.
    const std::string longName = "A description far longer than thirty-one characters";
    RasterGrid grid{
        1, 1, {{1}, {2}, {3}, {4}, {5}}, {longName, longName, "depth", "DEPTH", "depth #2"}};
    ASSERT_TRUE(WriteRaster(Path("alike.tif"), "GTiff", grid));
    const DataFileRead data = ReadDataFile(Path("alike.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    // The second long name must make room for " #2": 31 - 3 leaves 28 bytes of it. "DEPTH" differs
    // from "depth" in case alone and becomes "DEPTH #2", which "depth #2" would then match without
    // regard to case, so that one gets a number as well.
    EXPECT_EQ(data.read.model.MapNames,
              (std::vector<std::string>{"", "A description far longer than t",
                                        "A description far longer tha #2", "depth", "DEPTH #2",
                                        "depth #2 #2"}));
    for (const std::string& name : data.read.model.MapNames)
        EXPECT_LE(name.size(), std::size_t(kMaxRasterNameLength)) << name;
}

// A first line that starts with four integers sends a file to the map data reader, whose message
// then stands alone. Other files are tried as rasters too, and if neither reader takes the file,
// the message gives both reasons.
TEST_F(RasterReader, TheFirstLineDecidesTheReader)
{
    const struct {
        const char* name;
        std::string text;
        MapReadStatus status;
        std::string error;   // the whole message, or empty
    } cases[] = {
        {"a header line: our reader and its message alone", "5 1 3 2\n1 Depth\nx\n",
         MapReadStatus::Malformed, "f.txt, line 3: \"x\" is not a number"},
        {"a header over two lines still reads", "1 1\n1 1\n1 Depth\n0\n1\n1 1 0.5\n",
         MapReadStatus::Ok, ""},
        {"neither reader: both reasons", "hello world\n", MapReadStatus::Malformed,
         "f.txt is not a map data file (line 1: \"hello\" is not an integer) nor a raster file "
         "GDAL can "
         "read: it is none of the formats read (GeoTIFF, netCDF, HDF5, HDF4, BAG, GRIB, ESRI ASCII "
         "grid, "
         "XYZ, ENVI, EHdr, Erdas Imagine, PNM, VRT)"},
        {"an ASCII grid is a raster",
         "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n", MapReadStatus::Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file name, so it is the content and not the ending that decides.
        WriteText("f.txt", c.text);
        const DataFileRead data = ReadDataFile(Path("f.txt"));
        EXPECT_EQ(data.read.status, c.status) << data.read.error;
        // The cases that read well leave the expected message empty, and then only the status is
        // checked.
        if (!c.error.empty()) {
            EXPECT_EQ(data.read.error, c.error);
        }
    }
    // Four integers at the front are enough: tabs, a minus sign, more text after them and a
    // carriage return do no harm. Three numbers are too few, and "2.0" is no integer.
    EXPECT_TRUE(ReadsAsMapDataHeader("6 2 3 2"));
    EXPECT_TRUE(ReadsAsMapDataHeader("6\t2 3 -2 extra\r"));
    EXPECT_FALSE(ReadsAsMapDataHeader("6 2 3"));
    EXPECT_FALSE(ReadsAsMapDataHeader("6 2 3 2.0"));
    EXPECT_FALSE(ReadsAsMapDataHeader("II*"));
}

// Each kind of bad file must give a message that starts with its name and its reason, stays on one
// line and comes with an empty model.
TEST_F(RasterReader, BadRastersGetOneMessageNamingTheFileAndNoModel)
{
    // A complex band.
    {
        GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            Path("complex.tif").c_str(), 2, 2, 1, GDT_CFloat32, nullptr);
        ASSERT_NE(ds, nullptr);
        GDALClose(ds);
    }
    // A GeoTIFF cut short: its pixels are not all there.
    {
        // 256 * 256 floats are 262,144 bytes of pixels, so half the file cannot hold them all.
        // GDAL still opens it and fails only when rows are read, as the expected message shows.
        RasterGrid big{256, 256, {std::vector<float>(256 * 256, 1.5f)}, {}};
        ASSERT_TRUE(WriteRaster(Path("whole.tif"), "GTiff", big));
        std::ifstream in(Path("whole.tif"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WriteText("cut.tif", bytes.substr(0, bytes.size() / 2));
    }
    // netCDF with a 1-D variable only.
    ASSERT_TRUE(WriteNetcdf(Path("series.nc"), {{"flow", 5, 0, {}, {{1, 2, 3, 4, 5}}, "", true}}));
    // A VRT that takes its pixels from the network.
    WriteText("remote.vrt", "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"><VRTRasterBand dataType=\"Float32\" "
                            "band=\"1\"><SimpleSource><SourceFilename>/vsicurl/http://example.com/a.tif"
                            "</SourceFilename></SimpleSource></VRTRasterBand></VRTDataset>\n");
    const struct {
        const char* name;
        std::string path;
        // Matched at the start only, since the truncated case goes on with GDAL's own words.
        std::string error;   // the message starts with this
    } cases[] = {
        {"complex values", Path("complex.tif"),
         "complex.tif: band 1 holds CFloat32 values, which cannot be read as real numbers"},
        {"truncated", Path("cut.tif"), "cut.tif: GDAL cannot read rows 1 to 256: "},
        {"no 2-D variable", Path("series.nc"),
         "series.nc is a netCDF file but holds no raster: no variable on a 2-D grid"},
        {"network VRT", Path("remote.vrt"),
         "remote.vrt: the VRT takes pixels from \"/vsicurl/http://example.com/a.tif\", which is "
         "not a local file"},
        {"a virtual file system", "/vsicurl/http://example.com/a.tif",
         "a.tif: only local files are read, no network address or GDAL virtual file system"},
        {"a subdataset of a remote file", "NETCDF:\"/vsicurl/http://example.com/a.nc\":tas",
         "NETCDF:\"a.nc\":tas: /vsicurl/http://example.com/a.nc is not a local file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileRead data = ReadDataFile(c.path);
        EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
        EXPECT_EQ(data.read.error.substr(0, c.error.size()), c.error) << data.read.error;
        // The message is shown as one line, so a line break from GDAL's text must not get into it.
        EXPECT_EQ(data.read.error.find('\n'), std::string::npos);
        EXPECT_EQ(data.read.model.VarCount, 0);
        // A read that fails halfway must not leave values behind.
        EXPECT_TRUE(data.read.model.Values.empty());
    }
    // Missing files, plain or inside a variable's name, are missing as ever.
    EXPECT_EQ(ReadDataFile(Path("gone.tif")).read.status, MapReadStatus::CannotOpen);
    EXPECT_EQ(ReadDataFile("NETCDF:\"" + Path("gone.nc") + "\":tas").read.status, MapReadStatus::CannotOpen);
}

// Both files claim the same size, a million columns by 3000 rows or three thousand million cells,
// and must be refused for the same reason in the same words.
TEST_F(RasterReader, ARasterTooLargeToDrawIsRefusedAsAMapDataFileIsBeforeItsPixels)
{
    // A million columns by 3000 rows, sparse: the file is small, the picture impossible.
    const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", nullptr};
    GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        Path("huge.tif").c_str(), 1'000'000, 3000, 1, GDT_Byte, const_cast<char**>(options));
    ASSERT_NE(ds, nullptr);
    GDALClose(ds);
    // The first line gives 1000000 and 3000 as the size while a single cell follows, so the
    // refusal has to come from the header.
    WriteText("huge.txt", "1 1 1000000 3000\n1 Level\n0\n1\n1 1 0.5\n");
    const DataFileRead raster = ReadDataFile(Path("huge.tif"));
    const DataFileRead text = ReadDataFile(Path("huge.txt"));
    ASSERT_EQ(raster.read.status, MapReadStatus::Malformed);
    ASSERT_EQ(text.read.status, MapReadStatus::Malformed);
    // Cuts off the file name and line number, which differ between the two readers. If the words
    // were missing, substr would throw and fail the test.
    const std::string textReason = text.read.error.substr(text.read.error.find("a grid of"));
    EXPECT_EQ(raster.read.error, "huge.tif: " + textReason);
    EXPECT_NE(textReason.find("too large"), std::string::npos) << textReason;
}

// What GDAL itself says of a file, through its C API with every driver.
struct GdalView {
    // Stays empty when GDAL cannot open the file, which is how the test tells a failed view from a
    // real one.
    std::string driver;
    std::string wkt;
    bool hasTransform = false;
    // All zeros when the file has no transform, the same as the model is expected to hold.
    std::array<double, 6> transform{};
    std::vector<std::optional<double>> noData{std::nullopt}; // [1..bands]
};

// Opens the file a second time, apart from the reader under test, and copies out what the model's
// Source should say. All of it is taken before the dataset is closed.
GdalView GdalsOwnView(const std::string& path)
{
    GdalView view;
    GDALDatasetH ds =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (ds == nullptr)
        return view;
    view.driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds));
    // The reference belongs to the dataset and is not released here; the WKT text exported from it
    // is allocated for the caller, so CPLFree has to give it back.
    if (OGRSpatialReferenceH crs = GDALGetSpatialRef(ds)) {
        char* wkt = nullptr;
        OSRExportToWkt(crs, &wkt);
        view.wkt = wkt ? wkt : "";
        CPLFree(wkt);
    }
    view.hasTransform = GDALGetGeoTransform(ds, view.transform.data()) == CE_None;
    // GDAL fills in a default transform when it has none, so the array is set back to zeros.
    if (!view.hasTransform)
        view.transform = {};
    for (int b = 1; b <= GDALGetRasterCount(ds); ++b) {
        int has = 0;
        // The number returned means something only if the flag is set; without the flag the band
        // is entered as having no value.
        const double value = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, b), &has);
        view.noData.push_back(has ? std::optional<double>(value) : std::nullopt);
    }
    GDALClose(ds);
    return view;
}

TEST_F(RasterReader, TheModelSaysWhereItCameFromAsGdalDoes)
{
    ASSERT_TRUE(WriteRaster(Path("plain.tif"), "GTiff", Asymmetric()));
    {
        // One row of two cells in two bands. The second band loses its no-data value, so the list
        // must show a value for band 1 and none for band 2.
        FixtureDataset source = MemoryRaster({2, 1, {{1, 2}, {3, kHole}}, {}});
        ASSERT_TRUE(source);
        OGRSpatialReference utm;
        utm.importFromEPSG(32633);
        ASSERT_EQ(source->SetSpatialRef(&utm), CE_None);
        source->GetRasterBand(2)->DeleteNoDataValue();
        GDALDataset* copy = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
            Path("utm.tif").c_str(), source.get(), FALSE, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        GDALClose(copy);
    }
    WriteText("bare.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n");
    WriteText("map.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n");
    const struct {
        const char* name;
        std::string file;
        // Given by hand because GdalView holds no code; 0 stands for a file without one.
        int epsg;
    } cases[] = {
        {"a GeoTIFF with its no-data value", "plain.tif", 0},
        {"a GeoTIFF with a CRS by code, one band without no-data", "utm.tif", 32633},
        {"an ASCII grid with no CRS", "bare.asc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GdalView gdal = GdalsOwnView(Path(c.file));
        // Without this a file GDAL failed to open would be compared with an empty view.
        ASSERT_FALSE(gdal.driver.empty());
        const DataFileRead data = ReadDataFile(Path(c.file));
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        const DataSource& s = data.read.model.Source;
        EXPECT_EQ(s.Reader, gdal.driver);
        EXPECT_EQ(s.CrsWkt, gdal.wkt);
        EXPECT_EQ(s.Epsg, c.epsg);
        EXPECT_EQ(s.HasGeoTransform, gdal.hasTransform);
        EXPECT_EQ(s.GeoTransform, gdal.transform);
        EXPECT_EQ(s.NoData, gdal.noData);
    }
    // A map data file fills the same fields: it names its own reader and has neither a coordinate
    // system nor a transform.
    const DataFileRead map = ReadDataFile(Path("map.txt"));
    ASSERT_EQ(map.read.status, MapReadStatus::Ok) << map.read.error;
    EXPECT_EQ(map.read.model.Source.Reader, "map data file");
    EXPECT_TRUE(map.read.model.Source.CrsWkt.empty());
    EXPECT_FALSE(map.read.model.Source.HasGeoTransform);
}

} // namespace
} // namespace tv
