// The built program with names in any bytes and of any length: files and
// folders whose names are not UTF-8, long paths, a start folder past the
// path limit, and PNG output.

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
#include "platform/bitmap_canvas.h"
#include "platform/display_probe.h"
#include "platform/ini_file.h"
#include "platform/picture_font.h"
#include "support/dead_display.h"
#include "support/example_data.h"

namespace tv::testing {
namespace {

TEST_F(BatchRun, NamesThatAreNotUtf8AreReadAndWrittenByTheirBytes)
{
    WriteBytes(Bytes("caf\xE9.txt"), ExampleText());
    const ChildRun single = RunProgram(Bytes(), KeywordBytes("caf\xE9.txt", "d\xE9p"));
    ASSERT_EQ(single.status, 0) << single.err.toStdString();
    EXPECT_EQ(QImage::fromData(ReadBytes(Bytes("d\xE9p.BMP")), "BMP").size(), QSize(5 * 2, PictureTextHeight() + 11 * 2));

    // A series forms its names around the bytes.
    for (int k = 1; k <= 2; ++k)
        WriteBytes(Bytes("gr\xEF" "d2004030100" + QByteArray::number(k) + ".txt"), ExampleText());
    const ChildRun series = RunProgram(Bytes(), KeywordBytes("gr\xEF" "d.txt", "s\xE9r", {"MULT=2,03/01/2004"}));
    ASSERT_EQ(series.status, 0) << series.err.toStdString();
    // Written in place, atomically: no temporary file is left beside them.
    EXPECT_EQ(NamesIn(Bytes()),
              (QList<QByteArray>{"caf\xE9.txt", "d\xE9p.BMP", "gr\xEF" "d20040301001.txt", "gr\xEF" "d20040301002.txt",
                                 "s\xE9r20040301001000+00100+00.BMP", "s\xE9r20040301002000+00100+00.BMP",
                                 "tessaview.INI"}));

    // A missing one is named on standard error, with a mark for the byte.
    const ChildRun missing = RunProgram(Bytes(), KeywordBytes("gon\xE9.txt", "out"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("cannot open gon\xEF\xBF\xBD.txt\n")) << missing.err.toStdString();
}

// MAP= names an item by the same bytes the data file gives it, UTF-8 or not.
TEST_F(BatchRun, MapItemsAreFoundByTheirBytes)
{
    WriteBytes(Bytes("items.txt"), "2 2 2 1\n1 Temp\xE9rature\n2 Temp\xC3\xA9rature\n0 0\n100 100\n"
                                   "1 1 10 80\n2 1 10 80\n");
    const struct {
        QByteArray map;
        double value;
    } cases[] = {{"MAP=temp\xE9rature,90%", 10}, {"MAP=TEMP\xC3\xA9RATURE,90%", 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map.toStdString());
        QList<QByteArray> arguments = KeywordBytes("items.txt", "pic");
        arguments[1] = c.map;
        const ChildRun run = RunProgram(Bytes(), arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QImage picture = QImage::fromData(ReadBytes(Bytes("pic.BMP")), "BMP");
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.pixel(2, 2) & 0xFFFFFF, ExpectedCellColour(c.value, 9, false) & 0xFFFFFF);
    }
}

TEST_F(BatchRun, LongPathsAreKeptWholeAndNamesTooLongAreRefused)
{
    // A start folder deeper than 255 characters: the picture and the settings
    // are written there, not in a parent.
    const QByteArray deep = QByteArray(100, 'a') + '/' + QByteArray(100, 'b') + '/' + QByteArray(100, 'c');
    ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(deep)));
    WriteBytes(Bytes(deep + "/small.txt"), ExampleText());
    // A SAVE value of 266 characters, in folders.
    const QByteArray save = QByteArray(120, 's') + '/' + QByteArray(120, 't') + "/picture_of_the_day";
    ASSERT_EQ(save.size(), 260);
    ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(deep + '/' + save.left(241))));
    const ChildRun run = RunProgram(Bytes(deep), KeywordBytes("small.txt", save + ".bmp"));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QImage(QString::fromLatin1(Bytes(deep + '/' + save + ".bmp"))).size().isValid());
    EXPECT_TRUE(ReadBytes(Bytes(deep + "/tessaview.INI")).contains("Map=small.txt"));
    EXPECT_EQ(NamesIn(Bytes()), QList<QByteArray>{QByteArray(100, 'a')});

    // A LOAD value beyond 255 characters is read whole.
    const ChildRun load = RunProgram(Bytes(), KeywordBytes(deep + "/small.txt", "out"));
    EXPECT_EQ(load.status, 0) << load.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out.BMP")));

    // A name of exactly 255 bytes is written (its temporary file too).
    const ChildRun longest = RunProgram(Bytes(), KeywordBytes(deep + "/small.txt", QByteArray(251, 'y')));
    EXPECT_EQ(longest.status, 0) << longest.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path(QString(251, u'y') + ".BMP")));

    // One name longer than the system takes: said, with the keyword, before anything is read.
    const ChildRun tooLong = RunProgram(Bytes(), KeywordBytes("small.txt", QByteArray(252, 'x')));
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_TRUE(tooLong.err.contains("File name from SAVE= too long: the name \"" + QByteArray(28, 'x') + "..."
                                     + QByteArray(24, 'x') + ".BMP\" has 256 bytes; at most 255 are allowed."))
        << tooLong.err.toStdString();
    for (const QByteArray& name : NamesIn(Bytes()))
        EXPECT_FALSE(name.contains("xxx")) << name.toStdString();
}

TEST_F(BatchRun, AStartFolderBeyondThePathLimitIsSaidNotCut)
{
    // Deeper than PATH_MAX, built one folder inside the other.
    QByteArray deep;
    int fd = ::open(Bytes().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 20; ++i) {
        const QByteArray name(250, char('a' + i));
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0700), 0);
        const int inner = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = inner;
        deep += (deep.isEmpty() ? "" : "/") + name;
    }
    ::close(fd);
    const ChildRun run = RunProgram(Bytes(deep), KeywordBytes("small.txt", "out"));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith("tessaview: the settings file tessaview.INI cannot be used: the path has "))
        << run.err.toStdString();
}

TEST_F(BatchRun, APngNameWritesPngWithTheSamePixels)
{
    WriteExample();
    for (int k = 1; k <= 2; ++k)
        WriteGrid(QStringLiteral("grid2004030100%1.txt").arg(k), 40.0 * k);
    for (int day = 1; day <= 2; ++day)
        WriteGrid("grid2008010" + QString::number(day) + "001.txt", 30.0 * day);
    const struct {
        QList<QByteArray> more;
        QByteArray save;
        QByteArrayList written;   // BMP run first, then the PNG run
    } cases[] = {
        {{}, "out", {"out.BMP"}},
        {{}, "out.PNG", {"out.PNG"}},
        {{}, "out.v2.png", {"out.png"}},
        {{"MULT=2,03/01/2004"}, "out.png",
         {"out20040301001000+00100+00.png", "out20040301002000+00100+00.png"}},
        {{"MULT=1,01/01/2008", "POSTER=2,C"}, "out.Png", {"POSTERout20080101-20080102001000+00100+00.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save.toStdString());
        const QByteArray load = c.more.isEmpty() ? "small.txt" : "grid.txt";
        const ChildRun bmp = RunProgram(Bytes(), KeywordBytes(load, "ref", c.more));
        const ChildRun png = RunProgram(Bytes(), KeywordBytes(load, c.save, c.more));
        ASSERT_EQ(bmp.status, 0) << bmp.err.toStdString();
        ASSERT_EQ(png.status, 0) << png.err.toStdString();
        for (const QByteArray& name : c.written) {
            SCOPED_TRACE(name.toStdString());
            QByteArray reference = "ref" + name.mid(name.indexOf("out") + 3);
            reference = reference.left(reference.lastIndexOf('.')) + ".BMP";
            if (name.startsWith("POSTER"))
                reference = "POSTER" + reference;
            const QByteArray bytes = ReadBytes(Bytes(name));
            EXPECT_TRUE(bytes.startsWith("\x89PNG") == !name.endsWith(".BMP"));
            const QImage written = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
            const QImage expected = QImage(QString::fromLatin1(Bytes(reference))).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(expected.isNull()) << reference.toStdString();
            EXPECT_EQ(written, expected);
        }
    }
}

// Names and tokens reach the terminal with their control characters shown,
// never sent; the settings file keeps the name's exact bytes.
TEST_F(BatchRun, ControlCharactersAreShownEscapedOnStandardError)
{
    const QByteArray escape = "x\x1b]0;retitled\x07\x1b[2J.txt";
    const ChildRun missing = RunProgram(Bytes(), KeywordBytes(escape, "out"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains("tessaview: cannot open x\\x1b]0;retitled\\x07\\x1b[2J.txt\n"))
        << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains('\x1b'));
    WriteBytes(Bytes(escape), ExampleText());
    const ChildRun read = RunProgram(Bytes(), KeywordBytes(escape, "out"));
    EXPECT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(ReadBytes(Bytes("tessaview.INI")).contains("Map=" + escape + "\n"));

    // U+009B, a C1 control that terminals take for an escape, in a token.
    WriteBytes(Bytes("c1.txt"), "6 2 3 2\n2 Depth\n1 Temperature\n0.0 10\n25.5 120\n1 1 3.5 10\n"
                                "2 1 4\xC2\x9B" "0 12.5\n");
    const ChildRun token = RunProgram(Bytes(), KeywordBytes("c1.txt", "out"));
    EXPECT_EQ(token.status, 1);
    EXPECT_TRUE(token.err.contains("\"4\\u009b0\" is not a number")) << token.err.toStdString();
    EXPECT_FALSE(token.err.contains("\xC2\x9B"));
}

} // namespace
} // namespace tv::testing
