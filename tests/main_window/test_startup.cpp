// Start-up, the preferences it restores, saving, and Exit.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "background_read_support.h"
#include "form_fixture.h"
#include "map/color_scales.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"

namespace tv::testing {
namespace {

using Startup = FormFixture;

// Starts the window with various settings files and arguments and checks what it restores, reports
// and writes back, then goes on to saving, loading and Exit. Settings, data files and hooks have
// to be in place before the start or the menu action that uses them, and stderr is captured around
// that call. A start may change the process's current folder, so tests that start again set it
// back where the next start depends on it. Ticks are compared as a list of names in menu order, so
// a tick too many fails as well as a missing one.
QStringList CheckedNames(QMenu* menu)
{
    QStringList names;
    for (QAction* item : menu->actions())
        if (item->isChecked())
            names << item->objectName();
    return names;
}

TEST_F(Startup, FirstStartInAnEmptyFolderShowsTheDefaultsAndStoresOneEntry)
{
    TForm1& f = Start();
    ASSERT_TRUE(started);
    EXPECT_FALSE(f.State().BatchMode);
    EXPECT_EQ(f.State().Tag, 1);
    // CSN9 is the default colour scale. CSN20 shares the naming but is the Invert item, so two
    // ticks in this menu are right.
    EXPECT_EQ(CheckedNames(Menu(f, "ColorScale1")), QStringList({"CSN9", "CSN20"}));
    EXPECT_EQ(CheckedNames(Menu(f, "PixelScale1")), QStringList({"PCN4"}));
    EXPECT_FALSE(Part(f, "UseScaleSettings1")->isChecked());
    // The item named NumberScale carries the bottom of the range, and its caption shows the
    // current value.
    EXPECT_EQ(Part(f, "NumberScale")->text(), "     Range &Bottom (0)");
    EXPECT_EQ(Part(f, "ScaleTop1")->text(), "     Range &Top (1)");
    EXPECT_EQ(Part(f, "Multiplier1")->text(), "     &Multiplier (1)");
    EXPECT_FALSE(Menu(f, "Map1")->menuAction()->isEnabled());
    EXPECT_EQ(f.windowTitle(), "No map");
    EXPECT_EQ(f.pos(), QPoint(200, 100));
    EXPECT_EQ(f.Picture().size(), QSize(300, 20));
    ExpectShownWhole(f);
    EXPECT_FALSE(Part<QTimer>(f, "ExecuteFromCommandLine")->isActive());
    EXPECT_EQ(f.State().LastDirectory, QDir::currentPath());

    // Every other value equals what a missing key reads as.
    EXPECT_EQ(Settings(), "[main]\nMapPropertyVars=0\n");
}

// A key letter leads to one item only: the later scales' captions mark a
// letter no other item of the menu uses, or none.
TEST_F(Startup, EveryAcceleratorOfTheColorScaleMenuIsItsOwn)
{
    TForm1& f = Start();
    QStringList letters;
    for (QAction* item : Menu(f, "ColorScale1")->actions()) {
        const QString text = item->text();
        const qsizetype mark = text.indexOf(QLatin1Char('&'));
        // The CSN items are left to the second loop, which checks them against the letters
        // gathered here but not against each other.
        if (item->isSeparator() || mark < 0 || item->objectName().startsWith("CSN"))
            continue;
        // In lower case because the menu takes a key letter in either case. For "In&ferno" the
        // mark is at 2 and the letter is "f".
        const QString letter = text.mid(mark + 1, 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << item->objectName().toStdString();
        letters << letter;
    }
    // Against the designed items, whose letters stay as they are.
    for (QAction* item : Menu(f, "ColorScale1")->actions()) {
        if (!item->objectName().startsWith("CSN"))
            continue;
        const qsizetype mark = item->text().indexOf(QLatin1Char('&'));
        // Without this guard a caption with no mark has -1 here, and mid(0, 1) would take its
        // first letter for a key letter.
        if (mark >= 0) {
            EXPECT_FALSE(letters.contains(item->text().mid(mark + 1, 1).toLower()))
                << item->objectName().toStdString();
        }
    }
}

TEST_F(Startup, MenusCarryTheirNamesCaptionsAndNumbers)
{
    TForm1& f = Start();
    // Nine scales, a separator, two steps, a separator and six reductions: 9 + 1 + 2 + 1 + 6 = 19.
    const QList<QAction*> pixel = Menu(f, "PixelScale1")->actions();
    // The nine scales, then their steps with the keys they show.
    ASSERT_EQ(pixel.size(), 19);
    EXPECT_EQ(pixel[0]->text(), "&1 pixel/cell");
    EXPECT_EQ(pixel[6]->text(), "&7 pixels/cell");
    EXPECT_TRUE(pixel[9]->isSeparator());
    EXPECT_EQ(pixel[10]->objectName(), "LargerPixels");
    EXPECT_EQ(pixel[10]->shortcut(), QKeySequence("Alt++"));
    EXPECT_EQ(pixel[11]->objectName(), "SmallerPixels");
    EXPECT_EQ(pixel[11]->shortcut(), QKeySequence("Alt+-"));
    // Then, under a separator, the pictures smaller than the grid.
    EXPECT_TRUE(pixel[12]->isSeparator());
    // The position goes up by one while the divisor doubles, from item 13 with 1/2 to item 18 with
    // 1/64.
    for (int i = 13, k = 2; k <= 64; ++i, k *= 2) {
        EXPECT_EQ(pixel[i]->objectName(), QStringLiteral("PCR%1").arg(k));
        EXPECT_EQ(pixel[i]->text(), QStringLiteral("1/%1 pixel/cell").arg(k));
        // The sign tells the two kinds apart: a reduction to 1/16 carries -16, while the scales
        // above carry their positive number.
        EXPECT_EQ(pixel[i]->data().toInt(), -k);
        EXPECT_TRUE(pixel[i]->isCheckable());
    }
    const QList<QAction*> scales = Menu(f, "ColorScale1")->actions();
    // Twenty designed items, a separator and seven tables: 20 + 1 + 7 = 28.
    ASSERT_EQ(scales.size(), 28);
    // The first twenty keep their positions; the seven tables follow.
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(scales[n - 1]->objectName(), QStringLiteral("CSN%1").arg(n));
        // Items 19 and 20 are the separator and Invert. They choose no scale, so their data is 0.
        EXPECT_EQ(scales[n - 1]->data().toInt(), n <= 18 ? n : 0);
        if (n <= 18) {
            EXPECT_EQ(scales[n - 1]->text(), QString::fromLatin1(ColorScaleCaptions[n]));
        }
        // The nine pixel scales share this loop, as they too are numbered from 1 and stand one
        // position lower.
        if (n <= 9) {
            EXPECT_EQ(pixel[n - 1]->objectName(), QStringLiteral("PCN%1").arg(n));
            EXPECT_EQ(pixel[n - 1]->data().toInt(), n);
        }
    }
    EXPECT_TRUE(scales[18]->isSeparator());
    EXPECT_EQ(scales[19]->text(), "&Invert Color Scale");
    EXPECT_TRUE(scales[20]->isSeparator());
    const char* const perceptual[] = {"&Viridis", "Cividis", "Magma",   "In&ferno",
                                      "&Plasma",  "Turbo",   "CoolWarm"};
    for (int n = 19; n <= 25; ++n) {
        SCOPED_TRACE(n);
        // Two places further than the number, since the separator and Invert stand among the first
        // twenty and one more separator follows them. Scale 19 is at 21 and scale 25 at 27.
        QAction* item = scales[n + 2];
        // The form's own way from a scale number to its item has to give the same action as the
        // position counted here.
        EXPECT_EQ(item, TForm1::ItemAt(Menu(f, "ColorScale1"), TForm1::ColorScaleMenuPosition(n)));
        EXPECT_EQ(item->objectName(), QStringLiteral("CSP%1").arg(n));
        EXPECT_EQ(item->data().toInt(), n);
        EXPECT_EQ(item->text(), QString::fromLatin1(perceptual[n - 19]));
        EXPECT_TRUE(item->isCheckable());
    }
    // The File menu's other items keep their order; the no-data items
    // stand under their own separator before Exit.
    QStringList file;
    // Separators are written as "-" so that the comparison covers the grouping as well as the
    // order.
    for (QAction* item : Menu(f, "File1")->actions())
        file << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
    // Open Series after Load, then the overlays' items; Copy after Save,
    // Range of All Items under the range's items.
    EXPECT_EQ(file, QStringList({"Load1", "OpenSeries1", "Overlay1", "RemoveOverlays1", "Save1",
                                 "CopyPicture1", "CopyValue1", "-", "UseScaleSettings1",
                                 "Multiplier1", "NumberScale", "ScaleTop1", "RangeOfAllItems1", "-",
                                 "NoDataValue1", "NoDataColour1", "-", "Exit1"}));
    EXPECT_EQ(Part(f, "NoDataValue1")->text(), "&No-data value...");
    EXPECT_EQ(Part(f, "NoDataColour1")->text(), "No-data &colour...");
    EXPECT_TRUE(Part(f, "NoDataValue1")->isCheckable());
    EXPECT_FALSE(Part(f, "NoDataValue1")->isChecked());
    for (const char* name : {"Load1", "Save1", "UseScaleSettings1", "Multiplier1", "NumberScale",
                             "ScaleTop1", "Exit1", "About"})
        EXPECT_NE(f.findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"Map1", "ColorScale1", "PixelScale1"})
        EXPECT_NE(f.findChild<QMenu*>(QString::fromLatin1(name)), nullptr) << name;
    // The interval of a plain start. A start with keywords has 0 here when run offscreen.
    EXPECT_EQ(Part<QTimer>(f, "ExecuteFromCommandLine")->interval(), 100);
}

TEST_F(Startup, RemembersTheMapItemAndPercentagesAndLeavesTheFileAsItWas)
{
    const QString data = WriteExample();
    // The comment line, "070" and "yes" are forms a rewrite might well change. The byte comparison
    // at the end shows that starting with a good remembered map leaves the file alone.
    const QByteArray settings = "; kept as written\n[main]\nMap=" + data.toUtf8()
                              + "\nMapProperty=2\nMapPropertyVars=2\nMapScaleRangeFraction1=50\n"
                                "MapScaleRangeFraction2=070\nColorScale=8\nInvert=yes\n"
                                "[locations]\nMainWindowLocX=200\n";
    WriteSettings(settings);
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.State().CurrentMap, 2);
    EXPECT_EQ(f.State().CentralPercent[1], 50);
    // The stored "070" is read as decimal: read as octal it would give 56.
    EXPECT_EQ(f.State().CentralPercent[2], 70);
    EXPECT_EQ(f.windowTitle(), "small.txt, Temperature (Spectrum, 4 pixels/cell, inverted)");
    ASSERT_EQ(MapItems(f).size(), 2);
    EXPECT_EQ(MapItems(f)[0]->text(), "Depth [50%]");
    EXPECT_EQ(MapItems(f)[1]->text(), "Temperature [70%]");
    EXPECT_EQ(CheckedNames(Menu(f, "Map1")), QStringList({"MPN2"}));
    EXPECT_EQ(MapItems(f)[1]->data().toInt(), 2);
    EXPECT_EQ(f.Picture().width(), 20);
    ExpectShownWhole(f);
    EXPECT_EQ(Settings(), settings);
}

TEST_F(Startup, ARememberedMapThatIsGoneIsForgotten)
{
    WriteSettings("[main]\nMap=" + Path("gone.txt").toUtf8() + "\nMapProperty=2\nMapPropertyVars=2\n");
    TForm1& f = Start();
    EXPECT_FALSE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), "No map");
    // The "?" is what a missing key would give, so an empty answer means that the key is there
    // with its value cleared.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "?"), "");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapProperty", "?"), "1");
    // The number of items stays as stored. Only the name and the chosen item are reset.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapPropertyVars", "?"), "2");
}

TEST_F(Startup, ARememberedMalformedFileIsReportedAndForgotten)
{
    // The fifth line has a decimal comma in its value, which makes the file malformed and gives
    // the line number in the report.
    WriteFile("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    WriteSettings("[main]\nMap=" + Path("bad.txt").toUtf8() + "\n");
    ::testing::internal::CaptureStderr();
    TForm1& f = Start();
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(f.State().MapLoaded);
    EXPECT_TRUE(f.State().MapFileName.isEmpty());
    EXPECT_NE(reported.find("bad.txt, line 5:"), std::string::npos) << reported;
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "?"), "");
}

TEST_F(Startup, StoredValuesOutsideTheirRangesFallBack)
{
    // The settings text of one start and the state it has to give. An entry that falls back leaves
    // 9, 4, 1, 90, 0, 1, 1 in this order, so any other number in a row is a stored value that was
    // accepted.
    struct Case {
        const char* settings;
        int colorScale, pixelScale, currentMap, percent1;
        float bottom, top, multiplier;
    };
    const QByteArray data = WriteExample().toUtf8();
    // The rows go to both sides of the limits. Scale numbers 19 and 25 are taken and 26 is not,
    // pixel scale 9 is taken and 10 is not, and a percentage of 100 is taken while 150 and -1 give
    // 90. Keys are judged one by one: in the second row ScaleFac=2.5 counts although its four
    // neighbours fall back.
    const Case cases[] = {
        {"ColorScale=0\nScale=10\n", 9, 4, 1, 90, 0, 1, 1},
        {"ColorScale=26\nScale=-1\nScaleMin=abc\nScaleMax=\nScaleFac=2.5\n", 9, 4, 1, 90, 0, 1, 2.5f},
        {"ColorScale=19\n", 19, 4, 1, 90, 0, 1, 1},
        {"ColorScale=25\n", 25, 4, 1, 90, 0, 1, 1},
        {"ColorScale=18\nScale=9\nScaleMin=-3\nScaleMax=1E3\n", 18, 9, 1, 90, -3, 1000, 1},
        {"ScaleMin=1e39\nScaleMax=-1e39\nScaleFac=1e-50\n", 9, 4, 1, 90, 0, 1, 0},
        {"MapProperty=5\nMapPropertyVars=2\nMapScaleRangeFraction1=150\n", 9, 4, 1, 90, 0, 1, 1},
        {"MapProperty=2\nMapPropertyVars=200\nMapScaleRangeFraction1=50\n", 9, 4, 2, 90, 0, 1, 1},
        {"MapProperty=0\nMapPropertyVars=1\nMapScaleRangeFraction1=-1\n", 9, 4, 1, 90, 0, 1, 1},
        {"MapProperty=1\nMapPropertyVars=1\nMapScaleRangeFraction1=100\n", 9, 4, 1, 100, 0, 1, 1},
    };
    // A reduction counts only beside a scale of 1 and as a halving to 1/64.
    const struct {
        const char* settings;
        // A reduction of 1 means none.
        int pixelScale, reduction;
    } reductions[] = {
        {"Scale=1\nScaleReduction=16\n", 1, 16},
        {"Scale=3\nScaleReduction=16\n", 3, 1},
        {"Scale=1\nScaleReduction=12\n", 1, 1},
        {"Scale=1\nScaleReduction=128\n", 1, 1},
        {"ScaleReduction=2\n", 4, 1},
        {"Scale=1\nScaleReduction=x\n", 1, 1},
    };
    // 12 is not a power of two and 128 is past 64, so both give 1. ScaleReduction=2 on its own
    // meets the default scale of 4, not 1, and is dropped too.
    for (const auto& c : reductions) {
        SCOPED_TRACE(c.settings);
        WriteSettings("[main]\nMap=" + data + "\n" + c.settings);
        TForm1& f = Start();
        EXPECT_EQ(f.State().PixelScale, c.pixelScale);
        EXPECT_EQ(f.State().PixelReduction, c.reduction);
        // One tick for the whole menu: with a scale of 1 and a reduction of 16 it is on PCR16 and
        // not on PCN1.
        EXPECT_EQ(CheckedNames(Menu(f, "PixelScale1")),
                  QStringList({c.reduction > 1 ? QStringLiteral("PCR%1").arg(c.reduction)
                                               : QStringLiteral("PCN%1").arg(c.pixelScale)}));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteSettings("[main]\nMap=" + data + "\n" + c.settings);
        TForm1& f = Start();
        EXPECT_EQ(f.State().ColorScaleIndex, c.colorScale);
        EXPECT_EQ(f.State().PixelScale, c.pixelScale);
        // The example has two items, so a stored 5 goes back to 1. With MapPropertyVars=200 the
        // stored item 2 still counts, though the percentage beside it does not.
        EXPECT_EQ(f.State().CurrentMap, c.currentMap);
        EXPECT_EQ(f.State().CentralPercent[1], c.percent1);
        // 1e39 is more than a float can hold and falls back to the default, whereas 1e-50 is too
        // small for one and is accepted as 0, as the multiplier of that row shows.
        EXPECT_EQ(f.State().RangeBottom, c.bottom);
        EXPECT_EQ(f.State().RangeTop, c.top);
        EXPECT_EQ(f.State().Multiplier, c.multiplier);
        EXPECT_TRUE(f.State().MapLoaded);
    }
}

TEST_F(Startup, ReadsTheWorkingFolderButKeepsTheSettingsInTheStartFolder)
{
    QDir(folder.path()).mkdir("work");
    WriteSettings("[main]\nApplicationDirectory=" + Path("work").toUtf8() + "\nScaleMin=2.5\n");
    TForm1& f = Start();
    EXPECT_EQ(f.State().LastDirectory, Path("work"));
    // The working folder was entered, yet the settings file is still the one in the start folder.
    EXPECT_EQ(f.SettingsFile(), SettingsPath());
    EXPECT_EQ(Part(f, "NumberScale")->text(), "     Range &Bottom (2.5)");

    WriteSettings("[main]\nApplicationDirectory=" + Path("nowhere").toUtf8() + "\n");
    // The first start moved the process into "work". The second has to begin in the start folder
    // again, where the settings file is.
    QDir::setCurrent(folder.path());
    TForm1& g = Start();
    // A stored folder that does not exist is passed over in favour of the start folder.
    EXPECT_EQ(g.State().LastDirectory, folder.path());
}

TEST_F(Startup, PlacesTheWindowWhereItWasStoredEvenOffTheScreen)
{
    WriteSettings("[locations]\nMainWindowLocX=-5000\nMainWindowLocY=40\n");
    TForm1& f = Start();
    // The position is taken as stored, with no move back onto the screen.
    EXPECT_EQ(f.pos(), QPoint(-5000, 40));
    EXPECT_EQ(f.State().SavedLeft, -5000);
    // Only the main window has stored entries here. The X of both dialog offsets then reads -1.
    EXPECT_EQ(f.State().DialogOffset.X, -1);
    EXPECT_EQ(f.State().AboutOffset.X, -1);
}

// A command line that is accepted as a batch run. The tests using it look at the form while the
// timer is still waiting, before the run has begun.
const QStringList kKeywords = {"LOAD=x.txt", "MAP=Depth,90%", "SAVE=out", "COLOR=Heat", "INVERT=NO",
                               "PIXEL=2",    "RANGE=0,1",     "FACT=1",   "UNIT=m"};

// Opens a FIFO for writing whenever someone opens it for reading, so that a
// start that wrongly opens one fails its checks instead of hanging the suite.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path) : path_(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
        // Started in the body, when the path and both flags are already initialised, because the
        // thread uses them at once.
        thread_ = std::thread([this] {
            while (!done_) {
                // With O_NONBLOCK, opening a FIFO for writing fails as long as nobody has it open
                // for reading. A valid descriptor is therefore proof of a reader, and closing it
                // gives that reader an end of file instead of an endless wait.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch()
    {
        // Set before the join, which would otherwise wait for a loop that never ends. Destroying a
        // thread that was not joined would end the whole test program.
        done_ = true;
        thread_.join();
    }
    // Stays true once set, so one check after several starts covers them all.
    bool Opened() const { return opened_; }

private:
    QByteArray path_;
    // Both flags are shared between the test's thread and the watching one, hence atomic.
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

TEST_F(Startup, KeywordsNeitherReadNorDrawTheRememberedMapAndStartTheRunAtOnce)
{
    // A malformed remembered map would be reported, a FIFO would block: with
    // keywords neither is even opened, and nothing is written at start-up.
    WriteFile("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    const FifoWatch fifo(Path("fifo"));
    // The third name is a good file: it shows that even a map that could be read is not drawn.
    for (const char* remembered : {"bad.txt", "fifo", "small.txt"}) {
        SCOPED_TRACE(remembered);
        WriteExample();
        // Item 2 and 40 percent differ from the 1 and 90 expected below, so restoring them by
        // mistake would be noticed.
        const QByteArray settings = "[main]\nMap=" + Path(remembered).toUtf8()
                                  + "\nMapProperty=2\nMapPropertyVars=2\nMapScaleRangeFraction1=40\n";
        WriteSettings(settings);
        ::testing::internal::CaptureStderr();
        TForm1& f = Start(kKeywords);
        const std::string reported = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
        EXPECT_TRUE(f.State().BatchMode);
        EXPECT_FALSE(f.State().MapLoaded);
        EXPECT_TRUE(Menu(f, "Map1")->actions().isEmpty());
        EXPECT_EQ(f.Picture().size(), QSize(300, 20));
        EXPECT_EQ(reported, "");
        EXPECT_EQ(Settings(), settings);
        // The run's first file is read as after a loaded map: item 1, all at 90.
        EXPECT_EQ(f.State().CurrentMap, 1);
        EXPECT_EQ(f.State().CentralPercent[1], 90);
        // Equal to the stored MapPropertyVars, although no map is loaded.
        EXPECT_EQ(f.State().VarCount, 2);
        // Offscreen nobody watches: no 100 ms wait.
        EXPECT_TRUE(Part<QTimer>(f, "ExecuteFromCommandLine")->isActive());
        EXPECT_EQ(Part<QTimer>(f, "ExecuteFromCommandLine")->interval(), 0);
    }
    EXPECT_FALSE(fifo.Opened());
}

TEST_F(Startup, ARememberedMapThatIsNoRegularFileIsForgottenWithoutOpeningIt)
{
    QDir(folder.path()).mkdir("folder.txt");
    const FifoWatch fifo(Path("fifo.txt"));
    // A FIFO, a folder and a character device: all three exist, so a check for existence alone
    // would let them through.
    for (const QString& remembered : {Path("fifo.txt"), Path("folder.txt"), QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(remembered.toStdString());
        WriteSettings("[main]\nMap=" + remembered.toUtf8() + "\nMapProperty=2\nMapPropertyVars=2\n");
        ::testing::internal::CaptureStderr();
        TForm1& f = Start();
        // Forgotten without a message, unlike a malformed file, which is reported.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(f.State().MapLoaded);
        EXPECT_EQ(f.windowTitle(), "No map");
        EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "?"), "");
        EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapProperty", "?"), "1");
    }
    EXPECT_FALSE(fifo.Opened());
}

TEST_F(Startup, AFileArgumentOpensTheWindowWithItAsFileLoadDoes)
{
    // The name is taken from the start folder, before the remembered working
    // folder is entered; the remembered map is not read (it would be reported).
    QDir(folder.path()).mkpath("data");
    QDir(folder.path()).mkpath("work");
    WriteExample("data/small.txt");
    WriteFile("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    // The stored entries all disagree with the argument, in folder, file, item and percentage, so
    // each one taken by mistake fails a check below.
    WriteSettings("[main]\nApplicationDirectory=" + Path("work").toUtf8() + "\nMap=" + Path("bad.txt").toUtf8()
                  + "\nMapProperty=2\nMapPropertyVars=2\nMapScaleRangeFraction1=40\n");
    ::testing::internal::CaptureStderr();
    TForm1& f = Start({"./data//small.txt"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(started);
    EXPECT_FALSE(f.State().BatchMode);
    EXPECT_FALSE(Part<QTimer>(f, "ExecuteFromCommandLine")->isActive());
    ASSERT_TRUE(f.State().MapLoaded);
    // The relative "./data//small.txt" is kept as a full path without the dot and the doubled
    // slash.
    EXPECT_EQ(f.State().MapFileName, Path("data/small.txt"));
    // The folder of the opened file becomes the working folder in place of the stored "work".
    EXPECT_EQ(f.State().LastDirectory, Path("data"));
    EXPECT_EQ(QDir::currentPath(), Path("data"));
    EXPECT_EQ(f.State().CurrentMap, 1);
    EXPECT_EQ(f.State().CentralPercent[1], 90);
    EXPECT_EQ(f.windowTitle(), "small.txt, Depth (Heat, 4 pixels/cell, inverted)");
    ExpectShownWhole(f);
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "?"), Path("data/small.txt"));
    // The stored 40 is overwritten: a file argument resets the percentages as a Load does.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapScaleRangeFraction1", "?"), "90");
}

TEST_F(Startup, AFileArgumentThatCannotBeReadLeavesAnEmptyWindowWithTheUsualMessage)
{
    WriteFile("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    // Each case lists the texts that all have to appear in the report. The first gives a relative
    // name and expects the full path in the message.
    const struct {
        const char* name;
        // In the last case 300 letters stand for a single file name, more than the 255 bytes that
        // the message names as the limit.
        QString argument;
        std::vector<std::string> said;
    } cases[] = {
        {"missing", "gone.txt", {"cannot open " + Path("gone.txt").toStdString(), "File not found!"}},
        {"malformed", Path("bad.txt"), {"bad.txt, line 5:"}},
        {"a name the system cannot take", QString(300, u'n'), {"has 300 bytes; at most 255"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        TForm1& f = Start({c.argument});
        const std::string reported = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
        EXPECT_FALSE(f.State().MapLoaded);
        EXPECT_TRUE(f.State().MapFileName.isEmpty());
        EXPECT_EQ(f.windowTitle(), "No map");
        EXPECT_EQ(f.Picture().size(), QSize(300, 20));
        for (const std::string& text : c.said)
            EXPECT_NE(reported.find(text), std::string::npos) << reported;
        // Back to the fixture's folder, from which the next start takes a relative argument.
        QDir::setCurrent(folder.path());
    }
}

TEST_F(Startup, AFileArgumentIsReadBehindTheWindowAndCancelLeavesItEmpty)
{
    const ResponsiveReads responsive;
    {
        // What reads at once is shown as without the worker.
        TForm1& f = Start({WriteExample()});
        ASSERT_TRUE(f.State().MapLoaded);
        EXPECT_EQ(f.windowTitle(), "small.txt, Depth (Heat, 4 pixels/cell, inverted)");
        QDir::setCurrent(folder.path());
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.txt")).constData(), 0600), 0);
    // The first round blocks in opening the FIFO, the second in reading it after half an item
    // name. Cancel has to end both.
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer stalled mid-file" : "no writer");
        std::optional<StallingWriter> stalled;
        if (writer)
            stalled.emplace(Path("pipe.txt").toStdString(), "1 2 3 2\n1 Depth\n2 Te");
        // In place before Start, which returns only when the read has ended or been cancelled.
        CancelWhenAsked user;
        ::testing::internal::CaptureStderr();
        TForm1& f = Start({Path("pipe.txt")});
        // Cancelling is the user's choice and is not reported as an error.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(started);
        EXPECT_TRUE(user.pressed);
        EXPECT_GT(user.ticks, 10); // the window's timers ran throughout
        EXPECT_TRUE(WorkersEnd());
        // There was no earlier map to keep, so cancelling gives the window of a start without one.
        EXPECT_FALSE(f.State().MapLoaded);
        EXPECT_TRUE(f.State().MapFileName.isEmpty());
        EXPECT_EQ(f.windowTitle(), "No map");
        EXPECT_EQ(f.Picture().size(), QSize(300, 20));
        QDir::setCurrent(folder.path());
    }
}

TEST_F(Startup, AFileArgumentNamedInBytesThatAreNotUtf8IsFound)
{
    // A lone E9 byte is "é" in Latin-1 but no valid UTF-8, so the name cannot go through an
    // ordinary conversion and come back the same.
    const QByteArray name = QFile::encodeName(folder.path()) + "/caf\xE9.txt";
    // The C call takes the bytes as they are, with no conversion by Qt on the way.
    std::FILE* file = std::fopen(name.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n", file);
    std::fclose(file);
    TForm1& f = Start({FileNameText(name)});
    ASSERT_TRUE(f.State().MapLoaded);
    // The text form has to lead back to exactly the same bytes, or the file could not be found
    // again.
    EXPECT_EQ(FileNameBytes(f.State().MapFileName), name);
    EXPECT_TRUE(ShownFileName(f.windowTitle()).startsWith(QString::fromUtf8("caf\uFFFD.txt, Depth")));
    // Qt cannot name the file to remove it with the folder.
    ::unlink(name.constData());
}

TEST_F(Startup, ARejectedCommandLineReadsAndWritesNothing)
{
    WriteSettings("[main]\nColorScale=3\n");
    // Two keywords of the nine are not enough for a run, and the start is refused.
    TForm1& f = Start({"LOAD=x.txt", "MAP=Depth,90%"});
    EXPECT_FALSE(started);
    // Neither the stored 3 nor the default 9: the start was given up before the settings were
    // applied.
    EXPECT_EQ(f.State().ColorScaleIndex, 0);
    EXPECT_EQ(Settings(), "[main]\nColorScale=3\n");
}

TEST_F(Startup, SavingTheStartPictureWritesA300By20Bitmap)
{
    TForm1& f = Start();
    QDir(folder.path()).mkdir("pictures");
    FileDialogRequest seen;
    SetFileDialogHook([&](const FileDialogRequest& request) -> std::optional<QString> {
        seen = request;
        return Path("pictures/start.bmp");
    });
    // The menu offers Save only with a map; the command saves whatever shows.
    ASSERT_FALSE(Part(f, "Save1")->isEnabled());
    // Triggering a disabled action does nothing in Qt, so it is enabled by hand.
    Part(f, "Save1")->setEnabled(true);
    Part(f, "Save1")->trigger();
    EXPECT_EQ(seen.Title, "Save map as");
    EXPECT_EQ(seen.DefaultSuffix, "bmp");
    EXPECT_TRUE(seen.Save);
    QImageReader reader(Path("pictures/start.bmp"));
    EXPECT_EQ(reader.format(), "bmp");
    EXPECT_EQ(reader.size(), QSize(300, 20));
    EXPECT_EQ(f.State().LastDirectory, Path("pictures"));

    // A failed save leaves the folder as it was.
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> {
        // This folder is never made, so the picture cannot be written.
        return Path("deleted/start.bmp");
    });
    Part(f, "Save1")->trigger();
    EXPECT_EQ(f.State().LastDirectory, Path("pictures"));
    EXPECT_FALSE(QFile::exists(Path("deleted/start.bmp")));
}

TEST_F(Startup, LoadShowsTheFirstItemAndASecondLoadResetsThePercentages)
{
    TForm1& f = Start();
    const QString data = WriteExample();
    // Stays set for all three loads of this test, also after the file has been removed.
    SetFileDialogHook([&](const FileDialogRequest& request) -> std::optional<QString> {
        EXPECT_EQ(request.Title, "Load Map Data");
        EXPECT_EQ(request.DefaultSuffix, "txt");
        return data;
    });
    Part(f, "Load1")->trigger();
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.State().CurrentMap, 1);
    EXPECT_EQ(f.windowTitle(), "small.txt, Depth (Heat, 4 pixels/cell, inverted)");
    // Set before the trigger, because choosing an item asks for its percentage and waits for the
    // answer.
    AnswerWith("40");
    TForm1::ItemAt(Menu(f, "Map1"), 2)->trigger();
    // Asserted because the reset to 90 checked below means nothing unless the 40 was taken first.
    ASSERT_EQ(f.State().CentralPercent[2], 40);
    SetModalHook({});
    Part(f, "Load1")->trigger();
    EXPECT_EQ(f.State().CurrentMap, 1);
    EXPECT_EQ(f.State().CentralPercent[2], 90);
    EXPECT_EQ(MapItems(f).size(), 2);

    // A file deleted since leaves no map loaded.
    QFile::remove(data);
    // The dialog still returns the removed file. This failed read clears the map, the title and
    // the menu.
    Part(f, "Load1")->trigger();
    EXPECT_FALSE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), "No map");
    EXPECT_TRUE(Menu(f, "Map1")->actions().isEmpty());
}

TEST_F(Startup, ExitReleasesEverythingAndClosesTheWindow)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    // Shown here because a form that was never shown is not visible anyway, and the check after
    // Exit would prove nothing.
    f.show();
    ASSERT_TRUE(f.State().MapLoaded);
    Part(f, "Exit1")->trigger();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(Menu(f, "Map1")->actions().isEmpty());
    // Exit empties the fixed menus too, not just the one filled from the map, so their items must
    // not be used afterwards.
    EXPECT_TRUE(Menu(f, "ColorScale1")->actions().isEmpty());
    EXPECT_TRUE(Menu(f, "PixelScale1")->actions().isEmpty());
    EXPECT_TRUE(f.Picture().isNull());
}

} // namespace
} // namespace tv::testing
