// A raster read a band of rows at a time through the reader's session: the
// picture file is byte for byte the one the whole model gives (block
// layouts, odd sizes, holes, the second of two bands; PIXEL=1, 2 and 1/k;
// PNG and BMP; bands of a few rows), RANGE=ALL's pass finds the range the
// whole model gives, and a batch run under a small budget streams the file
// (the reader is asked for a session) to the same bytes.

#include "batch/streamed_raster.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/picture_saving.h"
#include "map/data_file.h"
#include "map/raster_process.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

// Gives an empty array for a file that cannot be opened, so comparing two results means something
// only when the files are known to exist.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Values of both signs and sizes, scattered holes and a block of them.
RasterGrid Grid(int columns, int rows, int bands)
{
    // Each band is one list of columns x rows values, filled row by row from the top, so cell (x,
    // y) is at y * columns + x.
    RasterGrid grid{columns, rows, std::vector<std::vector<float>>(std::size_t(bands)), {}};
    for (int b = 0; b < bands; ++b)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const int i = y * columns + x;
                // Adding b shifts the scattered holes between bands: the first band has one at i =
                // 0, the second at i = 11, where 77 + 1 = 78 is a multiple of 13. The block covers
                // columns 4 to 8 and rows 3 to 7, counted from 0, in every band. Reading the wrong
                // band therefore changes which cells are empty, not just their values.
                const bool hole = (i * 7 + b) % 13 == 0 || (x > 3 && x < 9 && y > 2 && y < 8);
                // The remainder runs from 0 to 100, so values lie between -20 and 77.
                grid.bands[std::size_t(b)].push_back(
                    hole ? NAN : float((i * 37 + b * 11) % 101) * 0.97f - 20.0f);
            }
    return grid;
}

// The item is the map's number counted from 1. The fixed range of -10 to 70 is narrower than the
// grid's -20 to 77, so values past both ends of the colour scale are drawn too.
ViewSettings BatchView(int item, int scale, int reduction)
{
    ViewSettings view;
    view.CurrentMap = item;
    view.CentralPercent = 80;
    view.PixelScale = scale;
    view.PixelReduction = reduction;
    view.Inverted = false;
    view.ColorScaleIndex = 3;
    view.FixedRange = true;
    view.RangeBottom = -10.0f;
    view.RangeTop = 70.0f;
    view.UnitText = QStringLiteral("m");
    view.NoData.Color = 0x336699;
    return view;
}

// The options are GeoTIFF creation options and decide how the file's blocks are cut; they have no
// closing null here, so the test adds it.
struct Layout {
    const char* name;
    int columns, rows, bands;
    std::vector<const char*> options;
};

// Sizes are chosen against the blocks: 47 rows in strips of 5 leave a last strip of 2 rows, and 53
// x 41 in tiles of 16 leaves a last column 5 wide and a last row 9 high. The third layout stores
// the two bands' values side by side in each strip, so one band has to be picked out of the other.
const std::vector<Layout> kLayouts = {
    {"striped, 5 rows a strip", 61, 47, 2, {"BLOCKYSIZE=5"}},
    {"tiled 16 x 16, odd size", 53, 41, 1, {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}},
    {"one row a strip, pixel-interleaved", 33, 29, 2, {"BLOCKYSIZE=1", "INTERLEAVE=PIXEL"}},
};

// Each test gets its own fixture object and so its own folder: rasters, pictures and the notes of
// started readers never pass from one test to another.
class StreamedRasterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    std::string Path(const std::string& name) const
    {
        return folder.filePath(QString::fromStdString(name)).toStdString();
    }
    // The reader, through a script that notes how each start was made: a
    // session or a whole read; the environment's settings that pick it, and
    // start none before the file is known.
    QString NotingReader() const
    {
        const std::string reader = RasterReaderProgram();
        EXPECT_FALSE(reader.empty());
        // The stream is a temporary, so the script is written and closed by the end of this
        // statement, before it is run. Its exec replaces the shell by the real reader with the
        // arguments unchanged, so input, output and exit status are the reader's own.
        std::ofstream(Path("reader.sh"))
            << "#!/bin/sh\nif [ \"$1\" = --session ]; then echo --session; else echo whole; fi >> "
            << Path("started") << "\nexec " << reader << " \"$@\"\n";
        // A newly written file is not executable; without this the program could not start the
        // script.
        std::filesystem::permissions(Path("reader.sh"), std::filesystem::perms::owner_all);
        return QStringLiteral("TESSAVIEW_RASTER_READER=%1")
            .arg(QString::fromStdString(Path("reader.sh")));
    }
    static QString NoEarlyReader() { return QStringLiteral("TESSAVIEW_READER_EARLY=0"); }
    // What was started since the last call.
    std::vector<std::string> Started() const
    {
        // Reading also clears: the notes are deleted at the end, so the next call sees only later
        // starts. With no notes file the loop reads nothing, the removal does nothing and the list
        // is empty.
        std::vector<std::string> started;
        std::ifstream in(Path("started"));
        for (std::string line; std::getline(in, line);)
            started.push_back(line);
        std::filesystem::remove(Path("started"));
        return started;
    }
    QTemporaryDir folder;
};

TEST_F(StreamedRasterTest, ThePictureIsTheWholeModelsByteForByte)
{
    BatchOptionTexts options;
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // GDAL takes its options as a list ended by a null pointer; the copy is needed because the
        // layouts are constant.
        std::vector<const char*> creation = layout.options;
        creation.push_back(nullptr);
        const std::string path = Path("grid.tif");
        ASSERT_TRUE(WriteRaster(path, "GTiff", Grid(layout.columns, layout.rows, layout.bands),
                                GDT_Float32, creation.data()));
        // The reference: the same file read into one model, from which every expected picture
        // below is drawn.
        const DataFileRead whole = ReadDataFile(path);
        ASSERT_EQ(whole.read.status, MapReadStatus::Ok) << whole.read.error;
        // A budget of nothing streams every raster.
        std::optional<StreamedRaster> raster = OpenStreamedRaster(path, options, 0);
        // One opened raster serves all 24 pictures of a layout (4 scales, 3 band sizes, 2
        // formats), so each writing has to work again after the last one has gone through the
        // rows.
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->shape.MapNames, whole.read.model.MapNames);
        // Both reductions leave incomplete blocks at the edges: 61 columns reduced 8 times are
        // seven full blocks and one of 5 columns.
        for (const auto& [scale, reduction] : {std::pair{1, 1}, {2, 1}, {1, 4}, {1, 8}})
            for (const StreamOptions& streaming :
                 {StreamOptions{}, StreamOptions{4 * layout.columns * 3, 0},
                  StreamOptions{4 * layout.columns, 7}})
                for (const char* name : {"p.png", "p.bmp"}) {
                    SCOPED_TRACE(testing::Message() << "PIXEL " << scale << "/" << reduction << ", "
                                                    << streaming.bandBytes << " bytes, "
                                                    << streaming.pictureRows << " rows, " << name);
                    // The number of bands doubles as the item, so the last band is drawn: the
                    // second where there are two.
                    const ViewSettings view = BatchView(layout.bands, scale, reduction);
                    QImage picture;
                    QString error;
                    ASSERT_TRUE(DrawMapPicture(whole.read.model, view, picture, &error))
                        << error.toStdString();
                    // The prefix keeps the expected picture apart from the streamed one; both
                    // names are used again in every round and overwritten.
                    const QString wholeName = folder.filePath(QStringLiteral("whole-") + name);
                    ASSERT_TRUE(SaveBitmapCopy(picture, wholeName, &error));
                    const QString streamedName = folder.filePath(name);
                    QString drawError, writeError;
                    ASSERT_TRUE(WriteStreamedRaster(*raster, view, streamedName, &drawError,
                                                    &writeError, streaming))
                        << drawError.toStdString() << writeError.toStdString();
                    EXPECT_EQ(FileBytes(streamedName), FileBytes(wholeName));
                }
    }
}

TEST_F(StreamedRasterTest, RangeAllsPassFindsTheWholeModelsRange)
{
    const std::string path = Path("grid.tif");
    ASSERT_TRUE(WriteRaster(path, "GTiff", Grid(45, 38, 2)));
    const DataFileRead whole = ReadDataFile(path);
    ASSERT_EQ(whole.read.status, MapReadStatus::Ok);
    std::optional<StreamedRaster> raster = OpenStreamedRaster(path, {}, 0);
    ASSERT_TRUE(raster);
    NoDataSettings marksOne;
    marksOne.InForce = true;
    // A value taken from the model itself, so that the setting is tried with a number the data
    // holds.
    marksOne.Value = whole.read.model.Values[7];
    // A negative factor swaps the ends, as 77 becomes -192.5 and -20 becomes 50, and a factor of
    // zero brings every value to 0.
    for (const float factor : {1.0f, -2.5f, 0.0f})
        for (const NoDataSettings& noData : {NoDataSettings{}, marksOne})
            for (const int item : {1, 2}) {
                SCOPED_TRACE(testing::Message() << factor << " " << noData.InForce << " " << item);
                ValueSpan span;
                // The expected range, taken from the whole model in one go.
                span.Take(whole.read.model, {item}, factor, noData);
                FoundRange found;
                QString error;
                // The limit is 900 bytes, five rows of 45 values; with 38 rows the range has to be
                // gathered over several bands, the last one shorter.
                ASSERT_TRUE(FindStreamedRange(*raster, {item}, factor, noData, &found, &error,
                                              StreamOptions{45 * 4 * 5, 0}))
                    << error.toStdString();
                // Compared exactly, not within a tolerance: the lowest and highest value do not
                // depend on how the rows are split.
                EXPECT_EQ(found.Bottom, span.Range().Bottom);
                EXPECT_EQ(found.Top, span.Range().Top);
            }
}

TEST_F(StreamedRasterTest, OnlyARasterPastTheBudgetOrBandedIsStreamed)
{
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", Grid(40, 30, 1)));
    std::ofstream(Path("map.txt")) << "1 1 1 1\n1 Depth\n1 1 5\n";
    BatchOptionTexts options;
    options[MAP] = QStringLiteral("BAND 1,90%");
    options[PIXEL] = QStringLiteral("1");
    // 40 x 30 values of 4 bytes are 4800 bytes, far below 1 GiB but above the 1024 of the next
    // line.
    EXPECT_FALSE(OpenStreamedRaster(Path("grid.tif"), options, std::int64_t{1} << 30));
    EXPECT_TRUE(OpenStreamedRaster(Path("grid.tif"), options, 1024));
    // Even a budget of nothing opens no session for a map data file or a missing file; the caller
    // gets an empty optional and no error text.
    EXPECT_FALSE(OpenStreamedRaster(Path("map.txt"), options, 0));
    EXPECT_FALSE(OpenStreamedRaster(Path("missing.tif"), options, 0));
}

// The built program's batch run, without a display; its standard error.
QString RunBatch(const QString& folder, const QStringList& arguments,
                 const QStringList& environment = {})
{
    QProcess run;
    run.setWorkingDirectory(folder);
    // The run gets a copy of this process's environment without the display settings, so its
    // result does not hang on the desktop the tests run from.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(name);
    // Split at the first equals sign only: the second part keeps any later ones, such as those in
    // a path.
    for (const QString& pair : environment)
        e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    run.setProcessEnvironment(e);
    run.start(TV_EXECUTABLE, arguments);
    EXPECT_TRUE(run.waitForFinished(60000));
    // An empty string means that the run printed no error and ended with status 0, so a comparison
    // with QString() checks both. A failure adds its status at the end, as in " exit 1".
    return QString::fromUtf8(run.readAllStandardError())
         + (run.exitCode() == 0 ? QString() : QStringLiteral(" exit %1").arg(run.exitCode()));
}

TEST_F(StreamedRasterTest, ABatchRunPastTheBudgetStreamsTheSameBytes)
{
    // 1.4 MB as a whole model: past a budget of 1 MiB.
    RasterGrid grid = Grid(400, 300, 2);
    ASSERT_TRUE(WriteRaster(Path("grid.tif"), "GTiff", grid));
    const QString folderPath = folder.path();
    const QString readerOverride = NotingReader();
    // The scales cover one pixel a cell, several pixels a cell and several cells a pixel;
    // RANGE=ALL adds a pass over the values before the drawing.
    for (const char* pixel : {"PIXEL=1", "PIXEL=2", "PIXEL=1/4"})
        for (const char* range : {"RANGE=0,60", "RANGE=ALL"}) {
            SCOPED_TRACE(testing::Message() << pixel << " " << range);
            const QStringList keywords = {
                "LOAD=grid.tif", "MAP=Band 2,80%", "COLOR=Spectrum", "INVERT=NO",          pixel,
                range,           "FACT=1",         "UNIT=m",         "NODATACOLOR=#102030"};
            // Empties the notes, so that the check below counts this round's two starts alone.
            Started();
            EXPECT_EQ(RunBatch(folderPath, keywords + QStringList{"SAVE=whole.png"},
                               {readerOverride, NoEarlyReader()}),
                      QString());
            // The same keywords under a budget of 1 MiB. A single session has to serve both the
            // range's pass and the picture, since a second start would show in the notes.
            EXPECT_EQ(
                RunBatch(folderPath, keywords + QStringList{"SAVE=streamed.png"},
                         {readerOverride, NoEarlyReader(), QStringLiteral("TESSAVIEW_MEMORY=1")}),
                QString());
            // The whole read, then the session alone.
            EXPECT_EQ(Started(), (std::vector<std::string>{"whole", "--session"}));
            const QByteArray whole = FileBytes(folder.filePath("whole.png"));
            EXPECT_FALSE(whole.isEmpty());
            EXPECT_EQ(FileBytes(folder.filePath("streamed.png")), whole);
        }
}

TEST_F(StreamedRasterTest, ASeriesStreamsEachRasterAndReadsItsMapDataFileWhole)
{
    ASSERT_TRUE(WriteRaster(Path("grid20040301001.tif"), "GTiff", Grid(500, 400, 1)));
    // A map data file under a raster's name: 3 data lines, 1 map, 3 columns and 2 rows. The
    // content decides how it is read, not the ending, and it starts no reader, which is why the
    // notes below hold two starts for three files.
    std::ofstream(Path("grid20040301002.tif"))
        << "3 1 3 2\n1 Band 1\n0\n10\n1 1 4.5\n2 1 7\n3 2 -1\n";
    ASSERT_TRUE(WriteRaster(Path("grid20040301003.tif"), "GTiff", Grid(600, 350, 1)));
    const QString readerOverride = NotingReader();
    // MULT=3,03/01/2004 turns LOAD=grid.tif into the three files above: the name, the date as
    // 20040301 and a number from 001 to 003.
    const QStringList keywords = {"LOAD=grid.tif", "MAP=Band 1,90%", "COLOR=Heat",
                                  "PIXEL=2",       "INVERT=NO",      "RANGE=ALL",
                                  "FACT=1",        "UNIT=m",         "MULT=3,03/01/2004"};
    EXPECT_EQ(RunBatch(folder.path(), keywords + QStringList{"SAVE=w.png"},
                       {readerOverride, NoEarlyReader()}),
              QString());
    EXPECT_EQ(Started(), (std::vector<std::string>{"whole", "whole"}));
    EXPECT_EQ(RunBatch(folder.path(), keywords + QStringList{"SAVE=s.png"},
                       {readerOverride, NoEarlyReader(), QStringLiteral("TESSAVIEW_MEMORY=1")}),
              QString());
    EXPECT_EQ(Started(), (std::vector<std::string>{"--session", "--session"}));
    int compared = 0;
    for (const QString& name : QDir(folder.path()).entryList({"w2004*.png"})) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray whole = FileBytes(folder.filePath(name));
        EXPECT_FALSE(whole.isEmpty());
        // The two runs differ only in the first letter of the SAVE= name, so swapping w for s
        // gives the streamed counterpart.
        EXPECT_EQ(FileBytes(folder.filePath(QStringLiteral("s") + name.mid(1))), whole);
        ++compared;
    }
    // Without this count a listing that found no pictures would pass with nothing compared.
    EXPECT_EQ(compared, 3);
}

TEST_F(StreamedRasterTest, ABmpPastFourGibIsRefusedWithTheNoteThatSuggestsPng)
{
    // 4300 x 4300 cells never written (a sparse file): at 9 pixels a cell a
    // picture of 38,718 x 38,795 pixels, 4.5 GB as a BMP.
    {
        // The driver is looked up directly here, so GDAL's formats have to be registered first.
        GDALAllRegister();
        const char* options[] = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "SPARSE_OK=TRUE",
                                 nullptr};
        // Closed at the end of the inner scope, which completes the file on disk before the
        // program opens it.
        FixtureDataset big(
            GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
                Path("big.tif").c_str(), 4300, 4300, 1, GDT_Float32, const_cast<char**>(options)),
            &CloseGdal);
        ASSERT_TRUE(big);
    }
    // With a fixed range and with one that has to be found first, the run must end in the same
    // refusal.
    for (const char* range : {"RANGE=0,2", "RANGE=ALL"}) {
        const QString said =
            RunBatch(folder.path(),
                     {"LOAD=big.tif", "MAP=Band 1,90%", "SAVE=big", "COLOR=Spectrum", "INVERT=NO",
                      "PIXEL=9", range, "FACT=1", "UNIT=m"},
                     {QStringLiteral("TESSAVIEW_MEMORY=1")});
        // The width is 4300 x 9 = 38700 pixels and a margin of 9 on each side; the height has 77
        // rows more than that.
        EXPECT_TRUE(said.contains(
            QStringLiteral("big.tif: The picture of 38718 x 38795 pixels would make a BMP")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("a SAVE= name ending in .png writes it as PNG")));
        EXPECT_TRUE(said.endsWith(QStringLiteral(" exit 1")));
        // SAVE=big has no ending, and the name such a run would write is big.BMP; the refusal has
        // to come before that file is created.
        EXPECT_FALSE(QFile::exists(folder.filePath("big.BMP")));
    }
}

} // namespace
} // namespace tv
