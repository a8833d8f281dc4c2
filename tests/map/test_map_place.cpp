// The place of a raster's cells: map coordinates and latitude/longitude
// against GDAL's and OGR's own transforms of the same files.
#include <gtest/gtest.h>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "map/data_file.h"
#include "map/map_place.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory to write small rasters into. The tests read a file back
// through ReadDataFile, and what CellCentre, LatLonTransform and CellPlaceText make of its
// DataSource is held against GdalsPlace, which opens the same file with GDAL alone.
class MapPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drivers must be registered before GDALGetDriverByName or GDALOpen can find them; calling
        // this again for each test does no harm.
        GDALAllRegister();
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("tv_map_place_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A raster of `columns` by `rows` cells, values 1, 2, ..., placed by `transform` in `epsg` (0:
    // no CRS).
    void Write(const std::string& name, const char* driver, int columns, int rows,
               const double (&transform)[6], int epsg)
    {
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName(driver), Path(name).c_str(), columns, rows,
                                     1, GDT_Float32, nullptr);
        ASSERT_NE(ds, nullptr) << name;
        // The transform comes in as const, so a plain local array is passed on to GDAL.
        double g[6];
        std::copy(std::begin(transform), std::end(transform), g);
        ASSERT_EQ(GDALSetGeoTransform(ds, g), CE_None);
        if (epsg) {
            OGRSpatialReferenceH crs = OSRNewSpatialReference(nullptr);
            OSRImportFromEPSG(crs, epsg);
            // The dataset takes its own copy of the CRS, so the handle made here is still ours to
            // destroy.
            GDALSetSpatialRef(ds, crs);
            OSRDestroySpatialReference(crs);
        }
        // Values run row by row: a 7 by 5 raster holds 1 to 7 in its first row and ends at 35.
        std::vector<float> values(std::size_t(columns) * std::size_t(rows));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float(i + 1);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, columns, rows,
                               values.data(), columns, rows, GDT_Float32, 0, 0),
                  CE_None);
        // Closing flushes the raster to disk, so it must come before anyone reads the file.
        GDALClose(ds);
    }

    fs::path dir_;
};

// GDAL's own placing of pixel (pixel, line) of a file, and OGR's latitude
// and longitude of it (or NaN without a CRS).
struct GdalPlace {
    // NaN compares near to nothing, so a place whose transform failed cannot pass EXPECT_NEAR by
    // accident.
    double x = 0, y = 0, latitude = NAN, longitude = NAN;
};

GdalPlace GdalsPlace(const std::string& path, double pixel, double line)
{
    GdalPlace place;
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!ds)
        return place;
    double g[6];
    GDALGetGeoTransform(ds, g);
    GDALApplyGeoTransform(g, pixel, line, &place.x, &place.y);
    if (OGRSpatialReferenceH crs = GDALGetSpatialRef(ds)) {
        // The handle from GDALGetSpatialRef belongs to the dataset; the clone can have its axis
        // order changed and be destroyed here.
        OGRSpatialReferenceH from = OSRClone(crs);
        OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(wgs84, 4326);
        // Traditional order puts longitude before latitude on both sides. Without it EPSG:4326 has
        // latitude first, and x and y below would be swapped.
        OSRSetAxisMappingStrategy(from, OAMS_TRADITIONAL_GIS_ORDER);
        OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
        OGRCoordinateTransformationH t = OCTNewCoordinateTransformation(from, wgs84);
        double x = place.x, y = place.y, z = 0;
        if (t && OCTTransform(t, 1, &x, &y, &z)) {
            place.longitude = x;
            place.latitude = y;
        }
        if (t)
            OCTDestroyCoordinateTransformation(t);
        OSRDestroySpatialReference(wgs84);
        OSRDestroySpatialReference(from);
    }
    GDALClose(ds);
    return place;
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

TEST_F(MapPlace, CornerAndMiddleCellsLieWhereGdalPutsThem)
{
    // Elements 0 and 3 are the outer corner of the first cell, 1 and 5 the steps per column and
    // row. A negative row step goes south from the top; southUp has a positive one, so its rows go
    // north.
    const double utm[6] = {500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0};
    const double lonLat[6] = {4.0, 0.2, 0.0, 53.0, 0.0, -0.2};
    const double southUp[6] = {300000.0, 25.0, 0.0, 4000000.0, 0.0, 25.0};
    Write("utm.tif", "GTiff", 7, 5, utm, 32631);
    Write("lonlat.nc", "netCDF", 6, 4, lonLat, 4326);
    Write("south_up.tif", "GTiff", 5, 9, southUp, 32633);
    const struct {
        const char* file;
        int columns, rows;
    } cases[] = {{"utm.tif", 7, 5}, {"lonlat.nc", 6, 4}, {"south_up.tif", 5, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const DataFileRead data = ReadDataFile(Path(c.file));
        ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
        const DataSource& source = data.read.model.Source;
        ASSERT_TRUE(source.HasGeoTransform);
        const LatLonTransform toLatLon(source.CrsWkt);
        ASSERT_TRUE(toLatLon.Valid());
        // Cells count from 1, column first: the four corners and a middle one, which is 4, 3 in
        // the 7 by 5 raster and 3, 2 in the 6 by 4 one.
        const int cells[][2] = {{1, 1},
                                {c.columns, 1},
                                {1, c.rows},
                                {c.columns, c.rows},
                                {(c.columns + 1) / 2, (c.rows + 1) / 2}};
        for (const auto& cell : cells) {
            SCOPED_TRACE("column " + std::to_string(cell[0]) + ", row " + std::to_string(cell[1]));
            // GDAL counts pixels from 0 at the outer edge, so the centre of column 1 is at 0.5.
            const GdalPlace gdal = GdalsPlace(Path(c.file), cell[0] - 0.5, cell[1] - 0.5);
            const MapPoint point = CellCentre(source, cell[0], cell[1]);
            EXPECT_DOUBLE_EQ(point.X, gdal.x);
            EXPECT_DOUBLE_EQ(point.Y, gdal.y);
            const std::optional<LatLon> place = toLatLon.Of(point);
            ASSERT_TRUE(place.has_value());
            // The tolerance is in degrees; 1e-9 is about a tenth of a millimetre on the ground.
            EXPECT_NEAR(place->Latitude, gdal.latitude, 1e-9);
            EXPECT_NEAR(place->Longitude, gdal.longitude, 1e-9);

            // The numbers come from GDAL, but the decimals, CRS name and latitude text come from
            // the same helpers the program has, so the literal strings after the loop are what pin
            // the format.
            const int decimals = PlaceDecimals(source.GeoTransform);
            EXPECT_EQ(CellPlaceText(source, cell[0], cell[1]),
                      "x " + Fixed(gdal.x, decimals) + "  y " + Fixed(gdal.y, decimals) + "  "
                          + CrsName(source) + "  " + LatLonText({gdal.latitude, gdal.longitude}));
        }
    }
    // The first cell of each, as a user reads it.
    EXPECT_EQ(CellPlaceText(ReadDataFile(Path("utm.tif")).read.model.Source, 1, 1).substr(0, 40),
              "x 500015.0  y 5799985.0  EPSG:32631  52.");
    const DataSource lonLatSource = ReadDataFile(Path("lonlat.nc")).read.model.Source;
    const std::string first = CellPlaceText(lonLatSource, 1, 1);
    // Half a cell in from the corner: 4.0 + 0.1 and 53.0 - 0.1, with two decimals for a step of
    // 0.2.
    EXPECT_EQ(first.substr(0, 16), "x 4.10  y 52.90 ") << first;
    EXPECT_EQ(first.substr(first.size() - 19), "52.9000 N  4.1000 E") << first;
}

TEST_F(MapPlace, WithoutACrsOnlyXAndYAndWithoutAPlaceNothing)
{
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read.
        std::ofstream(Path("bare.asc"))
            << "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n";
        std::ofstream(Path("map.txt")) << "1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n";
    }
    const DataFileRead bare = ReadDataFile(Path("bare.asc"));
    ASSERT_EQ(bare.read.status, MapReadStatus::Ok) << bare.read.error;
    // The lower left corner is 0, 0 and the cell size 1, so column 2 of the only row is centred on
    // 1.5, 0.5.
    EXPECT_EQ(CellPlaceText(bare.read.model.Source, 2, 1), "x 1.5  y 0.5");
    const DataFileRead map = ReadDataFile(Path("map.txt"));
    ASSERT_EQ(map.read.status, MapReadStatus::Ok) << map.read.error;
    EXPECT_EQ(CellPlaceText(map.read.model.Source, 1, 1), "");

    // A CRS that PROJ cannot read keeps its name and gives no latitude.
    DataSource odd;
    odd.HasGeoTransform = true;
    // The first centre is 10 + 0.5 * 2 = 11 and 20 - 0.5 * 2 = 19.
    odd.GeoTransform = {10.0, 2.0, 0.0, 20.0, 0.0, -2.0};
    odd.CrsWkt = "LOCAL_CS[\"site grid\"]";
    EXPECT_FALSE(LatLonTransform(odd.CrsWkt).Valid());
    EXPECT_EQ(CellPlaceText(odd, 1, 1), "x 11.0  y 19.0  site grid");
}

TEST(LatLonText, HemispheresAndRounding)
{
    EXPECT_EQ(LatLonText({52.12344, 4.56781}), "52.1234 N  4.5678 E");
    EXPECT_EQ(LatLonText({-33.9, -70.25}), "33.9000 S  70.2500 W");
    // The hemisphere follows the rounded value: what rounds to zero reads N or E, with no minus
    // sign.
    EXPECT_EQ(LatLonText({-0.00001, -0.00004}), "0.0000 N  0.0000 E");
    // Longitudes past 180 wrap round: 190 - 360 = -170, hence 170 W.
    EXPECT_EQ(LatLonText({10.0, 190.0}), "10.0000 N  170.0000 W");
}

} // namespace
} // namespace tv
