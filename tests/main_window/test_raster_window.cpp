// Raster files in the window: File, Load with its "Raster files" filter, the
// file argument and the remembered map all take a GeoTIFF as a map data file.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "background_read_support.h"
#include "form_fixture.h"
#include "main_window/background_read.h"
#include "platform/ini_file.h"
#include "support/raster_fixtures.h"

namespace tv::testing {
namespace {

// Drives the main window with rasters written on the spot, through Load, Reload, the stored Map
// entry and a file argument. A test writes its file, starts the form, triggers a menu action, then
// checks the form's state, title, picture and captured stderr. Hooks answer the file dialogs and
// have to be set before the action that opens them. Where a read hangs or crashes, a shell script
// takes the reader program's place through an environment variable, and the checks turn to what
// was shown before.
class RasterWindow : public FormFixture {
protected:
    QString WriteTiff(const QString& name, GDALDataType type = GDT_Float32) const
    {
        // A band lists 3 x 2 = 6 values. The first one ends in a NAN, so the file also holds a
        // cell without a number.
        const RasterGrid grid{3, 2, {{1, 2, 3, 4, 5, NAN}, {6, 5, 4, 3, 2, 1}}, {"Depth", "Temperature"}};
        // An ASSERT would not compile here, as it returns without a value from a method that has
        // to return the path.
        EXPECT_TRUE(WriteRaster(Path(name).toStdString(), "GTiff", grid, type));
        return Path(name);
    }
};

TEST_F(RasterWindow, LoadOffersRasterFilesAndReadsAGeoTiffAsAMapDataFile)
{
    TForm1& f = Start();
    const QString tiff = WriteTiff("survey.tif");
    FileDialogRequest asked;
    SetFileDialogHook([&](const FileDialogRequest& request) -> std::optional<QString> {
        // Copied out of the hook so that the filters can be checked after the trigger has
        // returned.
        asked = request;
        return tiff;
    });
    Part(f, "Load1")->trigger();
    // Asserted, not expected, because the next lines index up to Filters[2].
    ASSERT_EQ(asked.Filters.size(), 3u);
    EXPECT_EQ(asked.Filters[0].Text, "Text files (*.txt *.TXT)");
    EXPECT_EQ(asked.Filters[1].Text, "All files (*)");
    EXPECT_TRUE(asked.Filters[2].Text.startsWith("Raster files (*.tif *.TIF *.tiff *.TIFF *.nc *.NC "))
        << asked.Filters[2].Text.toStdString();
    for (const char* suffix : {"*.h5", "*.grb2", "*.asc", "*.xyz", "*.bil", "*.vrt"})
        EXPECT_TRUE(asked.Filters[2].Text.contains(suffix)) << suffix;

    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), "survey.tif, Depth (Heat, 4 pixels/cell, inverted)");
    ASSERT_EQ(MapItems(f).size(), 2);
    EXPECT_EQ(MapItems(f)[1]->objectName(), "MPN2");
    EXPECT_EQ(MapItems(f)[1]->text(), "Temperature [90%]");
    // Three columns at 4 pixels each make only 12, so the picture is wider than its cells alone.
    EXPECT_EQ(f.Picture().width(), 20);
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "?"), tiff);

    // The next start reads it again as the remembered map; a file argument too.
    form.reset();
    // Started without arguments, so the map can only come from the Map entry that the load above
    // stored.
    TForm1& again = Start();
    EXPECT_TRUE(again.State().MapLoaded);
    EXPECT_EQ(again.windowTitle(), "survey.tif, Depth (Heat, 4 pixels/cell, inverted)");
    form.reset();
    TForm1& argument = Start({tiff});
    EXPECT_TRUE(argument.State().MapLoaded);
    EXPECT_EQ(argument.State().MapFileName, tiff);
}

TEST_F(RasterWindow, ABadRasterIsReportedAndLeavesNoMapAsAMalformedFileDoes)
{
    TForm1& f = Start({WriteExample()});
    ASSERT_TRUE(f.State().MapLoaded);
    // A sound GeoTIFF whose bands hold complex numbers: the refusal is about the value type, not
    // about a damaged file.
    const QString complex = WriteTiff("complex.tif", GDT_CFloat32);
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return complex; });
    ::testing::internal::CaptureStderr();
    Part(f, "Load1")->trigger();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("complex.tif: band 1 holds CFloat32 values"), std::string::npos) << report;
    // A failed Load drops the earlier map as well, where a cancelled Load or a crashed Reload
    // keeps it.
    EXPECT_FALSE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), "No map");
    EXPECT_TRUE(f.State().MapFileName.isEmpty());
    EXPECT_TRUE(Menu(f, "Map1")->actions().isEmpty());
}

TEST_F(RasterWindow, BandsBeyondTheHundredthAreSaidInOneMessageAndTheRestLoads)
{
    RasterGrid grid{1, 1, {}, {}};
    // One band more than the limit of 100. Band b holds the value b in its single cell.
    for (int b = 1; b <= 101; ++b)
        grid.bands.push_back({float(b)});
    ASSERT_TRUE(WriteRaster(Path("many.tif").toStdString(), "GTiff", grid));
    TForm1& f = Start();
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return Path("many.tif"); });
    ::testing::internal::CaptureStderr();
    Part(f, "Load1")->trigger();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("many.tif holds 101 bands; the Map menu takes the first 100"), std::string::npos)
        << report;
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(MapItems(f).size(), 100);
}

// The reader program for the length of a case: a shell script doing what a
// hanging or dying GDAL would.
class FakeReader {
public:
    FakeReader(const QString& path, const std::string& body)
    {
        // The stream is a temporary, closed at the end of this statement. The script is therefore
        // complete, and no longer open for writing, before anything runs it.
        std::ofstream(path.toStdString()) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.toLocal8Bit().constData(), 0700);
        // Copied into a string at once, since the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* now = std::getenv("TESSAVIEW_RASTER_READER"))
            before_ = now;
        ::setenv("TESSAVIEW_RASTER_READER", path.toLocal8Bit().constData(), 1);
    }
    ~FakeReader()
    {
        if (before_)
            ::setenv("TESSAVIEW_RASTER_READER", before_->c_str(), 1);
        else
            ::unsetenv("TESSAVIEW_RASTER_READER");
    }
    // A copy would put the variable back when it ends, while the other object still needs its
    // script in place.
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

private:
    // Empty when the variable was not set, which the destructor answers with unsetenv. A variable
    // set to an empty text counts as set and is restored as such.
    std::optional<std::string> before_;
};

TEST_F(RasterWindow, AReadThatHangsLeavesTheWindowAliveAndCancelKeepsWhatWasShown)
{
    const ResponsiveReads responsive;
    const QString tiff = WriteTiff("survey.tif");
    // Read before the script takes over, so there is a real picture to keep.
    TForm1& f = Start({tiff});
    ASSERT_TRUE(f.State().MapLoaded);
    // Qt gives a changed or newly made image another key, so an equal key later means the picture
    // was not even redrawn.
    const qint64 picture = f.Picture().cacheKey();
    {
        // Reload, with a raster reader that never ends.
        const FakeReader reader(Path("reader.sh"), "exec sleep 60");
        CancelWhenAsked user;
        const auto start = std::chrono::steady_clock::now();
        Part(f, "Reload1")->trigger();
        // Far below the script's 60 seconds: returning in time shows that Cancel ended the read,
        // not the reader.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(user.pressed);
        EXPECT_GE(user.shownAfterMs, 400);
        EXPECT_GT(user.ticks, 10); // the window's timers ran throughout
        EXPECT_TRUE(f.State().MapLoaded);
        EXPECT_EQ(f.State().MapFileName, tiff);
        EXPECT_EQ(f.Picture().cacheKey(), picture);
    }
    // Cancel ended the raster read's worker, though the reader never answers.
    EXPECT_TRUE(WorkersEnd());
    // Load of a map data file from a FIFO nobody writes, and from one whose
    // writer stalls mid-file: Cancel ends the read's worker too.
    ASSERT_EQ(::mkfifo(Path("pipe.txt").toLocal8Bit().constData(), 0600), 0);
    SetFileDialogHook(
        [&](const FileDialogRequest&) -> std::optional<QString> { return Path("pipe.txt"); });
    // Without a writer the open for reading blocks. With one the open succeeds, and the read then
    // waits in the middle of the second item's name.
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer stalled mid-file" : "no writer");
        std::optional<StallingWriter> stalled;
        if (writer)
            stalled.emplace(Path("pipe.txt").toStdString(), "1 2 3 2\n1 Depth\n2 Te");
        CancelWhenAsked user;
        Part(f, "Load1")->trigger();
        EXPECT_TRUE(user.pressed);
        EXPECT_TRUE(WorkersEnd());
        // Holds in both rounds: without a writer both sides are false, and with one Wrote() has to
        // be true, so the read got past the open.
        EXPECT_EQ(writer, stalled && stalled->Wrote());
        EXPECT_TRUE(f.State().MapLoaded);
        EXPECT_EQ(f.State().MapFileName, tiff);
        EXPECT_EQ(f.Picture().cacheKey(), picture);
        EXPECT_EQ(f.windowTitle(), "survey.tif, Depth (Heat, 4 pixels/cell, inverted)");
    }
}

TEST_F(RasterWindow, AReaderThatCrashesOnReloadIsToldAndThePictureStays)
{
    const ResponsiveReads responsive;
    const QString tiff = WriteTiff("survey.tif");
    TForm1& f = Start({tiff});
    ASSERT_TRUE(f.State().MapLoaded);
    const qint64 picture = f.Picture().cacheKey();
    // The shell sends itself SIGABRT, which is the signal 6 of the notice below.
    const FakeReader reader(Path("reader.sh"), "kill -ABRT $$");
    Part(f, "Reload1")->trigger();
    // Asked relative to the form, so the answer does not depend on the form itself being on the
    // screen.
    EXPECT_TRUE(Part<QWidget>(f, "FileNotice")->isVisibleTo(&f));
    EXPECT_EQ(Part<QLabel>(f, "FileNoticeText")->text(),
              "GDAL stopped reading survey.tif: it crashed (signal 6). The picture shown is the "
              "one read before.");
    EXPECT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.Picture().cacheKey(), picture);
}

} // namespace
} // namespace tv::testing
