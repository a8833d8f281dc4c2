// SAVE=name.tif and SAVE=name.kmz: GDAL, reading what was written, must
// find the picture of the BMP of the same run, every cell's square where it
// puts the raster's cell, and the KMZ's overlays at their place.

#include <cmath>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include "batch/batch_overlay.h"
#include "batch/georeferenced_picture.h"
#include "batch/world_file.h"
#include "map/data_file.h"
#include "map/map_picture.h"
#include "map/raster_process.h"

namespace tv {
namespace {

// A picture as GDAL decodes it: interleaved bytes, `bands` a pixel.
struct Decoded {
    // The zeros matter: a picture that could not be decoded stays 0 x 0 with no bytes, and a check
    // on width or bands tells it from a real one.
    int width = 0, height = 0, bands = 0;
    std::vector<unsigned char> bytes;
    // Copies the rectangle row by row, since its rows are not adjacent in the buffer. With 3 bands
    // and a width of 27, the part at left 3, top 3 starts at byte (3 * 27 + 3) * 3 = 252. There is
    // no clipping, so the rectangle must lie within the picture.
    std::vector<unsigned char> Part(int left, int top, int w, int h) const
    {
        std::vector<unsigned char> part;
        for (int y = top; y < top + h; ++y) {
            const auto* row =
                bytes.data()
                + (std::size_t(y) * std::size_t(width) + std::size_t(left)) * std::size_t(bands);
            part.insert(part.end(), row, row + std::size_t(w) * std::size_t(bands));
        }
        return part;
    }
};

// Yields an empty image both when GDAL cannot open the path and when the read fails. Two failed
// decodes therefore have equal bytes, so a comparison of bytes needs a check of the size, the
// bands or the program's exit status beside it.
Decoded Decode(const std::string& path)
{
    Decoded image;
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (dataset == nullptr)
        return image;
    image.width = GDALGetRasterXSize(dataset);
    image.height = GDALGetRasterYSize(dataset);
    image.bands = GDALGetRasterCount(dataset);
    image.bytes.resize(std::size_t(image.width) * std::size_t(image.height)
                       * std::size_t(image.bands));
    // The last three arguments set the layout: the next pixel is `bands` bytes on, the next row
    // width * bands, the next band 1. That interleaves the bands as red, green, blue for a 3-band
    // picture. The null band list means the bands in their file order.
    if (GDALDatasetRasterIO(dataset, GF_Read, 0, 0, image.width, image.height, image.bytes.data(),
                            image.width, image.height, GDT_Byte, image.bands, nullptr, image.bands,
                            image.width * image.bands, 1)
        != CE_None)
        image = {};
    GDALClose(dataset);
    return image;
}

// Goes through GDAL's virtual file layer rather than a plain stream, so that a /vsizip/ path can
// name doc.kml inside a KMZ. A file that cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::string text;
    char buffer[4096];
    // Appends by the count read, not up to a terminator, so zero bytes survive and a short last
    // block adds no stale buffer content.
    for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    VSIFCloseL(file);
    return text;
}

// NAN marks an edge that was not found. A comparison with NAN fails in EXPECT_NEAR and
// EXPECT_DOUBLE_EQ alike, so a missing tag cannot pass for a coordinate.
struct Box {
    double north = NAN, south = NAN, east = NAN, west = NAN;
};

// Takes the first match of each tag in the whole text, without looking at the element around it.
// This suits a document with one box; with several, the edges would come from whichever stands
// first.
Box LatLonBoxOf(const std::string& kml)
{
    Box box;
    const QString text = QString::fromStdString(kml);
    const auto number = [&text](const char* tag) {
        const QRegularExpression pattern(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
        const QRegularExpressionMatch match = pattern.match(text);
        return match.hasMatch() ? match.captured(1).toDouble() : NAN;
    };
    box.north = number("north");
    box.south = number("south");
    box.east = number("east");
    box.west = number("west");
    return box;
}

// The transform is in GDAL's order: x origin, x per column, x per row, y origin, y per column, y
// per row. For {500000, 30, 0, 5800000, 0, -30}, the corner at column 7, row 5 lies at x = 500000
// + 7 * 30 = 500210 and y = 5800000 - 5 * 30 = 5799850.
struct Raster {
    const char* name;
    std::array<double, 6> transform;
    int epsg;           // 0: no CRS
    bool placed = true; // whether it has a geotransform
};

// Most tests write a raster into the folder, run the real program on it as a child process and
// read the result back with GDAL in this process. Googletest builds a new fixture for each test,
// so files pass between the runs of one test but not from one test to another.
class GeoreferencedPicture : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The drivers must be registered before
    // Write looks one up by name or Decode opens a file.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        GDALAllRegister();
    }
    std::string Path(const QString& name) const { return folder.filePath(name).toStdString(); }

    struct Result {
        int status = -1;
        QString errors;
    };
    // Runs the program once and waits for it. `more` is added after the fixed arguments, and a
    // non-empty `reader` replaces the raster reader for this run alone, through the child's
    // environment.
    Result Run(const QString& load, const QString& save, const QStringList& more,
               const QString& reader = QString()) const
    {
        QProcess run;
        run.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables the child cannot lean on a desktop session or a chosen Qt
        // platform, so a run behaves the same on a build machine without a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        if (!reader.isEmpty())
            environment.insert("TESSAVIEW_RASTER_READER", reader);
        run.setProcessEnvironment(environment);
        QStringList arguments{"LOAD=" + load, "SAVE=" + save, "MAP=Depth,90%", "COLOR=Heat",
                              "INVERT=NO",    "RANGE=0,100",  "FACT=1",        "UNIT=m"};
        // The default scale is added just when the caller gave none, so that PIXEL= does not
        // appear twice on the command line.
        if (!more.join(' ').contains("PIXEL="))
            arguments << "PIXEL=2";
        run.start(TV_EXECUTABLE, arguments + more);
        // This check is not fatal, because ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller still gets a result, whose status it has to check.
        EXPECT_TRUE(run.waitForFinished(60000));
        return {run.exitCode(), QString::fromLocal8Bit(run.readAllStandardError())};
    }

    // A raster of `columns` x `rows` cells of one band, "Depth", its values
    // running through the range so that neighbours differ.
    void Write(const QString& name, const Raster& raster, int columns = 7, int rows = 5) const
    {
        // The ASSERTs below leave this helper, not the test that called it. Writing to a name
        // already in use replaces that file, which the loops over several rasters rely on.
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDataset* out =
            gtiff->Create(Path(name).c_str(), columns, rows, 1, GDT_Float32, nullptr);
        ASSERT_NE(out, nullptr);
        std::vector<float> values;
        // The values run 0, 37, 74, 10, 47 and so on. As 101 is prime and shares no factor with
        // 37, no value repeats within 101 cells, and each lies in 0 to 100, the RANGE that Run
        // passes.
        for (int i = 0; i < columns * rows; ++i)
            values.push_back(float((i * 37) % 101));
        GDALRasterBand* band = out->GetRasterBand(1);
        // The band's name has to be the one in Run's MAP=Depth, by which the program picks what to
        // draw.
        band->SetDescription("Depth");
        ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, columns, rows, values.data(), columns, rows,
                                 GDT_Float32, 0, 0, nullptr),
                  CE_None);
        if (raster.placed) {
            double g[6];
            std::copy(raster.transform.begin(), raster.transform.end(), g);
            ASSERT_EQ(out->SetGeoTransform(g), CE_None);
        }
        if (raster.epsg != 0) {
            OGRSpatialReference crs;
            crs.importFromEPSG(raster.epsg);
            ASSERT_EQ(out->SetSpatialRef(&crs), CE_None);
        }
        // Closing is what flushes the raster to disk. It must come before the program is run on
        // the file.
        GDALClose(out);
    }

    bool Exists(const QString& name) const { return QFile::exists(folder.filePath(name)); }

    // Removed with its contents when the fixture is destroyed. Every file name in the tests is
    // relative to it, and it is the child's working directory too.
    QTemporaryDir folder;
};

const Raster kUtm{"UTM north up", {500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0}, 32633};
const Raster kLonLat{"lon/lat", {4.0, 0.25, 0.0, 53.0, 0.0, -0.25}, 4326};

// `pixel` is the text for PIXEL=, and the two numbers are what it means: `scale` pixels to a
// cell's side, or `reduction` cells to a pixel's side. One of the two is 1 in each entry, so "1/2"
// makes one pixel of a block of 2 x 2 cells.
struct Scale {
    const char* pixel;
    int scale, reduction;
};
const Scale kScales[] = {{"1", 1, 1}, {"3", 3, 1}, {"1/2", 1, 2}};

TEST_F(GeoreferencedPicture, GeoTiffIsTheBmpPlacedCellByCell)
{
    const Raster rasters[] = {
        kUtm,
        {"UTM south up", {300000.0, 25.0, 0.0, 4000000.0, 0.0, 25.0}, 32633},
        {"UTM rotated", {500000.0, 30.0, 5.0, 5800000.0, 4.0, -30.0}, 32633},
        kLonLat,
        {"no CRS", {100.0, 2.0, 0.0, 200.0, 0.0, -2.0}, 0},
    };
    // Every placement at PIXEL=3; every pixel scale on the first.
    for (const Raster& raster : rasters) {
        for (const Scale& scale : kScales) {
            // The address tells whether this is the first raster, which works because the loop
            // variable is a reference into the array. Three runs on the first raster and one on
            // each of the other four make seven cases.
            if (&raster != &rasters[0] && scale.scale != 3)
                continue;
            SCOPED_TRACE(std::string(raster.name) + ", PIXEL=" + scale.pixel);
            Write("source.tif", raster);
            const QStringList pixel{QString("PIXEL=") + scale.pixel};
            Result run = Run("source.tif", "pic.tif", pixel);
            ASSERT_EQ(run.status, 0) << run.errors.toStdString();
            run = Run("source.tif", "pic.bmp", pixel);
            ASSERT_EQ(run.status, 0) << run.errors.toStdString();

            // The BMP's pixels, as GDAL decodes both.
            const Decoded tif = Decode(Path("pic.tif"));
            const Decoded bmp = Decode(Path("pic.bmp"));
            ASSERT_EQ(tif.bands, 3);
            ASSERT_GT(bmp.width, 0);
            EXPECT_EQ(tif.width, bmp.width);
            EXPECT_EQ(tif.height, bmp.height);
            // Compared inside EXPECT_TRUE so that a mismatch reports a plain failure instead of
            // printing two whole pictures.
            EXPECT_TRUE(tif.bytes == bmp.bytes);

            GDALDatasetH picture = GDALOpen(Path("pic.tif").c_str(), GA_ReadOnly);
            ASSERT_NE(picture, nullptr);
            // Tiled, DEFLATE, RGB, as gdalinfo reports it.
            int blockX = 0, blockY = 0;
            GDALGetBlockSize(GDALGetRasterBand(picture, 1), &blockX, &blockY);
            EXPECT_EQ(blockX, 256);
            EXPECT_EQ(blockY, 256);
            // GDAL returns null when the item is absent. The comparison below puts an empty string
            // in its place, so an uncompressed file fails the check.
            const char* compression =
                GDALGetMetadataItem(picture, "COMPRESSION", "IMAGE_STRUCTURE");
            EXPECT_STREQ(compression ? compression : "", "DEFLATE");
            EXPECT_EQ(GDALGetRasterColorInterpretation(GDALGetRasterBand(picture, 1)), GCI_RedBand);
            EXPECT_EQ(GDALGetRasterColorInterpretation(GDALGetRasterBand(picture, 3)),
                      GCI_BlueBand);

            // Every cell's square (or block's pixel) at its cell's place, so
            // the margins lie outside the raster's extent.
            double placed[6];
            ASSERT_EQ(GDALGetGeoTransform(picture, placed), CE_None);
            double source[6];
            std::copy(raster.transform.begin(), raster.transform.end(), source);
            const int k = scale.reduction;
            const double s = scale.scale;
            // Column and row of cell corners in the 7 x 5 raster: its four outer corners and one
            // inside. Using corners away from the origin tests the pixel size and the rotation
            // terms along with the origin.
            const double corners[][2] = {{0, 0}, {7, 0}, {0, 5}, {7, 5}, {3, 2}};
            for (const auto& at : corners) {
                double x = 0, y = 0, px = 0, py = 0;
                GDALApplyGeoTransform(source, at[0], at[1], &x, &y);
                // In a reduced picture the margin is one pixel, so cell corner (c, r) lies at
                // pixel (1 + c / k, 1 + r / k). Corners inside a block have no pixel corner of
                // their own and are passed over: with k = 2, the odd columns 7 and 3 and the odd
                // row 5 leave (0, 0).
                if (k > 1) {
                    if (std::fmod(at[0], k) != 0 || std::fmod(at[1], k) != 0)
                        continue;
                    GDALApplyGeoTransform(placed, 1 + at[0] / k, 1 + at[1] / k, &px, &py);
                } else {
                    // Here the margin is one cell wide, that is `s` pixels. At PIXEL=3 the
                    // raster's far corner (7, 5) is expected at pixel (8 * 3, 6 * 3) = (24, 18).
                    GDALApplyGeoTransform(placed, (at[0] + 1) * s, (at[1] + 1) * s, &px, &py);
                }
                SCOPED_TRACE("cell corner " + std::to_string(at[0]) + ", " + std::to_string(at[1]));
                EXPECT_NEAR(px, x, 1e-6);
                EXPECT_NEAR(py, y, 1e-6);
            }
            // The CRS GDAL reads is the one it reads from the raster.
            OGRSpatialReferenceH crs = GDALGetSpatialRef(picture);
            GDALDatasetH raster0 = GDALOpen(Path("source.tif").c_str(), GA_ReadOnly);
            // Both CRS handles belong to their datasets, so neither dataset may be closed until
            // the comparisons are done.
            OGRSpatialReferenceH expected = GDALGetSpatialRef(raster0);
            // A raster without a CRS still gets a GeoTIFF with its placement. The picture must
            // then carry no CRS at all, not an assumed one.
            if (raster.epsg == 0) {
                EXPECT_EQ(crs, nullptr);
            } else {
                ASSERT_NE(crs, nullptr);
                ASSERT_NE(expected, nullptr);
                EXPECT_TRUE(OSRIsSame(crs, expected));
                EXPECT_EQ(OSRGetAuthorityCode(crs, nullptr), std::to_string(raster.epsg));
            }
            GDALClose(raster0);
            GDALClose(picture);
        }
    }
}

TEST_F(GeoreferencedPicture, TheGeoTiffAndTheKmzCarryTheOverlaysTheBmpCarries)
{
    Write("source.tif", kLonLat);
    const QStringList more{"PIXEL=3", "GRATICULE=0.5", "OVERLAYCOLOR=#FF00FF"};
    for (const char* save : {"pic.bmp", "pic.tif", "pic.kmz", "plain.bmp"}) {
        // The second letter singles out "plain.bmp", the one name with an 'l' there. It is drawn
        // without the graticule and serves as the control.
        const Result run = Run("source.tif", save, save[1] == 'l' ? QStringList{"PIXEL=3"} : more);
        ASSERT_EQ(run.status, 0) << save << run.errors.toStdString();
    }
    const Decoded bmp = Decode(Path("pic.bmp"));
    // Shows that the graticule changed the picture at all. Without this, the equalities below
    // would also hold if no overlay were drawn anywhere.
    EXPECT_FALSE(bmp.bytes == Decode(Path("plain.bmp")).bytes);
    EXPECT_TRUE(Decode(Path("pic.tif")).bytes == bmp.bytes);
    // The KMZ's grid is the BMP without its margin of one cell, 3 pixels here, which leaves 21 x
    // 15 pixels.
    EXPECT_TRUE(Decode("/vsizip/" + Path("pic.kmz") + "/grid.png").bytes
                == bmp.Part(3, 3, 7 * 3, 5 * 3));
}

TEST_F(GeoreferencedPicture, ASeriesWritesAGeoTiffForEachFileAtItsPlace)
{
    // The same raster moved 5000 m east, so a series that reused the first file's placement for
    // the second would be caught.
    const Raster second = [] {
        Raster moved = kUtm;
        moved.transform[0] += 5000.0;
        return moved;
    }();
    Write("src20040301001.tif", kUtm);
    Write("src20040301002.tif", second);
    const Result run = Run("src.tif", "out.tif", {"MULT=2,03/01/2004"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    for (const auto* raster : {&kUtm, &second}) {
        // The two expected names differ in one digit, the number at the end of the source file's
        // name.
        const QString name =
            QString("out2004030100") + (raster == &kUtm ? "1" : "2") + "000+00100+00.tif";
        SCOPED_TRACE(name.toStdString());
        GDALDatasetH picture = GDALOpen(Path(name).c_str(), GA_ReadOnly);
        ASSERT_NE(picture, nullptr);
        double placed[6];
        ASSERT_EQ(GDALGetGeoTransform(picture, placed), CE_None);
        // PIXEL=2: the picture begins a margin cell before the raster.
        EXPECT_DOUBLE_EQ(placed[0], raster->transform[0] - 30.0);
        // A cell of 30 m drawn 2 pixels wide gives 15 m to a pixel.
        EXPECT_DOUBLE_EQ(placed[1], 15.0);
        GDALClose(picture);
    }
}

TEST_F(GeoreferencedPicture, KmzOfLonLatIsTheGridAndTheBarAtTheirPlace)
{
    for (const Scale& scale : kScales) {
        SCOPED_TRACE(std::string("PIXEL=") + scale.pixel);
        Write("source.tif", kLonLat);
        const QStringList pixel{QString("PIXEL=") + scale.pixel};
        Result run = Run("source.tif", "pic.kmz", pixel);
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        run = Run("source.tif", "pic.bmp", pixel);
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();

        const std::string kmz = "/vsizip/" + Path("pic.kmz");
        const Decoded grid = Decode(kmz + "/grid.png");
        const Decoded bar = Decode(kmz + "/bar.png");
        const Decoded bmp = Decode(Path("pic.bmp"));
        // The grid part: inside the margin of one cell (one pixel reduced);
        // the bar part: every row below the grid's bottom margin.
        const int k = scale.reduction;
        const int s = scale.scale;
        // Rounds up, because a block cut off by the raster's edge still gets its pixel. With a
        // reduction of 2, 7 columns give (7 + 1) / 2 = 4 pixels and 5 rows give 3.
        const int columns = (7 + k - 1) / k;
        const int rows = (5 + k - 1) / k;
        ASSERT_EQ(grid.bands, 3);
        EXPECT_EQ(grid.width, columns * s);
        EXPECT_EQ(grid.height, rows * s);
        EXPECT_TRUE(grid.bytes == bmp.Part(s, s, columns * s, rows * s));
        // The rows above the bar are the grid's and the margins above and below it. At PIXEL=3
        // that is (5 + 2) * 3 = 21, at PIXEL=1/2 it is (3 + 2) * 1 = 5.
        const int barTop = (rows + 2) * s;
        ASSERT_EQ(bar.bands, 3);
        EXPECT_EQ(bar.width, bmp.width);
        EXPECT_EQ(bar.height, bmp.height - barTop);
        EXPECT_TRUE(bar.bytes == bmp.Part(0, barTop, bmp.width, bmp.height - barTop));

        // The ground overlay's box is the grid's extent as GDAL places it.
        const std::string kml = FileText(kmz + "/doc.kml");
        EXPECT_NE(kml.find("<GroundOverlay>"), std::string::npos);
        EXPECT_NE(kml.find("<ScreenOverlay>"), std::string::npos);
        EXPECT_NE(kml.find("<href>bar.png</href>"), std::string::npos);
        const Box box = LatLonBoxOf(kml);
        double g[6];
        std::copy(kLonLat.transform.begin(), kLonLat.transform.end(), g);
        double west, north, east, south;
        GDALApplyGeoTransform(g, 0, 0, &west, &north);
        // Uses whole blocks, not the raster's own 7 x 5 cells. Reduced by 2, the grid image spans
        // 8 x 6 cells, so its box ends at 4 + 8 * 0.25 = 6.0 east and 53 - 6 * 0.25 = 51.5 north,
        // beyond the raster's 5.75 and 51.75. A box of the raster's extent would squeeze the
        // image.
        GDALApplyGeoTransform(g, columns * k, rows * k, &east, &south);
        EXPECT_NEAR(box.north, north, 1e-9);
        EXPECT_NEAR(box.south, south, 1e-9);
        EXPECT_NEAR(box.east, east, 1e-9);
        EXPECT_NEAR(box.west, west, 1e-9);
        // GDAL, opening the KMZ itself, puts the ground overlay there too.
        GDALDatasetH opened = GDALOpen(Path("pic.kmz").c_str(), GA_ReadOnly);
        ASSERT_NE(opened, nullptr);
        double placed[6];
        ASSERT_EQ(GDALGetGeoTransform(opened, placed), CE_None);
        EXPECT_NEAR(placed[0], west, 1e-9);
        EXPECT_NEAR(placed[3], north, 1e-9);
        EXPECT_NEAR(placed[0] + GDALGetRasterXSize(opened) * placed[1], east, 1e-9);
        EXPECT_NEAR(placed[3] + GDALGetRasterYSize(opened) * placed[5], south, 1e-9);
        GDALClose(opened);
    }
}

TEST_F(GeoreferencedPicture, KmzOfAGridEastOf180IsATurnToTheWest)
{
    Raster east = kLonLat;
    // The grid starts at 190 degrees east, which is 190 - 360 = -170. Both edges have to move by
    // the same turn, so the east edge becomes -168.25 and stays east of the west edge.
    east.transform[0] = 190.0;
    Write("source.tif", east);
    const Result run = Run("source.tif", "pic.kmz", {});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const Box box = LatLonBoxOf(FileText("/vsizip/" + Path("pic.kmz") + "/doc.kml"));
    EXPECT_DOUBLE_EQ(box.west, -170.0);
    EXPECT_DOUBLE_EQ(box.east, -170.0 + 7 * 0.25);
    EXPECT_DOUBLE_EQ(box.north, 53.0);
}

TEST_F(GeoreferencedPicture, KmzOfUtmIsWarpedToWgs84)
{
    // Larger than the default raster, so that enough pixels are left to compare once those near an
    // edge have been dropped below.
    Write("source.tif", kUtm, 20, 15);
    Result run = Run("source.tif", "pic.kmz", {"PIXEL=2"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    run = Run("source.tif", "pic.bmp", {"PIXEL=2"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const std::string kmz = "/vsizip/" + Path("pic.kmz");
    const Decoded grid = Decode(kmz + "/grid.png");
    const Decoded bar = Decode(kmz + "/bar.png");
    const Decoded bmp = Decode(Path("pic.bmp"));
    // The warped grid has a fourth band, alpha, for the places in its upright box that the turned
    // grid does not cover. The lon/lat grid, which needs no warp, has three.
    ASSERT_EQ(grid.bands, 4);
    ASSERT_GT(grid.width, 0);
    const int s = 2, barTop = (15 + 2) * s;
    EXPECT_TRUE(bar.bytes == bmp.Part(0, barTop, bmp.width, bmp.height - barTop));

    // GDAL's transform of the grid's corners to longitude and latitude.
    OGRSpatialReference utm, wgs84;
    utm.importFromEPSG(32633);
    wgs84.importFromEPSG(4326);
    // Makes both systems take x before y. By default EPSG:4326 follows its authority's order,
    // latitude first, and the coordinates passed to Transform below would be swapped.
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> toLonLat(
        OGRCreateCoordinateTransformation(&utm, &wgs84));
    std::unique_ptr<OGRCoordinateTransformation> toUtm(
        OGRCreateCoordinateTransformation(&wgs84, &utm));
    ASSERT_TRUE(toLonLat && toUtm);
    double g[6];
    std::copy(kUtm.transform.begin(), kUtm.transform.end(), g);
    // Starts inside out, with north at the lowest latitude and west at the highest longitude, so
    // that the first corner replaces all four edges and the others widen the box.
    Box corners{-90, 90, -180, 180};
    for (const auto& at : {std::array<double, 2>{0, 0}, {20, 0}, {0, 15}, {20, 15}}) {
        double x, y;
        GDALApplyGeoTransform(g, at[0], at[1], &x, &y);
        ASSERT_TRUE(toLonLat->Transform(1, &x, &y));
        corners = {std::max(corners.north, y), std::min(corners.south, y),
                   std::max(corners.east, x), std::min(corners.west, x)};
    }
    // The box is the corners' box but for the warper's rounding to whole
    // pixels (its edges sampled, so one bowed outward would widen it a little).
    const Box box = LatLonBoxOf(FileText(kmz + "/doc.kml"));
    // Degrees to one pixel of the warped image. They serve as the tolerance for the box here and
    // give the pixel centres in the loop below.
    const double dx = (box.east - box.west) / grid.width;
    const double dy = (box.north - box.south) / grid.height;
    EXPECT_NEAR(box.north, corners.north, dy);
    EXPECT_NEAR(box.south, corners.south, dy);
    EXPECT_NEAR(box.east, corners.east, dx);
    EXPECT_NEAR(box.west, corners.west, dx);

    // Nearest neighbour: each opaque pixel has the colour of the picture's
    // pixel under its centre (those not near an edge of one).
    int opaque = 0, compared = 0, same = 0;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            const unsigned char* rgba =
                &grid.bytes[(std::size_t(y) * std::size_t(grid.width) + std::size_t(x)) * 4];
            if (rgba[3] == 0)
                continue;
            ++opaque;
            // Starts from the pixel's centre, hence the 0.5. Transform works in place, so after it
            // `lon` and `lat` hold the UTM easting and northing.
            double lon = box.west + (x + 0.5) * dx, lat = box.north - (y + 0.5) * dy;
            ASSERT_TRUE(toUtm->Transform(1, &lon, &lat));
            // Picture pixel coordinates of the grid part.
            const double px = (lon - g[0]) / g[1] * s, py = (lat - g[3]) / g[5] * s;
            const double fx = px - std::floor(px), fy = py - std::floor(py);
            // Drops points outside the grid and those within a fifth of a pixel of an edge, where
            // a small difference between the warper's transform and this one could pick the
            // neighbouring pixel.
            if (px < 0 || py < 0 || px >= 20 * s || py >= 15 * s || fx < 0.2 || fx > 0.8 || fy < 0.2
                || fy > 0.8)
                continue;
            ++compared;
            // The offset of `s` in both directions steps over the BMP's margin, which px and py do
            // not count.
            const unsigned char* rgb = &bmp.bytes[(std::size_t(int(py) + s) * std::size_t(bmp.width)
                                                   + std::size_t(int(px) + s))
                                                  * 3];
            same += rgba[0] == rgb[0] && rgba[1] == rgb[1] && rgba[2] == rgb[2];
        }
    }
    // The unwarped grid has 40 x 30 = 1200 pixels, so more than 600 must be opaque. These two
    // lower bounds keep the last check from passing on an empty or nearly empty comparison.
    EXPECT_GT(opaque, 20 * 15 * s * s / 2);
    EXPECT_GT(compared, 100);
    EXPECT_EQ(same, compared);
}

TEST_F(GeoreferencedPicture, WhatCannotBePlacedIsRefusedAndNothingWritten)
{
    const QString series = "MULT=2,03/01/2004";
    // `said` is a part of the message expected on standard error. When `mapDataFile` is set, a
    // text map is loaded and `raster` is not used.
    struct Case {
        const char* name;
        Raster raster;
        bool mapDataFile;
        const char* save;
        QStringList more;
        const char* said;
    };
    // Has a CRS but no geotransform; `placed` being false keeps Write from setting the zeros of
    // the empty transform.
    const Raster unplaced{"no geotransform", {}, 32633, false};
    // Refused as a KMZ only: a KMZ needs longitude and latitude, which cannot be worked out
    // without a CRS, while the same raster makes a GeoTIFF in the first test.
    const Raster noCrs{"no CRS", {100.0, 2.0, 0.0, 200.0, 0.0, -2.0}, 0};
    const Case cases[] = {
        {"map data file, GeoTIFF", kUtm, true, "pic.tif", {}, "has no georeference"},
        {"map data file, KMZ", kUtm, true, "pic.kmz", {}, "has no georeference"},
        {"no geotransform, GeoTIFF", unplaced, false, "pic.tif", {}, "has no georeference"},
        {"no geotransform, KMZ", unplaced, false, "pic.kmz", {}, "has no georeference"},
        {"no CRS, KMZ", noCrs, false, "pic.kmz", {}, "has no CRS"},
        {"poster", kUtm, false, "pic.tif", {"MULT=1,03/01/2004", "POSTER=2"}, "not posters"},
        {"world file", kUtm, false, "pic.kmz", {"WORLDFILE=YES"}, "WORLDFILE=YES needs"},
        {"frames", kUtm, false, "pic.tif", {"FRAMES=ITEMS"}, "FRAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString load = "source.tif";
        if (c.mapDataFile) {
            load = "source.txt";
            // QFile::copy does not overwrite, and two of the cases copy the map file to this name.
            QFile::remove(folder.filePath(load));
            ASSERT_TRUE(QFile::copy(QStringLiteral(TV_TEST_DATA "/map_example.txt"),
                                    folder.filePath(load)));
        } else {
            Write(load, c.raster);
        }
        const Result run = Run(load, c.save, c.more);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.said))) << run.errors.toStdString();
        // The folder is shared by all the cases, so a partial or temporary file whose name begins
        // like the output's would show up here as well.
        EXPECT_EQ(QDir(folder.path()).entryList({"pic*", "POSTER*"}), QStringList());
    }
}

TEST_F(GeoreferencedPicture, ACrsThatCannotBeWarpedLeavesTheOldFile)
{
    // An engineering CRS is nowhere on the Earth.
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* out = gtiff->Create(Path("local.tif").c_str(), 4, 3, 1, GDT_Float32, nullptr);
    ASSERT_NE(out, nullptr);
    out->GetRasterBand(1)->SetDescription("Depth");
    out->GetRasterBand(1)->Fill(50.0);
    double g[6] = {0.0, 1.0, 0.0, 3.0, 0.0, -1.0};
    out->SetGeoTransform(g);
    OGRSpatialReference local;
    // A local CRS is present, so this is not the "has no CRS" refusal. The failure comes later,
    // when GDAL finds no way from it to longitude and latitude.
    local.SetLocalCS("a survey's own grid");
    local.SetLinearUnits("metre", 1.0);
    out->SetSpatialRef(&local);
    GDALClose(out);
    // Stands in the output's place beforehand, so that the test can tell a file left alone from
    // one truncated or removed by the failed save.
    QFile old(folder.filePath("pic.kmz"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const Result run = Run("local.tif", "pic.kmz", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains("GDAL could not make its KMZ")) << run.errors.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(GeoreferencedPicture, WhatTheReaderHandsBackIsCheckedFirst)
{
    Write("source.tif", kUtm);
    // A reader that reads as ours does but answers a picture with `answer`.
    const struct {
        const char* name;
        const char* answer; // python bytes written after the answer's header, or a crash
        int made;           // the header's word: 1 a file, 0 a reason
        const char* said;
    } cases[] = {
        {"no TIFF", "b'GIF89a..'", 1, "gave back no whole file"},
        {"longer than said", "None", 1, "gave back no whole file"},
        {"crashes", "'crash'", 1, "it crashed (signal 11)"},
        {"a reason of two lines", "b'no\\nroom'", 0, "GDAL could not make its GeoTIFF: no room."},
        {"a reason far too long", "b'x' * 5000", 0, "gave back no whole file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = folder.filePath("reader.py");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Called with other than four arguments, the script becomes the real reader, so the raster
        // still loads. With four it writes a 24-byte header to descriptor 3: a fixed word, `made`,
        // a zero and the length, then the answer, and one byte to descriptor 4. For None it
        // announces 8 bytes but sends 16. The three-argument arg() fills %1 to %3 in one pass,
        // leaving %4 for `made`.
        file.write(
            QStringLiteral(
                "#!/usr/bin/python3\n"
                "import os, signal, struct, sys\n"
                "if len(sys.argv) != 5:\n"
                "    os.execv(%1, [%1] + sys.argv[1:])\n"
                "answer = %2\n"
                "if answer == 'crash':\n"
                "    os.kill(os.getpid(), signal.SIGSEGV)\n"
                "head = struct.pack('<QIIQ', %3, %4, 0, 8 if answer is None else len(answer))\n"
                "os.write(3, head + (answer or b'II*\\0' * 4))\n"
                "os.write(4, b'\\1')\n")
                .arg("'" TV_RASTER_READER "'", c.answer, "0x314152504f454754")
                .arg(c.made)
                .toUtf8());
        file.close();
        // The script is started as a program, so it needs the execute permission; its first line
        // names the interpreter.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Result run = Run("source.tif", "pic.tif", {}, script);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains(c.said)) << run.errors.toStdString();
        EXPECT_FALSE(Exists("pic.tif"));
    }
}

TEST_F(GeoreferencedPicture, APictureDrawnInBandsIsTheWholePicture)
{
    // Drawn here a few rows at a time, as a picture too large to hold is,
    // with a graticule drawn over each band.
    Write("source.tif", kUtm, 30, 40);
    // This test calls the library in its own process instead of using Run, as it has to hand over
    // the band callback and keep the drawn image for comparison.
    DataFileRead data = ReadDataFile(Path("source.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    const MapModel& model = data.read.model;
    ViewSettings view;
    view.PixelScale = 3;
    view.FixedRange = true;
    view.RangeTop = 100.0f;
    BatchOverlay overlay(OverlayChoice{{}, 0xFF00FF, 0.002});
    QString note, error;
    ASSERT_TRUE(overlay.Prepare(model, "source.tif", &note)) << note.toStdString();
    QImage picture;
    ASSERT_TRUE(DrawMapPicture(model, view, picture));
    // QImage shares its pixels until one copy is written to, so `plain` keeps the picture as it
    // was before the overlay is drawn.
    const QImage plain = picture;
    overlay.DrawOver(picture, model, view);
    ASSERT_NE(picture, plain);
    ASSERT_TRUE(SaveGeoreferencedPicture(model, view, &picture, folder.filePath("whole.tif"), "t",
                                         &note, &error))
        << note.toStdString() << error.toStdString();
    // `top` tells the overlay which row of the whole picture the band starts at. Without it the
    // graticule would be drawn as if each band were the top of the picture.
    const BandOverDrawing drawOver = [&](QImage& band, int top) {
        overlay.DrawOver(band, model, view, top);
    };
    // The null picture makes the save draw the map itself, band by band. The file must still match
    // the one saved from the finished image, byte for byte once decoded.
    ASSERT_TRUE(SaveGeoreferencedPicture(model, view, nullptr, folder.filePath("bands.tif"), "t",
                                         &note, &error, drawOver, 7))
        << note.toStdString() << error.toStdString();
    const Decoded whole = Decode(Path("whole.tif"));
    const Decoded bands = Decode(Path("bands.tif"));
    // Tied to the drawn image's size, so that two files that failed to decode cannot count as
    // equal.
    EXPECT_EQ(whole.width, picture.width());
    EXPECT_EQ(whole.height, picture.height());
    EXPECT_TRUE(whole.bytes == bands.bytes);
    // And the picture's own pixels, the overlay's included.
    std::vector<unsigned char> rgb;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            rgb.insert(rgb.end(),
                       {(unsigned char)qRed(c), (unsigned char)qGreen(c), (unsigned char)qBlue(c)});
        }
    EXPECT_TRUE(whole.bytes == rgb);
}

TEST_F(GeoreferencedPicture, AReaderThatStopsReadingIsStoppedAtItsDeadline)
{
    // Far more rows than the stream holds, to a reader that takes none.
    Write("source.tif", kUtm, 100, 100);
    // Read before the reader is replaced below, so that just the save meets the script that never
    // reads.
    DataFileRead data = ReadDataFile(Path("source.tif"));
    ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
    ViewSettings view;
    view.PixelScale = 9;
    const QString script = folder.filePath("reader.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With exec, sleep takes the shell's place in the same process, so stopping the reader ends
    // the sleep too and leaves no child behind.
    file.write("#!/bin/sh\nexec sleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray kept = qgetenv("TESSAVIEW_RASTER_READER");
    qputenv("TESSAVIEW_RASTER_READER", script.toLocal8Bit());
    const RasterReaderLimits limits = CurrentRasterReaderLimits();
    SetRasterReaderLimits({2, 0});
    QString note, error;
    const bool saved = SaveGeoreferencedPicture(data.read.model, view, nullptr,
                                                folder.filePath("pic.tif"), "t", &note, &error);
    // The limits and the variable belong to the whole test process. They are put back before the
    // checks, so a failed check cannot leave them changed for later tests.
    SetRasterReaderLimits(limits);
    qputenv("TESSAVIEW_RASTER_READER", kept);
    EXPECT_FALSE(saved);
    // The 2 in the message is the limit set above, well short of the script's 60 seconds, so the
    // save was ended by the deadline and not by the reader exiting.
    EXPECT_EQ(note, ": GDAL stopped making its GeoTIFF: it took longer than 2 seconds");
    EXPECT_FALSE(Exists("pic.tif"));
}

} // namespace
} // namespace tv
