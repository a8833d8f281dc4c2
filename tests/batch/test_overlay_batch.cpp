// Overlays and graticules in batch runs: vector files written here with OGR
// drawn where GDAL's own transforms put their vertices, lines of latitude
// where PROJ puts them, and every bad input refused with a note, exit
// status 1 and nothing written.

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "batch/batch_overlay.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

// Runs the program as a separate process, once without and once with an overlay, and compares the
// two pictures pixel by pixel. Overlays are drawn in magenta, so every changed pixel can be
// checked to be part of one. The expected places are worked out independently, from cell numbers
// or from coordinates that OGR transforms, and always allow for the margin of one cell around the
// grid. Inputs are written into a temporary folder first, and each file must be closed before the
// program starts. Most drawing is checked at two cell sizes, as the step from cells to pixels
// depends on them.
const QRgb kMagenta = qRgb(255, 0, 255);
using Pixels = std::set<std::pair<int, int>>;

// A 20 x 16 raster of 30 m cells in UTM zone 33N.
constexpr int kColumns = 20, kRows = 16;
// A GDAL geotransform: left edge, cell width, 0, top edge, 0, cell height. The height is negative
// because rows run southwards, and the zeros mean no rotation.
const double kUtm[6] = {500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0};

class OverlayBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The helpers look drivers up by name, which finds nothing until they are registered.
        GDALAllRegister();
    }
    std::string Path(const QString& name) const { return folder.filePath(name).toStdString(); }

    // The status starts at -1, so a result never filled in cannot pass for success (0) or for a
    // refusal (1).
    struct Result {
        int status = -1;
        QString errors;
    };
    // Relative names in the arguments resolve in the temporary folder, as that is the working
    // directory. The fixed options come first, and a test adds only what it is about.
    Result Run(const QString& load, const QString& save, const QStringList& more) const
    {
        QProcess run;
        run.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A batch run must work without a display, so the variables that would offer one, or
        // choose a Qt platform, are taken out of the environment.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        run.setProcessEnvironment(environment);
        run.start(TV_EXECUTABLE,
                  QStringList{"LOAD=" + load, "SAVE=" + save, "MAP=Depth,90%", "COLOR=Heat",
                              "INVERT=NO", "RANGE=0,400", "FACT=1", "UNIT=m"}
                      + more);
        // Allows a minute for the run; past that the test fails and does not hang.
        EXPECT_TRUE(run.waitForFinished(60000));
        return {run.exitCode(), QString::fromLocal8Bit(run.readAllStandardError())};
    }

    // The raster, `transform` placing it in `epsg` (0: no CRS).
    void WriteRaster(const QString& name, const double* transform, int epsg, int columns = kColumns,
                     int rows = kRows) const
    {
        RasterGrid grid{columns, rows, {{}}, {"Depth"}};
        // Values run from 0 to 96 and repeat, so they stay inside RANGE=0,400 while neighbouring
        // cells differ.
        for (int i = 0; i < columns * rows; ++i)
            grid.bands[0].push_back(float(i % 97));
        FixtureDataset source = MemoryRaster(grid);
        ASSERT_TRUE(source);
        // SetGeoTransform wants an array it may write to, so the constant numbers are copied
        // first.
        double g[6];
        std::copy(transform, transform + 6, g);
        ASSERT_EQ(source->SetGeoTransform(g), CE_None);
        if (epsg != 0) {
            OGRSpatialReference crs;
            crs.importFromEPSG(epsg);
            ASSERT_EQ(source->SetSpatialRef(&crs), CE_None);
        }
        GDALDataset* copy = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
            Path(name).c_str(), source.get(), FALSE, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        // Closing writes out what GDAL still holds; until then the file may be incomplete for
        // another process.
        GDALClose(copy);
    }

    // A vector file of one layer in `crs` (nullptr: none) holding the geometries.
    void WriteVector(const QString& name, const char* driver, const OGRSpatialReference* crs,
                     const std::vector<std::string>& wkts) const
    {
        GDALDriver* writer = GetGDALDriverManager()->GetDriverByName(driver);
        ASSERT_NE(writer, nullptr) << driver;
        // Zero size, zero bands and an unknown pixel type ask the driver for a vector dataset.
        GDALDataset* ds = writer->Create(Path(name).c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(ds, nullptr);
        // An unknown geometry type lets one layer take polygons, lines and points together.
        OGRLayer* layer =
            ds->CreateLayer("shapes", const_cast<OGRSpatialReference*>(crs), wkbUnknown, nullptr);
        ASSERT_NE(layer, nullptr);
        for (const std::string& wkt : wkts) {
            OGRGeometry* geometry = nullptr;
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry),
                      OGRERR_NONE)
                << wkt;
            OGRFeature feature(layer->GetLayerDefn());
            // The feature takes ownership of the geometry and deletes it, so it must not be freed
            // here.
            feature.SetGeometryDirectly(geometry);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
        GDALClose(ds);
    }

    QImage Picture(const QString& name) const
    {
        QImage image(folder.filePath(name));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        // With one common format pixel() gives opaque RGB values, which can be compared between
        // pictures and with qRgb(), however the file stores its colours.
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // The pixels where two pictures differ, each checked to be magenta.
    static Pixels Changed(const QImage& plain, const QImage& overlaid)
    {
        Pixels changed;
        // The loop reads the plain picture at the overlaid one's coordinates, so the sizes have to
        // agree.
        EXPECT_EQ(plain.size(), overlaid.size());
        for (int y = 0; y < overlaid.height(); ++y)
            for (int x = 0; x < overlaid.width(); ++x)
                if (plain.pixel(x, y) != overlaid.pixel(x, y)) {
                    // Exact equality means the lines are drawn without blending: a changed pixel
                    // is fully magenta.
                    EXPECT_EQ(overlaid.pixel(x, y), kMagenta) << x << "," << y;
                    changed.insert({x, y});
                }
        return changed;
    }

    // GDAL 3 otherwise keeps the axis order of the authority, which for EPSG:4326 is latitude
    // first. The traditional order makes x the longitude and y the latitude, as the tests and
    // their WKT assume.
    static OGRSpatialReference Crs(int epsg)
    {
        OGRSpatialReference crs;
        crs.importFromEPSG(epsg);
        crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        return crs;
    }

    QTemporaryDir folder;
};

// UTM coordinates of the centre of cell (column, row).
std::pair<double, double> CellCentre(int column, int row)
{
    // Cells count from 1, hence the half: cell (1, 1) has its centre at x 500015 and y 5799985,
    // half a cell inside the upper left corner.
    return {kUtm[0] + (column - 0.5) * kUtm[1], kUtm[3] + (row - 0.5) * kUtm[5]};
}

// A polygon needs a second pair of brackets around its ring, and the caller must repeat the first
// point at the end to close it.
std::string Wkt(const char* kind, const std::vector<std::pair<double, double>>& points,
                bool ring = false)
{
    std::string text = std::string(kind) + (ring ? "((" : "(");
    for (std::size_t i = 0; i < points.size(); ++i) {
        char part[80];
        // Seventeen significant digits bring a double back exactly. Two such numbers with comma
        // and space take at most 50 characters, so the buffer is large enough.
        std::snprintf(part, sizeof part, "%s%.17g %.17g", i ? "," : "", points[i].first,
                      points[i].second);
        text += part;
    }
    return text + (ring ? "))" : ")");
}

TEST_F(OverlayBatch, ASquareAndALineInTheRastersCrsTakeTheirCells)
{
    WriteRaster("utm.tif", kUtm, 32633);
    // Corners of a rectangle over columns 3 to 12 and rows 3 to 10, with a separate line along row
    // 14. All lie on cell centres, so the pixels can be named exactly.
    const auto a = CellCentre(3, 3), b = CellCentre(12, 3), c = CellCentre(12, 10),
               d = CellCentre(3, 10);
    const auto e = CellCentre(2, 14), f = CellCentre(18, 14);
    const OGRSpatialReference utm = Crs(32633);
    WriteVector("survey.gpkg", "GPKG", &utm,
                {Wkt("POLYGON", {a, b, c, d, a}, true), Wkt("LINESTRING", {e, f})});
    // At 1 a cell is a single pixel; at 3 it has a true centre pixel.
    for (int s : {1, 3}) {
        SCOPED_TRACE("PIXEL=" + std::to_string(s));
        const QString pixel = "PIXEL=" + QString::number(s);
        ASSERT_EQ(Run("utm.tif", "plain.bmp", {pixel}).status, 0);
        const Result run =
            Run("utm.tif", "over.bmp", {pixel, "OVERLAY=survey.gpkg", "OVERLAYCOLOR=#ff00ff"});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        // Cell c's centre pixel is c s + s / 2; the picture's grid starts
        // with the margin cell 0.
        const auto centre = [s](int cell) { return cell * s + s / 2; };
        // Only the outline is expected, not a filled area, and it is one pixel wide at either
        // size. With PIXEL=3 the sides lie at x 10 and 37, and the top and bottom at y 10 and 31.
        Pixels expected;
        for (int x = centre(3); x <= centre(12); ++x) {
            expected.insert({x, centre(3)});
            expected.insert({x, centre(10)});
        }
        for (int y = centre(3); y <= centre(10); ++y) {
            expected.insert({centre(3), y});
            expected.insert({centre(12), y});
        }
        for (int x = centre(2); x <= centre(18); ++x)
            expected.insert({x, centre(14)});
        // Comparing whole sets finds a missing pixel as well as a stray one.
        EXPECT_EQ(Changed(Picture("plain.bmp"), Picture("over.bmp")), expected);
    }
}

TEST_F(OverlayBatch, ALineInLatitudeAndLongitudeLandsWhereGdalTransformsIt)
{
    WriteRaster("utm.tif", kUtm, 32633);
    // Vertices in EPSG:4326 near cells (4, 5), (15, 5) and (15, 12).
    const OGRSpatialReference utm = Crs(32633), wgs84 = Crs(4326);
    // One transform prepares the file's vertices and the other brings them back for the check, so
    // the expected places do not depend on the program's own conversion.
    std::unique_ptr<OGRCoordinateTransformation> toDegrees(
        OGRCreateCoordinateTransformation(&utm, &wgs84));
    std::unique_ptr<OGRCoordinateTransformation> toUtm(
        OGRCreateCoordinateTransformation(&wgs84, &utm));
    ASSERT_TRUE(toDegrees && toUtm);
    std::vector<std::pair<double, double>> degrees;
    // Fractional cells put the vertices off the centres, so a place rounded to its cell would show
    // at PIXEL=3.
    for (auto [column, row] : {std::pair{4.2, 5.1}, {15.3, 4.8}, {14.9, 12.2}}) {
        double x = kUtm[0] + (column - 0.5) * kUtm[1], y = kUtm[3] + (row - 0.5) * kUtm[5];
        ASSERT_TRUE(toDegrees->Transform(1, &x, &y));
        degrees.push_back({x, y});
    }
    WriteVector("track.geojson", "GeoJSON", &wgs84, {Wkt("LINESTRING", degrees)});
    for (int s : {1, 3}) {
        SCOPED_TRACE("PIXEL=" + std::to_string(s));
        const QString pixel = "PIXEL=" + QString::number(s);
        ASSERT_EQ(Run("utm.tif", "plain.bmp", {pixel}).status, 0);
        const Result run =
            Run("utm.tif", "over.bmp", {pixel, "OVERLAY=track.geojson", "OVERLAYCOLOR=#FF00FF"});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        const Pixels changed = Changed(Picture("plain.bmp"), Picture("over.bmp"));
        // Each vertex, as GDAL transforms it back, in picture pixels: grid
        // x = pixel + 0.5, picture x = s (x + 0.5).
        std::vector<std::pair<double, double>> at;
        for (auto [lon, lat] : degrees) {
            double x = lon, y = lat;
            ASSERT_TRUE(toUtm->Transform(1, &x, &y));
            // Fractions of a cell from the raster's upper left corner; adding 1 steps over the
            // margin cell. Column 4.2 gives 3.7, then 4.7, and with PIXEL=3 x is 14.1, which lies
            // in pixel 14.
            const double p = (x - kUtm[0]) / kUtm[1], l = (y - kUtm[3]) / kUtm[5];
            at.push_back({s * (p + 1.0), s * (l + 1.0)});
            EXPECT_TRUE(
                changed.count({int(std::floor(s * (p + 1.0))), int(std::floor(s * (l + 1.0)))}))
                << lon << " " << lat;
        }
        // Every pixel drawn lies on the two segments between them.
        for (const auto& [x, y] : changed) {
            double nearest = 1e9;
            for (std::size_t i = 1; i < at.size(); ++i) {
                const double ax = at[i - 1].first, ay = at[i - 1].second;
                const double dx = at[i].first - ax, dy = at[i].second - ay;
                // How far along the segment the point nearest to the pixel's centre lies, held
                // between 0 and 1 so that the distance beyond an end is taken to the vertex and
                // not to the extended line.
                const double t = std::clamp(
                    ((x + 0.5 - ax) * dx + (y + 0.5 - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest =
                    std::min(nearest, std::hypot(x + 0.5 - ax - t * dx, y + 0.5 - ay - t * dy));
            }
            // Leaves room for the steps of a drawn line, but not for a pixel off the path.
            // Together with the vertex check it holds the line from both sides.
            EXPECT_LT(nearest, 1.5) << x << "," << y;
        }
    }
}

TEST_F(OverlayBatch, AGraticuleLineFollowsItsLatitude)
{
    // 1 km cells around 52 degrees north, 15 east (zone 33's central meridian).
    const double place[6] = {490000.0, 1000.0, 0.0, 5770000.0, 0.0, -1000.0};
    // Longitude 15 has x 500000 in this zone, ten cells from the left edge, so it runs straight
    // down; other meridians and the parallels bend slightly.
    WriteRaster("utm.tif", place, 32633, 20, 16);
    const OGRSpatialReference utm = Crs(32633), wgs84 = Crs(4326);
    std::unique_ptr<OGRCoordinateTransformation> toUtm(
        OGRCreateCoordinateTransformation(&wgs84, &utm));
    for (int s : {1, 3}) {
        SCOPED_TRACE("PIXEL=" + std::to_string(s));
        const QString pixel = "PIXEL=" + QString::number(s);
        ASSERT_EQ(Run("utm.tif", "plain.bmp", {pixel}).status, 0);
        const Result run =
            Run("utm.tif", "over.bmp", {pixel, "GRATICULE=0.1", "OVERLAYCOLOR=#ff00ff"});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        const Pixels changed = Changed(Picture("plain.bmp"), Picture("over.bmp"));
        // Latitude 52 and longitude 15 where PROJ puts them, all along.
        int found = 0;
        // Each step tests two points: one along latitude 52, and one on longitude 15 that climbs
        // from 51.92 to about 51.99.
        for (double lon = 14.86; lon <= 15.14; lon += 0.02) {
            for (auto [x, y] : {std::pair{lon, 52.0}, {15.0, 51.92 + (lon - 14.86) / 4}}) {
                ASSERT_TRUE(toUtm->Transform(1, &x, &y));
                // Transform has overwritten x and y with metres by now; the added 1 is again the
                // margin cell.
                const double px = s * ((x - place[0]) / place[1] + 1.0);
                const double py = s * ((y - place[3]) / place[5] + 1.0);
                // The grid covers s to 21 s across and s to 17 s down. Points within a pixel of
                // its edge are left out, as rounding could put them outside.
                if (px < s + 1 || px >= 21 * s - 1 || py < s + 1 || py >= 17 * s - 1)
                    continue;
                ++found;
                // The drawn line may pass a pixel beside the exact place, so the eight neighbours
                // count as well.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near
                            || changed.count({int(std::floor(px)) + dx, int(std::floor(py)) + dy});
                EXPECT_TRUE(near) << x << " " << y;
            }
        }
        // Without this the test would pass if every point had been skipped as lying outside.
        EXPECT_GT(found, 10);
        // Ten lines of latitude across the grid, not a cloud of pixels.
        EXPECT_LT(changed.size(), std::size_t(12 * 20 * s + 12 * 16 * s));
    }
}

TEST_F(OverlayBatch, OnAMapDataFileAnOverlayIsInCellCoordinates)
{
    // Every cell holds the same value, 48 of them for 8 x 6 cells.
    RasterGrid grid{8, 6, {std::vector<float>(48, 50.0f)}, {"Depth"}};
    WriteMapDataFile(Path("map.txt"), grid);
    // No CRS, and a GeoJSON file, which always has one.
    WriteVector("cells.gpkg", "GPKG", nullptr, {"LINESTRING (2 2,6 2,6 5)", "POINT (4 4)"});
    // The file says WGS 84, yet its numbers are meant as cells: a map data file has no CRS to
    // transform to, so both files must give the same picture.
    const OGRSpatialReference wgs84 = Crs(4326);
    WriteVector("cells.geojson", "GeoJSON", &wgs84, {"LINESTRING (2 2,6 2,6 5)", "POINT (4 4)"});
    ASSERT_EQ(Run("map.txt", "plain.bmp", {"PIXEL=3"}).status, 0);
    Pixels expected;
    // With PIXEL=3 the centre of cell c is pixel 3 c + 1, so cells 2, 5 and 6 give 7, 16 and 19.
    for (int x = 7; x <= 19; ++x)
        expected.insert({x, 7});
    for (int y = 7; y <= 16; ++y)
        expected.insert({19, y});
    // A point is drawn as a cross reaching two pixels each way; cell (4, 4) has its centre at
    // pixel 13.
    for (int d = -2; d <= 2; ++d) {
        expected.insert({13 + d, 13});
        expected.insert({13, 13 + d});
    }
    for (const char* overlay : {"OVERLAY=cells.gpkg", "OVERLAY=cells.geojson"}) {
        SCOPED_TRACE(overlay);
        const Result run = Run("map.txt", "over.bmp", {"PIXEL=3", overlay, "OVERLAYCOLOR=#ff00ff"});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        EXPECT_EQ(Changed(Picture("plain.bmp"), Picture("over.bmp")), expected);
    }
}

TEST_F(OverlayBatch, BadInputIsRefusedWithANoteAndNothingWritten)
{
    WriteRaster("utm.tif", kUtm, 32633);
    // The same place but no CRS, for the graticule that needs one.
    WriteRaster("plain.tif", kUtm, 0);
    // One-degree cells over the whole globe, where a step of 0.001 degrees would need 360000
    // meridians.
    const double world[6] = {-180.0, 1.0, 0.0, 90.0, 0.0, -1.0};
    WriteRaster("world.tif", world, 4326, 360, 180);
    RasterGrid grid{4, 3, {std::vector<float>(12, 5.0f)}, {"Depth"}};
    WriteMapDataFile(Path("map.txt"), grid);
    WriteVector("nocrs.shp", "ESRI Shapefile", nullptr,
                {"LINESTRING (500100 5799900,500200 5799800)"});
    // A local engineering CRS, which nothing transforms to UTM.
    OGRSpatialReference local;
    local.SetLocalCS("site grid");
    WriteVector("local.gpkg", "GPKG", &local, {"LINESTRING (1 1,2 2)"});
    {
        // The inner block ends the life of both QFile objects, which closes them and writes their
        // text before the program runs.
        QFile text(folder.filePath("notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a vector file\n");
        QFile vrt(folder.filePath("other.vrt"));
        ASSERT_TRUE(vrt.open(QIODevice::WriteOnly));
        vrt.write("<OGRVRTDataSource><OGRVRTLayer name=\"x\"><SrcDataSource>cells.shp"
                  "</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>\n");
    }
    // The folder's name ends like a vector file, so the refusal has to come from what it is and
    // not from its extension.
    ASSERT_TRUE(folder.path().size() > 0 && QDir(folder.path()).mkdir("folder.geojson"));
    // Each note is searched for as part of the error output. The case of several files expects
    // missing.kml to be named although local.gpkg would be refused for its CRS, so a missing file
    // is reported even behind another bad one. The colour cases have no overlay, so that option is
    // checked on its own.
    const struct {
        const char* name;
        QString load;
        QStringList more;
        QString note;
    } cases[] = {
        {"no CRS over a raster with one", "utm.tif", {"OVERLAY=nocrs.shp"}, "has no CRS"},
        {"a CRS that cannot be transformed",
         "utm.tif",
         {"OVERLAY=local.gpkg"},
         "cannot be transformed"},
        {"a missing file", "utm.tif", {"OVERLAY=missing.geojson"}, "missing.geojson: no such file"},
        {"a folder", "utm.tif", {"OVERLAY=folder.geojson"}, "not a regular file"},
        {"a text file", "utm.tif", {"OVERLAY=notes.txt"}, "not a vector file read here"},
        {"an OGR VRT naming other files",
         "utm.tif",
         {"OVERLAY=other.vrt"},
         "not a vector file read here"},
        {"a network address",
         "utm.tif",
         {"OVERLAY=/vsicurl/http://127.0.0.1/a.geojson"},
         "only local files"},
        {"the second file of several",
         "utm.tif",
         {"OVERLAY=local.gpkg;missing.kml"},
         "Overlay missing.kml: no such file"},
        {"a colour that is no #rrggbb", "utm.tif", {"OVERLAYCOLOR=red"}, OverlayColorNote},
        {"a colour of four digits", "utm.tif", {"OVERLAYCOLOR=#ff00"}, OverlayColorNote},
        {"a step of 0", "utm.tif", {"GRATICULE=0"}, GraticuleNote},
        {"a negative step", "utm.tif", {"GRATICULE=-1"}, GraticuleNote},
        {"a step above 90", "utm.tif", {"GRATICULE=91"}, GraticuleNote},
        {"a step that is no number", "utm.tif", {"GRATICULE=ten"}, GraticuleNote},
        {"a graticule on a map data file", "map.txt", {"GRATICULE=1"}, "need a raster with"},
        {"a graticule on a raster without a CRS",
         "plain.tif",
         {"GRATICULE=1"},
         "need a raster with"},
        {"a graticule of too many lines",
         "world.tif",
         {"GRATICULE=0.001"},
         "a step of 0.001 degrees makes more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result run = Run(c.load, "out.png", QStringList{"PIXEL=2"} + c.more);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains(c.note)) << run.errors.toStdString();
        // All cases share one folder and one output name, so a picture written by one case would
        // make the later ones fail too.
        EXPECT_FALSE(QFile::exists(folder.filePath("out.png")));
    }
}

} // namespace
} // namespace tv
