// End-to-end batch runs of the built program in a temporary folder, as a
// script would start them: one picture, a series, a poster, the notes that
// end a run and the settings file a run leaves.

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/batch_options.h"
#include "batch/batch_run_fixture.h"
#include "map/color_scales.h"
#include "platform/bitmap_canvas.h"
#include "platform/display_probe.h"
#include "platform/ini_file.h"
#include "platform/picture_font.h"
#include "support/dead_display.h"
#include "support/example_data.h"

namespace tv::testing {
namespace {

TEST_F(BatchRun, ASingleRunWritesOnePictureAndRemembersTheChoices)
{
    WriteExample();
    const RunResult run = Run({"load=small.txt", "MAP=Temperature,50%", "SAVE=out", "COLOR=spectrum",
                               "INVERT=yes", "PIXEL=3", "RANGE=0,100", "FACT=4", "UNIT=cm"});
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    QImage picture(Path("out.BMP"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(5 * 3, PictureTextHeight() + 11 * 3));
    // Cell (column 1, row 1): temperature 3.5, times 4 = 14 of 0..100.
    EXPECT_EQ(picture.pixel(3, 3) & 0xFFFFFF, ExpectedCellColour(14.0f, 8, true, 50) & 0xFFFFFF);
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

    const QString settings = Path("tessaview.INI");
    EXPECT_EQ(ReadIniString(settings, "main", "ColorScale", ""), "8");
    EXPECT_EQ(ReadIniString(settings, "main", "Scale", ""), "3");
    EXPECT_EQ(ReadIniString(settings, "main", "Invert", "none"), "none");   // true is the default
    EXPECT_EQ(ReadIniString(settings, "main", "Map", ""), "small.txt");
    EXPECT_EQ(ReadIniString(settings, "main", "MapProperty", ""), "2");
    EXPECT_EQ(ReadIniString(settings, "main", "MapScaleRangeFraction2", ""), "50");
    for (const char* key : {"ScaleMin", "ScaleMax", "ScaleFac", "ScaleUse"})
        EXPECT_EQ(ReadIniString(settings, "main", QString::fromLatin1(key), "none"), "none") << key;
}

// A perceptual scale and the no-data keywords through a whole run: the
// marked cell takes the no-data colour, the margin stays white, and nothing
// of the no-data choice is stored.
TEST_F(BatchRun, PerceptualScalesAndNoDataInABatchRun)
{
    Write("holes.txt", "3 1 3 1\n1 Depth\n0\n100\n1 1 -9999\n2 1 50\n3 1 -9999.5\n");
    // What the window stored does not reach a batch run, which draws what its line says.
    const QByteArray stored = "[main]\nNoDataUse=True\nNoDataValue=-9999\nNoDataColor=#0000ff\n";
    // Below the range is the range bottom's colour, as for any value.
    const struct {
        QStringList more;
        QRgb first;    // cell 1, holding -9999
        int scale;
    } cases[] = {
        {{}, ExpectedCellColour(0.0f, 19, false), 19},
        {{"NODATA=-9999"}, qRgb(255, 255, 255), 19},
        {{"NODATA=-9.999e3", "NODATACOLOR=#FF00aa"}, qRgb(255, 0, 170), 19},
        {{"NODATACOLOR=#00ff00"}, ExpectedCellColour(0.0f, 19, false), 19},
        {{"NODATA=-9999", "NODATACOLOR=#102030"}, qRgb(16, 32, 48), 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.join(' ').toStdString());
        Write("tessaview.INI", stored);
        const QString colour = c.scale == 19 ? "COLOR=viridis" : "COLOR=CoolWarm";
        const RunResult run =
            Run(Keywords("holes.txt", "out", c.more).replaceInStrings("COLOR=Heat", colour));
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        const QImage picture(Path("out.BMP"));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, c.first & 0xFFFFFF);
        EXPECT_EQ(picture.pixel(4, 2) & 0xFFFFFF, ExpectedCellColour(50.0f, c.scale, false) & 0xFFFFFF);
        EXPECT_EQ(picture.pixel(6, 2) & 0xFFFFFF, ExpectedCellColour(0.0f, c.scale, false) & 0xFFFFFF);
        EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(picture.pixel(9, 2) & 0xFFFFFF, 0xFFFFFFu);
        const QString settings = Path("tessaview.INI");
        EXPECT_EQ(ReadIniString(settings, "main", "ColorScale", ""), QString::number(c.scale));
        EXPECT_EQ(ReadIniString(settings, "main", "NoDataUse", ""), "True");
        EXPECT_EQ(ReadIniString(settings, "main", "NoDataValue", ""), "-9999");
        EXPECT_EQ(ReadIniString(settings, "main", "NoDataColor", ""), "#0000ff");
        QFile::remove(Path("out.BMP"));
    }
}

TEST_F(BatchRun, ASeriesReadsNumberedFilesOfOneDate)
{
    for (int k = 1; k <= 3; ++k)
        WriteGrid(QStringLiteral("grid2004030100%1.txt").arg(k), 25.0 * k);
    const RunResult run = Run(Keywords("grid.txt", "out", {"MULT=3,03/01/2004"}));
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        QImage picture(Path("out2004030100" + QString::number(k) + "000+00100+00.BMP"));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, ExpectedCellColour(25.0f * k, 9, false) & 0xFFFFFF);
    }
}

TEST_F(BatchRun, ASeriesOfNoFilesIsANoteNotASuccess)
{
    WriteGrid("grid20040301001.txt", 10);
    for (const char* mult : {"MULT=0,03/01/2004", "MULT=-1,03/01/2004"}) {
        SCOPED_TRACE(mult);
        const RunResult run = Run(Keywords("grid.txt", "out", {mult}));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains("Quick Note: " + MultCountNote + "\n"))
            << run.errors.toStdString();
        EXPECT_TRUE(QDir(folder.path()).entryList({"*.BMP"}).isEmpty());
    }
}

TEST_F(BatchRun, ASeriesStopsAtAMissingFileAndKeepsWhatItSaved)
{
    WriteGrid("grid20040301001.txt", 10);
    WriteGrid("grid20040301002.txt", 20);
    const RunResult run = Run(Keywords("grid.txt", "out", {"MULT=3,03/01/2004"}));
    EXPECT_EQ(run.status, 1);
    // The note in its own words, and which file it was on a line of its own.
    EXPECT_TRUE(run.errors.contains("Quick Note: File not found!\n")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("cannot open grid20040301003.txt\n")) << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out20040301001000+00100+00.BMP")));
    EXPECT_TRUE(QFile::exists(Path("out20040301002000+00100+00.BMP")));
    EXPECT_FALSE(QFile::exists(Path("out20040301003000+00100+00.BMP")));
}

// The next file is read while one is drawn and saved, yet the run tells
// what it meets in file order and stops at the first problem: a picture
// that cannot be saved is told before a bad file after it, which is never
// told, and nothing after the problem is written.
TEST_F(BatchRun, ASeriesReadingAheadStillStopsAtTheFirstProblem)
{
    const struct {
        const char* name;
        int readOnlyPicture;   // the number of a picture that cannot be replaced, or 0
        const char* told;
        const char* untold;
        std::vector<int> written;
    } cases[] = {
        {"a bad second file", 0, "grid20040301002.txt", "Cannot create", {1}},
        {"the first picture not saved, a bad file after it", 1, "Cannot create file", "grid20040301002.txt", {}},
        {"the second picture not saved", 2, "Cannot create file", "grid20040301004.txt", {1}},
    };
    const auto pictureOf = [](int k) { return "out2004030100" + QString::number(k) + "000+00100+00.BMP"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 1; k <= 4; ++k) {
            const QString picture = pictureOf(k);
            if (QFile::exists(Path(picture)))
                ::chmod(QFile::encodeName(Path(picture)).constData(), 0644);
            QFile::remove(Path(picture));
        }
        WriteGrid("grid20040301001.txt", 10);
        if (c.readOnlyPicture == 2) {
            WriteGrid("grid20040301002.txt", 20);
            WriteGrid("grid20040301003.txt", 30);
            Write("grid20040301004.txt", "not a map\n");
        } else {
            Write("grid20040301002.txt", "not a map\n");
            WriteGrid("grid20040301003.txt", 30);
        }
        if (c.readOnlyPicture) {
            const QString picture = pictureOf(c.readOnlyPicture);
            Write(picture, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(Path(picture)).constData(), 0444), 0);
        }
        const RunResult run = Run(Keywords("grid.txt", "out", {"MULT=4,03/01/2004"}));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains(c.told)) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(c.untold)) << run.errors.toStdString();
        for (int k = 1; k <= 4; ++k) {
            SCOPED_TRACE(k);
            const QString picture = Path(pictureOf(k));
            const bool expected = std::find(c.written.begin(), c.written.end(), k) != c.written.end();
            EXPECT_EQ(!QImage(picture).isNull(), expected);
        }
    }
}

// Scripts written for upper-cased names: a data file that does not exist as
// typed is read by its upper-cased name; the pictures keep SAVE's case.
TEST_F(BatchRun, DataFilesNotFoundAsTypedAreTriedUpperCased)
{
    WriteGrid("GRID.TXT", 10);
    WriteGrid("both.txt", 30);
    WriteGrid("BOTH.TXT", 90);
    QDir(folder.path()).mkdir("DATA");
    for (int k = 1; k <= 2; ++k)
        WriteGrid(QStringLiteral("SER2004030100%1.TXT").arg(k), 20.0 * k);
    WriteGrid("DATA/DAY20080229001.TXT", 40);
    WriteGrid("DATA/DAY20080301001.TXT", 60);
    const struct {
        QStringList arguments;
        QStringList written;   // pictures, and the cell colour of the first
        double firstValue;
    } cases[] = {
        {Keywords("grid.txt", "out"), {"out.BMP"}, 10},
        {Keywords("Grid.Txt", "Out.bmp"), {"Out.bmp"}, 10},
        {Keywords("both.txt", "b"), {"b.BMP"}, 30},   // as typed wins
        {Keywords("ser", "s", {"MULT=2,03/01/2004"}),
         {"s20040301001000+00100+00.BMP", "s20040301002000+00100+00.BMP"}, 20},
        {Keywords("data/day.txt", "p", {"MULT=1,03/00/2008", "POSTER=2"}),
         {"POSTERp20080229-20080301001000+00100+00.BMP"}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(c.arguments);
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        for (const QString& name : c.written) {
            EXPECT_TRUE(QDir(folder.path()).entryList().contains(name)) << name.toStdString();
        }
        QImage picture(Path(c.written.front()));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, ExpectedCellColour(c.firstValue, 9, false) & 0xFFFFFF);
        for (const QString& name : c.written)
            QFile::remove(Path(name));
    }

    // Neither form: the note, and the name as it was typed.
    const RunResult missing = Run(Keywords("none.txt", "out"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.errors.contains("Quick Note: File not found!\n")) << missing.errors.toStdString();
    EXPECT_TRUE(missing.errors.contains("cannot open none.txt\n")) << missing.errors.toStdString();
}

TEST_F(BatchRun, APosterTilesDaysDownAndFilesRightToLeft)
{
    // Two days over the turn of the year, two files a day, each of its own value.
    const struct {
        const char* name;
        double value;
    } files[] = {{"grid20071231001.txt", 10}, {"grid20071231002.txt", 30},
                 {"grid20080101001.txt", 60}, {"grid20080101002.txt", 90}};
    for (const auto& file : files)
        WriteGrid(QString::fromLatin1(file.name), file.value);

    QDir(folder.path()).mkdir("maps");
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut);
        const RunResult run =
            Run(Keywords("grid.txt", "maps/out", {"MULT=2,12/31/2007", cut ? "POSTER=2,c" : "POSTER=2"}));
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        QImage poster(Path("maps/POSTERout20071231-20080101002000+00100+00.BMP"));
        ASSERT_FALSE(poster.isNull());
        const int tileWidth = 4 * 2;
        const int tileHeight = cut ? 3 * 2 : PictureTextHeight() + 10 * 2;
        EXPECT_EQ(poster.size(), QSize(2 * tileWidth, 2 * tileHeight));
        // Cell (1, 1) of each tile: file 1 of a day on the right, the first day on top.
        const QPoint cell(2, 2);
        EXPECT_EQ(poster.pixel(QPoint(tileWidth, 0) + cell) & 0xFFFFFF,
                  ExpectedCellColour(10, 9, false) & 0xFFFFFF);
        EXPECT_EQ(poster.pixel(QPoint(0, 0) + cell) & 0xFFFFFF, ExpectedCellColour(30, 9, false) & 0xFFFFFF);
        EXPECT_EQ(poster.pixel(QPoint(tileWidth, tileHeight) + cell) & 0xFFFFFF,
                  ExpectedCellColour(60, 9, false) & 0xFFFFFF);
        EXPECT_EQ(poster.pixel(QPoint(0, tileHeight) + cell) & 0xFFFFFF,
                  ExpectedCellColour(90, 9, false) & 0xFFFFFF);
        QFile::remove(Path("maps/POSTERout20071231-20080101002000+00100+00.BMP"));
    }
}

TEST_F(BatchRun, APosterWithTilesOfDifferentSizesWritesNothing)
{
    WriteGrid("grid20080101001.txt", 10, 2);
    WriteGrid("grid20080102001.txt", 10, 3);
    const RunResult run = Run(Keywords("grid.txt", "out", {"MULT=1,01/01/2008", "POSTER=2"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.errors.contains("grid20080102001.txt")) << run.errors.toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.BMP"}).isEmpty());
}

// A poster is written as its days are placed, yet a poster that cannot be
// written is told as a sheet saved whole told it: once every file is read,
// so a later file's note comes first and alone; the old file stays.
TEST_F(BatchRun, APosterThatCannotBeWrittenIsToldAfterItsFiles)
{
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "second day missing" : "all files there");
        QFile::remove(Path("grid20080102001.txt"));
        WriteGrid("grid20080101001.txt", 10);
        if (!missing)
            WriteGrid("grid20080102001.txt", 20);
        const QString poster = Path("POSTERout20080101-20080102001000+00100+00.BMP");
        QFile::remove(poster);
        Write("POSTERout20080101-20080102001000+00100+00.BMP", "old poster");
        ASSERT_EQ(::chmod(QFile::encodeName(poster).constData(), 0444), 0);
        const RunResult run = Run(Keywords("grid.txt", "out", {"MULT=1,01/01/2008", "POSTER=2"}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors.contains("File not found!"), missing) << run.errors.toStdString();
        EXPECT_EQ(run.errors.contains("Cannot create file \"" + poster + "\". Permission denied"), !missing)
            << run.errors.toStdString();
        EXPECT_EQ(ReadBytes(QFile::encodeName(poster)), "old poster");
        ASSERT_EQ(::chmod(QFile::encodeName(poster).constData(), 0644), 0);
    }
}

TEST_F(BatchRun, NotesEndTheRunWithTheirStatus)
{
    WriteExample();
    WriteExample("bad.txt");
    Write("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    WriteGrid("grid20040301001.txt", 10);
    const struct {
        QStringList arguments;
        int status;
        const char* note;
    } cases[] = {
        {Keywords("small.txt", "out").mid(0, 8), 2, "Must supply no parameters or values for"},
        {Keywords("small.txt", "out").replaceInStrings("UNIT=cm", "UNIT="), 2, "Must supply no parameters"},
        {Keywords("small.txt", "out").replaceInStrings("MAP=depth,90%", "MAP=depth,0%"), 2,
         "Must supply \"MAP=\" map variable"},
        {Keywords("missing.txt", "out"), 1, "File not found!"},
        {Keywords("bad.txt", "out"), 1, "bad.txt, line 5"},
        {Keywords("small.txt", "out").replaceInStrings("MAP=depth,90%", "MAP=Salinity,90%"), 1,
         "Map variable not found in map file."},
        {Keywords("small.txt", "out").replaceInStrings("COLOR=Heat", "COLOR=Rainbow"), 1,
         "Color range not available."},
        {Keywords("small.txt", "out").replaceInStrings("PIXEL=2", "PIXEL=10"), 1,
         "Pixel scale out of range (1..9)."},
        {Keywords("small.txt", "out").replaceInStrings("RANGE=0,100", "RANGE=0"), 1, "Range must be"},
        {Keywords("small.txt", "out", {"NODATA=none"}), 1, "NoData must be a number."},
        {Keywords("small.txt", "out", {"NODATACOLOR=red"}), 1,
         "NoDataColor must be a colour written #rrggbb."},
        {Keywords("small.txt", "nowhere/out"), 1, "Cannot create file"},
        {Keywords("grid.txt", "out", {"MULT=three,03/01/2004"}), 1, "Mult must be a count"},
        // A series checks the values after reading its first file, like a single run.
        {Keywords("grid.txt", "out", {"MULT=1,03/01/2004"})
             .replaceInStrings("COLOR=Heat", "COLOR=bogus")
             .replaceInStrings("RANGE=0,100", "RANGE=5"),
         1, "Color range not available."},
        {Keywords("grid.txt", "out", {"MULT=1,03/01/2004"}).replaceInStrings("RANGE=0,100", "RANGE=5"),
         1, "Range must be two numbers"},
        {Keywords("grid.txt", "out", {"MULT=1,01/01/2008", "POSTER=0"}), 1,
         "A poster needs at least one row"},
        {Keywords("grid.txt", "out", {"MULT=1,1/1/2008", "POSTER=2"}), 1,
         "A poster needs its Mult date written as"},
        {Keywords("grid.txt", "out", {"MULT=1,01/01/0000", "POSTER=2"}), 1,
         "A poster needs its Mult date written as"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.note))) << run.errors.toStdString();
        EXPECT_TRUE(QDir(folder.path()).entryList({"*.BMP"}).isEmpty());
    }
}

TEST_F(BatchRun, ARejectedCommandLineLeavesTheSettingsUntouched)
{
    Write("tessaview.INI", "[main]\nColorScale=3\n");
    const RunResult run = Run({"LOAD=x", "MAP=a,5%"});
    EXPECT_EQ(run.status, 2);
    QFile file(Path("tessaview.INI"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[main]\nColorScale=3\n");
}

TEST_F(BatchRun, SuccessfulRunsWriteTheSettingsFileByteForByteAsBefore)
{
    // Pinned from runs before the remembered map was skipped: a fresh folder,
    // a second run over a remembered map, and a series.
    WriteExample();
    WriteExample("other.txt");
    ASSERT_EQ(Run({"load=small.txt", "MAP=Temperature,50%", "SAVE=out", "COLOR=spectrum", "INVERT=yes",
                   "PIXEL=3", "RANGE=0,100", "FACT=4", "UNIT=cm"})
                  .status,
              0);
    EXPECT_EQ(ReadBytes(Bytes("tessaview.INI")),
              "[main]\nMapPropertyVars=2\nMap=small.txt\nColorScale=8\nScale=3\nMapProperty=2\n"
              "MapScaleRangeFraction2=50\n");
    ASSERT_EQ(Run({"LOAD=other.txt", "MAP=Depth,70%", "SAVE=out2", "COLOR=Heat", "INVERT=NO", "PIXEL=2",
                   "RANGE=0,100", "FACT=1", "UNIT=cm"})
                  .status,
              0);
    EXPECT_EQ(ReadBytes(Bytes("tessaview.INI")),
              "[main]\nMapPropertyVars=2\nMap=other.txt\nColorScale=9\nScale=2\nMapProperty=1\n"
              "MapScaleRangeFraction2=90\nInvert=False\nMapScaleRangeFraction1=70\n");

    QDir(folder.path()).mkdir("series");
    for (int k = 1; k <= 2; ++k)
        WriteGrid(QStringLiteral("series/grid2004030100%1.txt").arg(k), 10);
    const ChildRun series = RunProgram(Bytes("series"), KeywordBytes("grid.txt", "out", {"MULT=2,03/01/2004"}));
    ASSERT_EQ(series.status, 0) << series.err.toStdString();
    EXPECT_EQ(ReadBytes(Bytes("series/tessaview.INI")),
              "[main]\nMapPropertyVars=1\nMap=grid20040301002.txt\nScale=2\nInvert=False\n");
}

// Runs started together in one folder take turns with the settings file:
// none loses its picture, and the file ends as one run's whole state, byte
// for byte what that run leaves when it runs alone.
TEST_F(BatchRun, RunsAtOnceInOneFolderNeverMixTheirSettings)
{
    // No run keeps a default (scale 9, 4 pixels a cell, inverted), so each
    // run writes every key and all files list them in one order.
    const char* scales[] = {"Spectrum", "Grayscale", "Cold", "Terrain", "RedShade"};
    const int pixels[] = {1, 2, 3, 5, 6, 7, 8, 9};
    const auto keywords = [&](int k) {
        QList<QByteArray> arguments = KeywordBytes("map" + QByteArray::number(k) + ".txt",
                                                   "out" + QByteArray::number(k));
        arguments[3] = QByteArray("COLOR=") + scales[k % 5];
        arguments[5] = "PIXEL=" + QByteArray::number(pixels[k % 8]);
        return arguments;
    };
    constexpr int kMostRuns = 16;
    QDir(folder.path()).mkdir("alone");
    std::vector<QByteArray> alone;   // the settings file each run leaves alone
    for (int k = 0; k < kMostRuns; ++k) {
        WriteBytes(Bytes("map" + QByteArray::number(k) + ".txt"), ExampleText());
        WriteBytes(Bytes("alone/map" + QByteArray::number(k) + ".txt"), ExampleText());
        ::unlink(Bytes("alone/tessaview.INI").constData());
        const ChildRun run = RunProgram(Bytes("alone"), keywords(k));
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        alone.push_back(ReadBytes(Bytes("alone/tessaview.INI")));
    }
    // A mix needs an unlucky moment: several rounds of each count.
    for (const int runs : {2, 2, 2, 4, 4, 8, 8, kMostRuns, kMostRuns, kMostRuns}) {
        SCOPED_TRACE(::testing::Message() << runs << " runs");
        ::unlink(Bytes("tessaview.INI").constData());
        std::vector<ChildRun> results(static_cast<std::size_t>(runs));
        std::vector<std::thread> threads;
        for (int k = 0; k < runs; ++k)
            threads.emplace_back([&, k] { results[std::size_t(k)] = RunProgram(Bytes(), keywords(k)); });
        for (std::thread& thread : threads)
            thread.join();
        for (int k = 0; k < runs; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(results[std::size_t(k)].status, 0) << results[std::size_t(k)].err.toStdString();
            const QByteArray picture = "out" + QByteArray::number(k) + ".BMP";
            EXPECT_EQ(ReadBytes(Bytes(picture)), ReadBytes(Bytes("alone/" + picture)));
        }
        const QByteArray settings = ReadBytes(Bytes("tessaview.INI"));
        EXPECT_NE(std::find(alone.begin(), alone.begin() + runs, settings), alone.begin() + runs)
            << settings.toStdString();
        const QList<QByteArray> names = NamesIn(Bytes());
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const QByteArray& name) { return name.startsWith('.'); }), 0);
    }
}

// SAVE must give a picture a name of its own, in a place that is not a
// device: refused with a note naming the keyword, before anything is read.
TEST_F(BatchRun, ASaveNameWithoutANameOrNamingADeviceIsRefused)
{
    const struct {
        const char* save;
        const char* note;
    } cases[] = {
        {"out/", "Quick Note: File name from SAVE= has no name part: \"out/.BMP\".\n"},
        {".", "Quick Note: File name from SAVE= has no name part: \".BMP\".\n"},
        {"/", "Quick Note: File name from SAVE= has no name part: \"/.BMP\".\n"},
        {"/dev/null", "Quick Note: File name from SAVE= names a device: \"/dev/null\".\n"},
    };
    ASSERT_TRUE(QDir(folder.path()).mkdir("out"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        // The data file is missing: reading it would say so first.
        const ChildRun run = RunProgram(Bytes(), KeywordBytes("gone.txt", c.save));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.note);
        EXPECT_EQ(NamesIn(Bytes("out")), QList<QByteArray>{});
        EXPECT_FALSE(QFile::exists(Path(".BMP")));
    }
}

} // namespace
} // namespace tv::testing
