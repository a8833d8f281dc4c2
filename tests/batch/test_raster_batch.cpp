// The same float32 values as a map data file, a GeoTIFF and a netCDF file
// (made here with GDAL's API, holes as no-data) give the same pictures byte
// for byte: from the built program's batch runs, and drawn with the file's
// own ranges as the window draws them.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "map/data_file.h"
#include "map/map_picture.h"
#include "map/picture_probe.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

class RasterBatch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string Path(const char* name) const { return folder.filePath(name).toStdString(); }

    // One batch run in the folder without a display; the picture's bytes.
    QByteArray Picture(const QString& load, const QString& save, const QStringList& choices) const
    {
        QProcess run;
        run.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        run.setProcessEnvironment(environment);
        run.start(TV_EXECUTABLE, QStringList{"LOAD=" + load, "SAVE=" + save} + choices);
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        QFile picture(folder.filePath(save + ".BMP"));
        return picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

// Values of every size and sign, with no-data holes; one grid row a line of
// different length from a column, so a transposed read cannot pass.
RasterGrid RandomGrid()
{
    std::mt19937 random(20);
    std::normal_distribution<float> value(40.0f, 30.0f);
    std::uniform_int_distribution<int> hole(0, 9);
    RasterGrid grid{23, 17, {{}, {}}, {"Depth", "Heat"}};
    for (std::vector<float>& band : grid.bands)
        for (int i = 0; i < grid.columns * grid.rows; ++i)
            band.push_back(hole(random) == 0 ? NAN : value(random) * (i % 7 == 0 ? 1e-3f : 1.0f));
    // The same holes in both bands: a map data file has no hole in one value.
    for (std::size_t i = 0; i < grid.bands[0].size(); ++i)
        if (std::isnan(grid.bands[0][i]) || std::isnan(grid.bands[1][i]))
            grid.bands[0][i] = grid.bands[1][i] = NAN;
    return grid;
}

TEST_F(RasterBatch, MapDataGeoTiffAndNetcdfGiveIdenticalPictures)
{
    const RasterGrid grid = RandomGrid();
    WriteMapDataFile(Path("grid.txt"), grid);
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", grid));
    // netCDF: one variable for each band, on one grid.
    ASSERT_TRUE(WriteNetcdf(Path("grid.nc"), {{"Depth", grid.columns, grid.rows, {}, {grid.bands[0]}, "", false},
                                              {"Heat", grid.columns, grid.rows, {}, {grid.bands[1]}, "", false}}));

    const struct {
        const char* item;
        const char* scale;
        const char* pixel;
        const char* invert;
        const char* range;
    } views[] = {
        {"Depth,90%", "Spectrum", "PIXEL=1", "INVERT=NO", "RANGE=-20,100"},
        {"Depth,50%", "Heat", "PIXEL=4", "INVERT=YES", "RANGE=0,60"},
        {"Heat,99%", "Spectrum", "PIXEL=9", "INVERT=NO", "RANGE=-50.5,120"},
        {"Heat,75%", "Heat", "PIXEL=2", "INVERT=YES", "RANGE=10,11"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::string(v.item) + " " + v.scale + " " + v.pixel);
        const QStringList choices{QStringLiteral("MAP=") + v.item, QStringLiteral("COLOR=") + v.scale, v.pixel,
                                  v.invert, v.range, "FACT=1", "UNIT=m"};
        const QByteArray text = Picture("grid.txt", "text", choices);
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(Picture("grid.tif", "tiff", choices), text);
        EXPECT_EQ(Picture("grid.nc", "netcdf", choices), text);
    }
}

// PIXEL=1/k from a GeoTIFF: each pixel of the grid is the rounded mean of
// the k x k pixels of the PIXEL=1 picture, which the tests above hold to
// GDAL's reading; a poster's tiles are the single pictures.
TEST_F(RasterBatch, AReducedPictureAveragesTheOnePixelPictureAndTilesAPoster)
{
    const RasterGrid grid = RandomGrid();
    for (int k = 1; k <= 2; ++k) {
        RasterGrid day = grid;
        for (float& v : day.bands[0])
            v *= float(k);
        const std::string name = "grid2004030100" + std::to_string(k) + ".tif";
        ASSERT_TRUE(WriteRaster(Path(name.c_str()), "GTiff", day));
    }
    const QStringList choices{"MAP=Depth,80%",      "COLOR=Spectrum", "INVERT=NO",
                              "RANGE=-20,100",      "FACT=1",         "UNIT=m",
                              "NODATACOLOR=#204080"};
    const QImage whole = QImage::fromData(
        Picture("grid20040301001.tif", "whole", choices + QStringList{"PIXEL=1"}), "BMP");
    for (const int k : {2, 4, 16}) {
        SCOPED_TRACE(k);
        const QString pixel = QStringLiteral("PIXEL=1/%1").arg(k);
        const QImage reduced = QImage::fromData(
            Picture("grid20040301001.tif", "reduced", choices + QStringList{pixel}), "BMP");
        const int columns = (grid.columns + k - 1) / k;
        const int rows = (grid.rows + k - 1) / k;
        ASSERT_EQ(reduced.width(), columns + 2);
        ASSERT_EQ(reduced.height(), whole.height() - grid.rows + rows);
        for (int R = 1; R <= rows; ++R) {
            for (int C = 1; C <= columns; ++C) {
                int sum[3] = {0, 0, 0};
                int n = 0;
                for (int r = (R - 1) * k + 1; r <= std::min(R * k, grid.rows); ++r)
                    for (int c = (C - 1) * k + 1; c <= std::min(C * k, grid.columns); ++c, ++n) {
                        const QRgb p = whole.pixel(c, r);
                        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
                    }
                const QRgb mean = qRgb((2 * sum[0] + n) / (2 * n), (2 * sum[1] + n) / (2 * n),
                                       (2 * sum[2] + n) / (2 * n));
                ASSERT_EQ(reduced.pixel(C, R), mean) << "cell " << C << "," << R;
            }
        }
    }
    const QStringList half = choices + QStringList{"PIXEL=1/2", "MULT=2,03/01/2004"};
    Picture("grid.tif", "out", half);
    Picture("grid.tif", "out", half + QStringList{"POSTER=1,C"});
    const QImage poster(folder.filePath("POSTERout20040301-20040301002200-01100+00.BMP"));
    ASSERT_FALSE(poster.isNull()) << QDir(folder.path()).entryList().join(' ').toStdString();
    for (int k = 1; k <= 2; ++k) {
        const QImage single(
            folder.filePath("out2004030100" + QString::number(k) + "200-01100+00.BMP"));
        ASSERT_FALSE(single.isNull()) << k;
        const int gridHeight = (grid.rows + 1) / 2 + 2;
        ASSERT_EQ(poster.size(), QSize(2 * single.width(), gridHeight));
        EXPECT_EQ(poster.copy(single.width() * (2 - k), 0, single.width(), gridHeight),
                  single.copy(0, 0, single.width(), gridHeight))
            << k;
    }
}

TEST_F(RasterBatch, TheFilesOwnRangesDrawTheSameAsWell)
{
    const RasterGrid grid = RandomGrid();
    WriteMapDataFile(Path("grid.txt"), grid);
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", grid));
    const DataFileRead text = ReadDataFile(Path("grid.txt"));
    const DataFileRead tiff = ReadDataFile(Path("grid.tif"));
    ASSERT_EQ(text.read.status, MapReadStatus::Ok) << text.read.error;
    ASSERT_EQ(tiff.read.status, MapReadStatus::Ok) << tiff.read.error;
    EXPECT_EQ(tiff.read.model.VarMinimum, text.read.model.VarMinimum);
    EXPECT_EQ(tiff.read.model.VarMaximum, text.read.model.VarMaximum);
    EXPECT_EQ(tiff.read.model.MapNames, text.read.model.MapNames);
    for (int item = 1; item <= 2; ++item)
        for (int pixel : {1, 3, 7}) {
            SCOPED_TRACE(item * 10 + pixel);
            ViewSettings view;
            view.CurrentMap = item;
            view.PixelScale = pixel;
            view.ColorScaleIndex = pixel;
            QImage a, b;
            ASSERT_TRUE(DrawMapPicture(text.read.model, view, a));
            ASSERT_TRUE(DrawMapPicture(tiff.read.model, view, b));
            EXPECT_EQ(a, b);
        }
}

TEST_F(RasterBatch, AnAsymmetricGridIsDrawnTopRowFirst)
{
    // 3 columns by 2 rows: only the top-right cell is high, the bottom-left
    // is a hole. At 1 pixel a cell the grid starts after the 1-pixel margin.
    RasterGrid grid{3, 2, {{0, 0, 100, NAN, 0, 0}}, {"Level"}};
    ASSERT_TRUE(WriteRaster(Path("corner.tif"), "GTiff", grid));
    const QByteArray bytes = Picture("corner.tif", "corner",
                                     {"MAP=Level,99%", "COLOR=Spectrum", "PIXEL=1", "INVERT=NO", "RANGE=0,100",
                                      "FACT=1", "UNIT=m"});
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(bytes, "BMP"));
    const QRgb white = qRgb(255, 255, 255);
    const QRgb low = picture.pixel(1, 1);
    EXPECT_NE(low, white);
    EXPECT_EQ(picture.pixel(2, 1), low);
    EXPECT_NE(picture.pixel(3, 1), low);           // the high cell, top right
    EXPECT_NE(picture.pixel(3, 1), white);
    EXPECT_EQ(picture.pixel(1, 2), white);         // the hole, bottom left
    EXPECT_EQ(picture.pixel(2, 2), low);
    EXPECT_EQ(picture.pixel(3, 2), low);
}

TEST_F(RasterBatch, ASeriesAndAPosterNameNumberedGeoTiffsAsTextFiles)
{
    for (int k = 1; k <= 2; ++k) {
        const std::string name = "grid2004030100" + std::to_string(k) + ".tif";
        ASSERT_TRUE(WriteRaster(Path(name.c_str()), "GTiff", {2, 1, {{10.0f * k, 20.0f * k}}, {"Level"}}));
    }
    const QStringList choices{"MAP=Level,90%", "COLOR=Heat", "PIXEL=2", "INVERT=NO", "RANGE=0,100",
                              "FACT=1", "UNIT=m"};
    Picture("grid.tif", "out", choices + QStringList{"MULT=2,03/01/2004"});
    for (int k = 1; k <= 2; ++k)
        EXPECT_TRUE(QFile::exists(folder.filePath("out2004030100" + QString::number(k) + "000+00100+00.BMP"))) << k;
    Picture("grid.tif", "out", choices + QStringList{"MULT=2,03/01/2004", "POSTER=1"});
    EXPECT_TRUE(QFile::exists(folder.filePath("POSTERout20040301-20040301002000+00100+00.BMP")))
        << QDir(folder.path()).entryList().join(' ').toStdString();
}

TEST_F(RasterBatch, ABandWithoutDataWhereAnotherHasSomeIsDrawnAndProbedAsNoData)
{
    // Cell 2,1 has a depth but no heat; cell 1,2 has neither.
    RasterGrid grid{2, 2, {{5.0f, 6.0f, NAN, 8.0f}, {1.0f, NAN, NAN, 4.0f}}, {"Depth", "Heat"}};
    ASSERT_TRUE(WriteRaster(Path("holes.tif"), "GTiff", grid));
    const DataFileRead tiff = ReadDataFile(Path("holes.tif"));
    ASSERT_EQ(tiff.read.status, MapReadStatus::Ok) << tiff.read.error;
    ViewSettings view;
    view.CurrentMap = 2;
    view.PixelScale = 3;
    view.NoData.Color = 0x0000FF;   // red, so a hole cannot pass for white data
    QImage picture;
    ASSERT_TRUE(DrawMapPicture(tiff.read.model, view, picture));
    const auto square = [&](int column, int row) { return picture.pixel(column * 3 + 1, row * 3 + 1); };
    EXPECT_EQ(square(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(square(2, 1), square(1, 2));
    EXPECT_NE(square(1, 1), qRgb(255, 0, 0));
    EXPECT_FALSE(ProbePicture(tiff.read.model, view, 2 * 3 + 1, 1 * 3 + 1).HasData);
    EXPECT_TRUE(ProbePicture(tiff.read.model, view, 1 * 3 + 1, 1 * 3 + 1).HasData);
}

} // namespace
} // namespace tv
