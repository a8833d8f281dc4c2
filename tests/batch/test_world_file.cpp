// World files beside saved pictures: GDAL, reading the picture back with its
// world file, must put every cell's square where it puts the raster's cell.

#include <cmath>
#include <string>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/world_file.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

// Holds the folder in which a test writes its rasters and the program its pictures, and the two
// helpers that do so: one makes a placed raster, the other runs the program on it.
class WorldFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string Path(const QString& name) const { return folder.filePath(name).toStdString(); }

    struct Result {
        int status = -1;
        QString errors;
    };
    Result Run(const QString& load, const QString& save, const QStringList& more) const
    {
        QProcess run;
        run.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        run.setProcessEnvironment(environment);
        // The keywords that stay the same come first; a test adds PIXEL=, WORLDFILE= and the rest
        // through the last argument. No shell is involved, so the arguments need no quoting.
        run.start(TV_EXECUTABLE,
                  QStringList{"LOAD=" + load, "SAVE=" + save, "MAP=Depth,90%", "COLOR=Heat",
                              "INVERT=NO", "RANGE=0,100", "FACT=1", "UNIT=m"}
                      + more);
        EXPECT_TRUE(run.waitForFinished(60000));
        return {run.exitCode(), QString::fromLocal8Bit(run.readAllStandardError())};
    }

    // A 5 x 4 raster in UTM placed by `transform`.
    void WriteUtm(const QString& name, const std::array<double, 6>& transform) const
    {
        // The band's name has to be Depth, as the run asks for MAP=Depth; the values 0 to 95 stay
        // within its RANGE=0,100.
        RasterGrid grid{5, 4, {{}}, {"Depth"}};
        for (int i = 0; i < 20; ++i)
            grid.bands[0].push_back(float(i * 5));
        // The raster is built in memory, given its place and CRS, and only then copied to a
        // GeoTIFF, so the file is made with both already set.
        FixtureDataset source = MemoryRaster(grid);
        ASSERT_TRUE(source);
        double g[6];
        std::copy(transform.begin(), transform.end(), g);
        ASSERT_EQ(source->SetGeoTransform(g), CE_None);
        OGRSpatialReference utm;
        // EPSG 32633 is WGS 84 / UTM zone 33N, with coordinates in metres.
        utm.importFromEPSG(32633);
        ASSERT_EQ(source->SetSpatialRef(&utm), CE_None);
        GDALDataset* copy = GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(
            Path(name).c_str(), source.get(), FALSE, nullptr, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        // Closing writes out what GDAL still holds; the program, a separate process, reads the
        // file next.
        GDALClose(copy);
    }

    QTemporaryDir folder;
};

TEST_F(WorldFile, EveryCellsSquareLiesWhereGdalPutsTheCell)
{
    // The six numbers are in GDAL's order: the corner's x, x per column, x per row, the corner's
    // y, y per column, y per row. South up has a positive y per row, and the rotated raster's
    // unequal 5 and 4 would show the two cross terms being swapped.
    const struct {
        const char* name;
        std::array<double, 6> transform;
    } rasters[] = {
        {"north up", {500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0}},
        {"south up", {300000.0, 25.0, 0.0, 4000000.0, 0.0, 25.0}},
        {"rotated", {500000.0, 30.0, 5.0, 5800000.0, 4.0, -30.0}},
    };
    // Whole pixel scales draw cell (c, r) as the square from (c s, r s); a
    // picture reduced k times draws block (b, d), cells (b - 1) k + 1 to b k
    // across, as pixel (b, d): its centre is that block's.
    const struct {
        const char* pixel;
        int scale, reduction;
    } scales[] = {{"1", 1, 1}, {"3", 3, 1}, {"1/2", 1, 2}};
    for (const auto& raster : rasters) {
        for (const auto& scale : scales) {
            for (const char* save : {"pic.png", "pic.bmp"}) {
                SCOPED_TRACE(std::string(raster.name) + ", PIXEL=" + scale.pixel + ", " + save);
                WriteUtm("utm.tif", raster.transform);
                const Result run =
                    Run("utm.tif", save, {QString("PIXEL=") + scale.pixel, "WORLDFILE=YES"});
                ASSERT_EQ(run.status, 0) << run.errors.toStdString();
                const QString worldName = WorldFileName(save);
                EXPECT_EQ(worldName, QString(save).replace(".png", ".pgw").replace(".bmp", ".bpw"));
                ASSERT_TRUE(QFile::exists(folder.filePath(worldName)));

                // GDAL reads the picture's place from its world file.
                GDALDatasetH picture = GDALOpen(Path(save).c_str(), GA_ReadOnly);
                ASSERT_NE(picture, nullptr);
                double placed[6];
                // The picture formats carry no such placing from the program themselves, so a
                // missing or unreadable world file makes this call fail.
                ASSERT_EQ(GDALGetGeoTransform(picture, placed), CE_None);
                GDALClose(picture);
                double rasterTransform[6];
                std::copy(raster.transform.begin(), raster.transform.end(), rasterTransform);
                const int k = scale.reduction;
                const double s = scale.scale;
                // The four corner cells and one inside, counted from 1; an error in scale or
                // rotation grows with the distance from the corner.
                const int cells[][2] = {{1, 1}, {5, 1}, {1, 4}, {5, 4}, {3, 2}};
                // Reduced by 2, the 5 x 4 cells make 3 x 2 blocks; these four are the full ones,
                // as the third block across has only column 5.
                const int blocks[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
                const int count = k > 1 ? 4 : 5;
                for (int i = 0; i < count; ++i) {
                    const int* at = k > 1 ? blocks[i] : cells[i];
                    SCOPED_TRACE("column " + std::to_string(at[0]) + ", row "
                                 + std::to_string(at[1]));
                    double x = 0, y = 0, px = 0, py = 0;
                    if (k > 1) {
                        // For block 2 and k = 2 this is 2 + 1 = 3, the edge between cells 3 and 4.
                        // The matching pixel has index 2, not 1, because the margin takes pixel 0.
                        GDALApplyGeoTransform(rasterTransform, (at[0] - 1) * k + k / 2.0,
                                              (at[1] - 1) * k + k / 2.0, &x, &y);
                        GDALApplyGeoTransform(placed, at[0] + 0.5, at[1] + 0.5, &px, &py);
                    } else {
                        // Cell 1 has its centre at 0.5 in the raster. At 3 pixels a cell the
                        // margin fills pixels 0 to 2, so its centre in the picture is 3 + 1.5 =
                        // 4.5.
                        GDALApplyGeoTransform(rasterTransform, at[0] - 0.5, at[1] - 0.5, &x, &y);
                        // The centre of the cell's square in the picture.
                        GDALApplyGeoTransform(placed, at[0] * s + s / 2.0, at[1] * s + s / 2.0,
                                              &px, &py);
                    }
                    // A millionth of a metre leaves room for rounding in the file's decimal
                    // numbers, not for a misplacement of half a pixel.
                    EXPECT_NEAR(px, x, 1e-6);
                    EXPECT_NEAR(py, y, 1e-6);
                }
                // The CRS beside it, as GDAL gives the raster's.
                QFile prj(folder.filePath(PrjFileName(save)));
                ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
                GDALDatasetH tif = GDALOpen(Path("utm.tif").c_str(), GA_ReadOnly);
                char* wkt = nullptr;
                // The reference belongs to the open dataset, so it is exported before the dataset
                // is closed; the text is GDAL's to allocate and is released with CPLFree.
                OSRExportToWkt(GDALGetSpatialRef(tif), &wkt);
                EXPECT_EQ(prj.readAll().trimmed().toStdString(), std::string(wkt));
                CPLFree(wkt);
                GDALClose(tif);
            }
        }
    }
}

TEST_F(WorldFile, NumbersAndNames)
{
    // 30 m cells drawn 3 pixels each: 10 m a pixel; the top-left pixel's
    // centre lies a margin cell less 5 m before the raster's corner.
    const std::array<double, 6> numbers =
        WorldFileNumbers({500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0}, 3);
    // A world file has its own order: x per column, y per column, x per row, y per row, then the x
    // and y of the first pixel's centre. Here 500000 - 30 + 5 = 499975 and 5800000 + 30 - 5 =
    // 5800025.
    const std::array<double, 6> expected = {10.0, 0.0, 0.0, -10.0, 499975.0, 5800025.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(numbers[std::size_t(i)], expected[std::size_t(i)]) << i;
    // The new ending keeps the case of the old one, and the dot in the folder's name is left
    // alone.
    EXPECT_EQ(WorldFileName("a.b/map.PNG"), "a.b/map.PGW");
    EXPECT_EQ(WorldFileName("map.BMP"), "map.BPW");
    EXPECT_EQ(PrjFileName("map.png"), "map.prj");
    EXPECT_EQ(WorldFileWanted(""), false);
    EXPECT_EQ(WorldFileWanted("NO"), false);
    EXPECT_EQ(WorldFileWanted("YES"), true);
    // An unknown word gives no value instead of false, so that the run can refuse it and not
    // quietly leave the world file out.
    EXPECT_EQ(WorldFileWanted("MAYBE"), std::nullopt);
}

// Nothing can be placed or is written: a clear note and exit status 1.
TEST_F(WorldFile, RefusedWithANoteAndNothingWritten)
{
    {
        QFile map(folder.filePath("map.txt"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("1 1 1 1\n1 Depth\n0\n100\n1 1 50\n");
    }
    WriteUtm("utm.tif", {500000.0, 30.0, 0.0, 5800000.0, 0.0, -30.0});
    // Each case needs a load that fits its note: the map data file fails for want of a place,
    // while the other two use a placed raster and fail on the keywords alone.
    const struct {
        const char* name;
        QString load;
        QStringList more;
        QString note;
    } cases[] = {
        {"a map data file has no georeference",
         "map.txt",
         {"PIXEL=2", "WORLDFILE=YES"},
         "map.txt" + WorldFileNoPlaceNote},
        {"a value that is neither yes nor no",
         "utm.tif",
         {"PIXEL=2", "WORLDFILE=MAYBE"},
         WorldFileValueNote},
        {"a poster",
         "utm.tif",
         {"PIXEL=2", "WORLDFILE=YES", "MULT=1,01/01/2004", "POSTER=1"},
         WorldFilePictureNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result run = Run(c.load, "out.png", c.more);
        EXPECT_EQ(run.status, 1);
        // Looked for within the output, as the program may print more around the note.
        EXPECT_TRUE(run.errors.contains(c.note)) << run.errors.toStdString();
        // No case may write out.png, so one check serves all of them in the shared folder; the
        // picture itself has to be missing too, not only the files beside it.
        EXPECT_FALSE(QFile::exists(folder.filePath("out.png")));
        EXPECT_FALSE(QFile::exists(folder.filePath("out.pgw")));
        EXPECT_FALSE(QFile::exists(folder.filePath("out.prj")));
    }
}

} // namespace
} // namespace tv
