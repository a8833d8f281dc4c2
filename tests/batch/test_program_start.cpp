// Starting the built program as a user or a file manager would: without a
// display, with a dead one, with --help and --version, with a file argument.

#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/batch_run_fixture.h"
#include "map/color_scales.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "platform/bitmap_canvas.h"
#include "platform/display_probe.h"
#include "platform/ini_file.h"
#include "platform/picture_font.h"
#include "support/dead_display.h"
#include "support/example_data.h"

namespace tv::testing {
namespace {

// The run ends with status 2, as the wrong --items arguments below do, where a file that cannot be
// read gives 1. The settings file must be absent afterwards, so a start that fails for want of a
// display leaves nothing behind.
TEST_F(BatchRun, WithoutKeywordsOrDisplayTheWindowCannotStart)
{
    const RunResult run = Run({});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.errors.contains("display")) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(Path("tessaview.INI")));
}

TEST_F(BatchRun, HelpAndVersionNeedNoDisplayAndTouchNoSettings)
{
    // The outputs are matched by their start because the help text goes on; the version output is
    // compared in full after the loop.
    const struct {
        QByteArray argument;
        QByteArray start;
    } cases[] = {
        {"--help", "Usage: tessaview"},
        {"-h", "Usage: tessaview"},
        {"--version", "tessaview " TV_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        // The first environment names no display and the second names one that does not answer.
        // The same results are expected from both, which shows that these options are answered
        // without depending on a display.
        for (const QList<QByteArray>& environment : {QList<QByteArray>{}, {"DISPLAY=" + DeadX11Display()}}) {
            const ChildRun run = RunProgram(Bytes(), {c.argument}, environment);
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(run.out.startsWith(c.start)) << run.out.toStdString();
            EXPECT_EQ(run.err, "");
            // The folder must still be empty after each run, so this test may not write example
            // files into it beforehand.
            EXPECT_EQ(NamesIn(Bytes()), QList<QByteArray>{});
        }
    }
    const ChildRun help = RunProgram(Bytes(), {"--help"});
    // The newline and two spaces before a keyword tie the match to the start of a help line, so a
    // mention inside running text does not count.
    for (const char* keyword : {"\n  LOAD=", "\n  MAP=", "\n  SAVE=", "\n  POSTER=", "Example:"})
        EXPECT_TRUE(help.out.contains(keyword)) << keyword;
    EXPECT_EQ(RunProgram(Bytes(), {"--version"}).out, "tessaview " TV_VERSION "\n");
}

TEST_F(BatchRun, ItemsListsAFileWithoutDisplayOrSettings)
{
    WriteExample("small.txt");
    // The fifth line carries the value 3,5 with a comma, and the error expected below names that
    // line. The four lines before it must stay as they are in number, or the expected line number
    // shifts.
    Write("bad.txt", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n");
    // Status 1 goes with a file that cannot be opened or read, status 2 with a wrong number of
    // files. The expected texts are prefixes, except that an empty one means the stream must be
    // empty.
    const struct {
        QList<QByteArray> arguments;
        int status;
        QByteArray out; // its start
        QByteArray err;
    } cases[] = {
        {{"--items", "small.txt"},
         0,
         "File: small.txt\nReader: map data file\nGrid: 3 columns x 2 rows\nItems: 2\n",
         ""},
        {{"--items", "--json", "small.txt"},
         0,
         "{\n  \"file\": \"small.txt\",\n  \"reader\": \"map data file\",",
         ""},
        {{"--items", "bad.txt"}, 1, "", "tessaview: bad.txt, line 5"},
        {{"--items", "gone.txt"}, 1, "", "tessaview: cannot open gone.txt\n"},
        {{"--items"},
         2,
         "",
         "tessaview: --items takes one data file: tessaview --items [--json] FILE\n"},
        {{"--items", "small.txt", "bad.txt"}, 2, "", "tessaview: --items takes one data file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ChildRun run = RunProgram(Bytes(), c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.out.startsWith(c.out)) << run.out.toStdString();
        // An empty prefix matches any output, so the emptiness has to be asked for separately here
        // and, for standard error, two lines down.
        EXPECT_TRUE(c.out.isEmpty() ? run.out.isEmpty() : run.out.endsWith("\n"));
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
        EXPECT_EQ(c.err.isEmpty(), run.err.isEmpty()) << run.err.toStdString();
    }
    EXPECT_EQ(NamesIn(Bytes()), (QList<QByteArray>{"bad.txt", "small.txt"})); // no settings file
}

TEST_F(BatchRun, ANoteSaysWhatWasAskedAndWhatThereIs)
{
    WriteExample("small.txt");
    // The cases spoil one keyword each in a list that otherwise works. replaceInStrings changes
    // nothing when its text is not found, so the texts replaced must match what Keywords returns.
    // The last case keeps the first eight entries and so loses UNIT=, which the note then reports
    // as missing. Names asked for come back in capitals: Salinity is reported as "SALINITY".
    const struct {
        QStringList arguments;
        int status;
        QString lines;
    } cases[] = {
        {Keywords("small.txt", "out").replaceInStrings("MAP=depth,90%", "MAP=Salinity,90%"), 1,
         "Quick Note: Map variable not found in map file.\n"
         "MAP= asks for \"SALINITY\"; small.txt has 2 items: \"Depth\", \"Temperature\"\n"},
        {Keywords("small.txt", "out").replaceInStrings("COLOR=Heat", "COLOR=Rainbow"), 1,
         "Quick Note: Color range not available.\nCOLOR= asks for \"RAINBOW\"; the scales are "
         "RedShade, "},
        {Keywords("small.txt", "out").mid(0, 8), 2,
         "Quick Note: Must supply no parameters or values for \"Load=\", \"Map=\", \"Save=\", "
         "\"Color=\", "
         "\"Invert=\", \"Pixel=\", \"Range=\", \"Fact=\", and \"Unit=\" in any order.\nMissing: "
         "UNIT=\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.errors.startsWith(c.lines)) << run.errors.toStdString();
    }
    // Standard error gets the whole line, however long: the first 20 items and the count of the
    // rest.
    QByteArray many = "1 25 1 1\n";
    // Builds a file of the same shape as bad.txt above but with 25 items: the numbered names, two
    // lines of 25 values, then a cell line. None of the names is the item that Keywords asks for,
    // so the run must fail with the list of items.
    for (int n = 1; n <= 25; ++n)
        many +=
            QByteArray::number(n) + " a rather long map item name " + QByteArray::number(n) + "\n";
    many += QByteArray(" 0").repeated(25) + "\n" + QByteArray(" 0").repeated(25) + "\n1 1"
          + QByteArray(" 0").repeated(25) + "\n";
    Write("many.txt", many);
    const RunResult run = Run(Keywords("many.txt", "out"));
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.errors.split(u'\n');
    // Stops the test here when the second line is missing, since lines[1] is read below.
    ASSERT_GE(lines.size(), 2) << run.errors.toStdString();
    EXPECT_EQ(lines[0], "Quick Note: Map variable not found in map file.");
    EXPECT_TRUE(lines[1].startsWith(
        "MAP= asks for \"DEPTH\"; many.txt has 25 items: \"a rather long map item name 1\", "))
        << lines[1].toStdString();
    // With 25 items and 20 of them listed, 25 - 20 = 5 remain for the count at the end.
    EXPECT_TRUE(lines[1].endsWith(
        "\"a rather long map item name 20\" ... and 5 more; tessaview --items many.txt lists them"))
        << lines[1].toStdString();
}

TEST_F(BatchRun, ADisplayThatCannotBeOpenedCountsAsNone)
{
    WriteExample();
    const QByteArray dead = DeadX11Display();
    // In turn: a dead X11 display, the same with Qt's xcb platform demanded, a Wayland socket name
    // that does not exist in the test folder, and both kinds dead in a session that calls itself
    // Wayland.
    const QList<QByteArray> environments[] = {
        {"DISPLAY=" + dead},
        {"DISPLAY=" + dead, "QT_QPA_PLATFORM=xcb"},
        {"XDG_RUNTIME_DIR=" + Bytes(), "WAYLAND_DISPLAY=wayland-gone"},
        {"DISPLAY=" + dead, "XDG_RUNTIME_DIR=" + Bytes(), "WAYLAND_DISPLAY=wayland-gone",
         "XDG_SESSION_TYPE=wayland"},
    };
    for (const QList<QByteArray>& environment : environments) {
        SCOPED_TRACE(environment.join(' ').toStdString());
        // A batch run goes offscreen and runs as without a display.
        const ChildRun batch = RunProgram(Bytes(), KeywordBytes("small.txt", "out"), environment);
        // Qt aborts the process when it cannot start its platform plugin, which would show up as a
        // signal instead of an exit status. Both are checked, here and for the window.
        EXPECT_EQ(batch.signal, 0);
        EXPECT_EQ(batch.status, 0) << batch.err.toStdString();
        EXPECT_EQ(batch.err, "");
        EXPECT_TRUE(QImage(Path("out.BMP")).size().isValid());
        QFile::remove(Path("out.BMP"));
        // A window start says so and ends with status 2, also with a file to show.
        for (const QList<QByteArray>& arguments : {QList<QByteArray>{}, {"small.txt"}}) {
            const ChildRun window = RunProgram(Bytes(), arguments, environment);
            EXPECT_EQ(window.signal, 0);
            EXPECT_EQ(window.status, 2);
            EXPECT_TRUE(window.err.startsWith("tessaview: no display could be opened (")) << window.err.toStdString();
        }
    }
    // With nothing set at all the window says that none is set.
    const ChildRun none = RunProgram(Bytes(), {"small.txt"});
    // The status is the same as for a dead display but the wording differs, so the user can tell a
    // display that is not set from one that failed.
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains("needs a display, and none is set")) << none.err.toStdString();
}

TEST_F(BatchRun, AFileArgumentOpensTheWindowWithThatFile)
{
    // The window waits for its user: the run is ended once the settings show
    // the file read (two map items) or standard error shows it was not.
    WriteBytes(Bytes("caf\xE9.txt"), ExampleText());
    WriteExample("small.txt");
    // The second name holds the byte E9 alone, which is not valid UTF-8. It passes only if the
    // argument reaches the file system with its bytes unchanged.
    for (const QByteArray& argument : {QByteArray("small.txt"), Bytes("caf\xE9.txt")}) {
        SCOPED_TRACE(argument.toStdString());
        // Settings left by the previous file would already contain the awaited line and end the
        // next run before it had read anything.
        QFile::remove(Path("tessaview.INI"));
        const ChildRun run = RunProgram(Bytes(), {argument}, {"QT_QPA_PLATFORM=offscreen"}, [&](const ChildRun& now) {
            return ReadBytes(Bytes("tessaview.INI")).contains("MapPropertyVars=2") || !now.err.isEmpty();
        });
        // The run must have been ended by the condition above, not by the program itself. That
        // condition also holds when an error appears, so standard error is checked to be empty
        // next.
        EXPECT_TRUE(run.stopped) << run.status;
        EXPECT_EQ(run.err, "");
        // The newlines on both sides demand the whole line, so a count such as 20 would not pass.
        EXPECT_TRUE(ReadBytes(Bytes("tessaview.INI")).contains("\nMapPropertyVars=2\n"));
    }
    // A missing file: the usual note, the file named, and the window stays.
    const ChildRun missing = RunProgram(Bytes(), {"gone.txt"}, {"QT_QPA_PLATFORM=offscreen"},
                                        [](const ChildRun& now) { return now.err.contains("File not found!"); });
    // Being stopped shows that the window was still running after the note, unlike --items, which
    // exits with status 1 for a missing file.
    EXPECT_TRUE(missing.stopped);
    EXPECT_TRUE(missing.err.contains("cannot open " + Bytes("gone.txt"))) << missing.err.toStdString();
}

// A run nobody sees gives Qt the picture font alone, never the system's
// fonts or plugins: its labels must still come out as the window draws them.
TEST_F(BatchRun, AnUnseenRunDrawsItsPictureAsTheWindowDoes)
{
    WriteExample();
    const MapReadResult read = ReadMapData(Path("small.txt").toStdString());
    ASSERT_EQ(read.status, MapReadStatus::Ok);
    // The ranges cover a plain one, one with a negative and a very small bound, and one whose
    // bottom lies above its top. The keyword text and the floats beside it must describe the same
    // numbers, since one goes to the program and the other to the direct drawing.
    const struct {
        const char* range;
        float bottom, top, factor;
        const char* unit;
        int pixel;
    } cases[] = {
        {"0,100", 0.0f, 100.0f, 4.0f, "\u00B0C", 3},
        {"-12.5,0.000125", -12.5f, 0.000125f, 1.0f, "MM/DAY", 1},
        {"1000000,-3", 1000000.0f, -3.0f, 0.5f, "%", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("RANGE=") + c.range + " PIXEL=" + std::to_string(c.pixel));
        const QString unit = QString::fromUtf8(c.unit);
        const RunResult run =
            Run({"LOAD=small.txt", "MAP=Temperature,50%", "SAVE=out", "COLOR=spectrum", "INVERT=NO",
                 QStringLiteral("PIXEL=%1").arg(c.pixel), QStringLiteral("RANGE=") + c.range,
                 QStringLiteral("FACT=%1").arg(static_cast<double>(c.factor)), "UNIT=" + unit});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        // These settings repeat the keywords by hand. Items count from 1, so Temperature, the
        // second in small.txt, is 2. Index 8 has to stay the place of the spectrum scale; if the
        // scales are reordered, this number must follow.
        ViewSettings view;
        view.CurrentMap = 2;
        view.CentralPercent = 50;
        view.PixelScale = c.pixel;
        view.Inverted = false;
        view.ColorScaleIndex = 8;
        view.FixedRange = true;
        view.RangeBottom = c.bottom;
        view.RangeTop = c.top;
        view.Multiplier = c.factor;
        view.UnitText = unit;
        QImage expected;
        ASSERT_TRUE(DrawMapPicture(read.model, view, expected, nullptr));
        // A BMP may load in another pixel format, so it is brought to RGB32 before the two
        // pictures are compared.
        EXPECT_PRED_FORMAT2(tv::SamePicture,
                            QImage(Path("out.BMP")).convertToFormat(QImage::Format_RGB32),
                            expected);
    }
}

} // namespace
} // namespace tv::testing
