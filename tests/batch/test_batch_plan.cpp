// What a batch run reads and writes, from the keywords alone.

#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "batch/batch_plan.h"
#include "test_printers.h"

namespace tv {
namespace {

// Keyword texts go into PlanBatch, which answers with either a BatchPlan or a QString note saying
// why the run is refused. The tests hold one side of that answer against expected names, counts or
// notes. Options fills four of the texts by keyword index and leaves the rest as they are by
// default, while NamedOptions gives the full list by position. Planned unwraps an accepted plan,
// and DataNames walks its files in index order, so a comparison pins the order of reading as well
// as the names. The data files named here need not exist, because the plan is made from the texts
// and not from file contents.
BatchOptionTexts Options(const char* load, const char* save, const char* mult, const char* poster)
{
    BatchOptionTexts options;
    options[LOAD] = QString::fromUtf8(load);
    options[SAVE] = QString::fromUtf8(save);
    options[MULT] = QString::fromLatin1(mult);
    options[POSTER] = QString::fromLatin1(poster);
    return options;
}

// A refusal is recorded with ADD_FAILURE because the fatal ASSERT macros need a function returning
// void. The caller then goes on with a default-built plan, so its own checks may fail too; the
// refusal is the message to read first.
BatchPlan Planned(const BatchOptionTexts& options)
{
    const auto planned = PlanBatch(options);
    if (const QString* note = std::get_if<QString>(&planned)) {
        ADD_FAILURE() << "refused: " << note->toStdString();
        return {};
    }
    return std::get<BatchPlan>(planned);
}

std::vector<QString> DataNames(const BatchPlan& plan)
{
    std::vector<QString> names;
    for (std::int64_t i = 0; i < plan.FileCount(); ++i)
        names.push_back(plan.File(i).DataName);
    return names;
}

TEST(PlanBatch, ASingleRunReadsLoadAndWritesOnePicture)
{
    // The folder has a point in its name while SAVE has no extension. The point in "maps.1" must
    // not be taken for the start of one, or the picture would lose its name "out".
    const BatchPlan plan = Planned(Options("maps.1/grid.txt", "maps.1/out", "1", ""));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Single);
    EXPECT_FALSE(plan.NamesNeedRange());
    EXPECT_EQ(DataNames(plan), std::vector<QString>{"maps.1/grid.txt"});
    EXPECT_EQ(plan.PictureName(plan.File(0), QString()), "maps.1/out.BMP");
}

TEST(PlanBatch, ASeriesNumbersTheFilesOfOneDate)
{
    // MULT is a count and a date written month/day/year, so 03/01/2004 becomes 20040301. Date and
    // three-digit number go between the name and its extension: grid.txt gives
    // grid20040301001.txt.
    const BatchPlan plan = Planned(Options("data/grid.txt", "out/pic.bmp", "3,03/01/2004", ""));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Series);
    EXPECT_TRUE(plan.NamesNeedRange());
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"data/grid20040301001.txt",
                                                     "data/grid20040301002.txt",
                                                     "data/grid20040301003.txt"}));
    // File counts from 0 and file numbers from 1, so File(1) carries 002. The range text follows
    // the number, and ".bmp" is replaced by ".BMP".
    EXPECT_EQ(plan.PictureName(plan.File(1), "000+00100+01"),
              "out/pic20040301002000+00100+01.BMP");
}

TEST(PlanBatch, APosterReadsEachDaysFilesAndCountsDaysOverMonthEnds)
{
    // POSTER gives the rows, one for a day, and MULT's count gives the columns, the files of a
    // day. LOAD without an extension gets ".TXT" in the numbered names.
    const BatchPlan plan = Planned(Options("grid", "maps/sheet", "2,02/28/2004", "3,C"));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Poster);
    EXPECT_EQ(plan.Rows(), 3);
    EXPECT_EQ(plan.Columns(), 2);
    EXPECT_TRUE(plan.CutsLabels());
    // 2004 is a leap year: 28 February, 29 February, 1 March.
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"grid20040228001.TXT", "grid20040228002.TXT",
                                                     "grid20040229001.TXT", "grid20040229002.TXT",
                                                     "grid20040301001.TXT", "grid20040301002.TXT"}));
    // Files run through one day before the next: index 5 with 2 files a day is day 5 / 2 + 1 = 3
    // and number 5 % 2 + 1 = 2.
    const BatchFile last = plan.File(5);
    EXPECT_EQ(last.Day, 3);
    EXPECT_EQ(last.Number, 2);
    EXPECT_EQ(last.DatePart, "20040301");
    // "POSTER" goes after the folder and before the name. First and last date follow, then the
    // count of files a day as 002, then the range text.
    EXPECT_EQ(plan.PosterName("R"), "maps/POSTERsheet20040228-20040301002R.BMP");
}

TEST(PlanBatch, APosterOverTheYearsEnd)
{
    const BatchPlan plan = Planned(Options("g.txt", "p", "1,12/31/1999", "2"));
    EXPECT_FALSE(plan.CutsLabels());
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"g19991231001.txt", "g20000101001.txt"}));
    EXPECT_EQ(plan.PosterName(""), "POSTERp19991231-20000101001.BMP");
}

// A poster date outside the calendar's months and days is counted, not refused;
// a series names its files after the characters as they were typed.
TEST(PlanBatch, APosterCountsMonthsAndDaysOutsideTheCalendar)
{
    // Excess months and days carry over. Month 13 of 2008 is January 2009, day 0 of March 2008 is
    // 29 February, and 30 February 2007 is two days past the 28th, 2 March. The last row steps
    // back from year 1 into year 0, which is still written with four digits.
    const struct {
        const char* mult;
        const char* firstDay;
        const char* secondDay;
    } cases[] = {
        {"1,13/01/2008", "20090101", "20090102"},
        {"1,03/00/2008", "20080229", "20080301"},
        {"1,00/01/2008", "20071201", "20071202"},
        {"1,02/30/2007", "20070302", "20070303"},
        {"1,12/32/2007", "20080101", "20080102"},
        {"1,01/00/0001", "00001231", "00010101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mult);
        const BatchPlan plan = Planned(Options("g", "p", c.mult, "2"));
        EXPECT_EQ(DataNames(plan), (std::vector<QString>{"g" + QString::fromLatin1(c.firstDay) + "001.TXT",
                                                         "g" + QString::fromLatin1(c.secondDay) + "001.TXT"}));
    }
    // The same MULT without POSTER gives 20081301, not 20090101: no calendar arithmetic touches a
    // series.
    EXPECT_EQ(DataNames(Planned(Options("g", "p", "1,13/01/2008", ""))),
              (std::vector<QString>{"g20081301001.TXT"}));
}

TEST(PlanBatch, RefusedValuesGiveTheirNote)
{
    // The date rows show that a poster needs two-digit months and days, digits throughout and a
    // year other than 0000. A count of 0 is refused with or without a poster.
    const struct {
        const char* mult;
        const char* poster;
        const QString& note;
    } cases[] = {
        {"3", "", MultNote},
        {"X,03/01/2004", "2", MultNote},
        {"3,03/01/2004", "TWO", PosterNote},
        {"3,3/1/2004", "2", PosterDateNote},
        {"3,0A/01/2004", "2", PosterDateNote},
        {"3,03/01/0000", "2", PosterDateNote},
        {"3,03/01/2004", "0", PosterEmptyNote},
        {"0,03/01/2004", "", MultCountNote},
        {"-4,03/01/2004", "", MultCountNote},
        {"0,03/01/2004", "2", MultCountNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MULT=" << c.mult << " POSTER=" << c.poster);
        const auto planned = PlanBatch(Options("grid", "out", c.mult, c.poster));
        // This must be fatal: std::get on the alternative not held throws, which would end the
        // test before the remaining rows.
        ASSERT_TRUE(std::holds_alternative<QString>(planned));
        EXPECT_EQ(std::get<QString>(planned), c.note);
    }
}

// Names of pictures and the limits of the system on names.

BatchOptionTexts NamedOptions(const QString& load, const QString& save, const QString& mult = "1",
                         const QString& poster = "")
{
    // The texts are matched to keywords by position, so this list must follow the order of the
    // keyword indexes that Options uses. The default MULT of "1" has no date and makes a single
    // run.
    return {load, "DEPTH,90%", save, "HEAT", "NO", "2", "0,100", "1", "CM", mult, poster};
}

// Its twelve characters count towards the name lengths in the limit tests below.
const QString kRange = QStringLiteral("000+00100+00");

TEST(PlanBatch, NamesPicturesWithPngForASaveValueEndingInPng)
{
    // A single picture keeps the case of its PNG ending, while a series or poster writes ".png"
    // for ".Png". The ending is judged at the end of SAVE but the name stops at the first point,
    // so out.v2.png becomes out.png.
    const struct {
        const char* name;
        QString save, mult, poster;
        QString first;   // the first picture, or the poster
    } cases[] = {
        {"single BMP", "out", "1", "", "out.BMP"},
        {"single png kept", "out.png", "1", "", "out.png"},
        {"single PNG keeps its case", "maps/out.PNG", "1", "", "maps/out.PNG"},
        {"single png after a second point", "out.v2.png", "1", "", "out.png"},
        {"single gif", "OUT.GIF", "1", "", "OUT.BMP"},
        {"series BMP", "out.bmp", "2,03/01/2004", "", "out20040301001000+00100+00.BMP"},
        {"series png", "out.Png", "2,03/01/2004", "", "out20040301001000+00100+00.png"},
        {"poster png", "maps/out.png", "2,12/31/2007", "2,C",
         "maps/POSTERout20071231-20080101002000+00100+00.png"},
        {"poster BMP", "maps/out", "2,12/31/2007", "2", "maps/POSTERout20071231-20080101002000+00100+00.BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto planned = PlanBatch(NamedOptions("grid.txt", c.save, c.mult, c.poster));
        // The streamed std::get runs only when the assertion fails, and then the note is the
        // alternative held.
        ASSERT_TRUE(std::holds_alternative<BatchPlan>(planned)) << std::get<QString>(planned).toStdString();
        const BatchPlan& plan = std::get<BatchPlan>(planned);
        const QString name = plan.RunKind() == BatchPlan::Kind::Poster ? plan.PosterName(kRange)
                                                                        : plan.PictureName(plan.File(0), kRange);
        EXPECT_EQ(name, c.first);
    }
}

TEST(PlanBatch, KeepsLongNamesWholeUpToTheSystemsLimits)
{
    // 266 characters in folders of less than 255: nothing is cut.
    const QString folders = QString(120, u'a') + u'/' + QString(120, u'b') + u'/';
    // The folders take 2 * 121 = 242 characters and the name 18, which makes the 260 asserted
    // next.
    const QString save = folders + QStringLiteral("picture_of_the_day");
    ASSERT_EQ(save.size(), 260);
    const auto planned = PlanBatch(NamedOptions(folders + "grid.txt", save));
    ASSERT_TRUE(std::holds_alternative<BatchPlan>(planned)) << std::get<QString>(planned).toStdString();
    const BatchPlan& plan = std::get<BatchPlan>(planned);
    EXPECT_EQ(plan.File(0).DataName, folders + "grid.txt");
    EXPECT_EQ(plan.PictureName(plan.File(0), kRange), save + ".BMP");

    // A name of exactly 255 bytes, and a path of exactly 4095, still pass.
    const QString longest = QString(251, u'n') + ".BMP";
    EXPECT_TRUE(std::holds_alternative<BatchPlan>(PlanBatch(NamedOptions("grid.txt", longest))));
    QString deep;
    // The loop stops at 4000 characters, twenty folders of 199 and a slash. The next line adds 91
    // letters and ".txt" to reach 4095, with no part of the path over 255.
    while (deep.size() + 200 < 4095 - 4)
        deep += QString(199, u'd') + u'/';
    deep += QString(4095 - 4 - deep.size(), u'x') + ".txt";
    ASSERT_EQ(deep.size(), 4095);
    EXPECT_TRUE(std::holds_alternative<BatchPlan>(PlanBatch(NamedOptions(deep, "out"))));
}

TEST(PlanBatch, RefusesANameTheSystemCannotTakeBeforeReadingAnything)
{
    const QString name256 = QString(256, u'n');
    QString path4096;
    // Folders of 100 letters stay within the limit for one name, so only the length of the whole
    // path can be refused.
    while (path4096.size() < 4096)
        path4096 += QString(100, u'p') + u'/';
    // The sizes are those of the finished names. A single LOAD gets nothing added, so 256 stays
    // 256, while SAVE gains ".BMP": 252 + 4 = 256. The accented letter takes two bytes in UTF-8:
    // 126 * 2 + 4 + 4 = 260. File 1000 of the series has 240 + 8 + 4 + 4 = 256 bytes, where file
    // 001 has 255. The series picture has 230 + 8 + 3 + 12 + 4 = 257, and the poster 6 + 220 + 17
    // + 3 + 12 + 4 = 262, the 17 being two dates and a hyphen.
    const struct {
        const char* name;
        BatchOptionTexts options;
        const char* start;
        const char* detail;
    } cases[] = {
        {"LOAD name of 256 bytes", NamedOptions(name256, "out"), "File name from LOAD= too long: ",
         "has 256 bytes; at most 255"},
        {"SAVE name of 256 bytes with .BMP", NamedOptions("grid.txt", QString(252, u's')),
         "File name from SAVE= too long: ", "has 256 bytes; at most 255"},
        {"bytes are counted, not characters",
         NamedOptions("grid.txt", QString(126, QChar(0x00E9)) + QString(4, u's')),
         "File name from SAVE= too long: ", "has 260 bytes"},
        {"LOAD path of more than 4095 bytes", NamedOptions(path4096 + "g.txt", "out"),
         "File name from LOAD= too long: ", "the path has"},
        // A series' last file has the longest number; the first would pass.
        {"series data name grows past the limit", NamedOptions(QString(240, u'g') + ".txt", "out", "1000,03/01/2004"),
         "File name from LOAD= too long: ", "has 256 bytes"},
        {"series picture name", NamedOptions("grid.txt", QString(230, u's'), "2,03/01/2004"),
         "File name from SAVE= too long: ", "has 257 bytes"},
        {"poster name", NamedOptions("grid.txt", QString(220, u's'), "2,12/31/2007", "2"),
         "File name from SAVE= too long: ", "has 262 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto planned = PlanBatch(c.options);
        ASSERT_TRUE(std::holds_alternative<QString>(planned));
        const QString note = std::get<QString>(planned);
        EXPECT_TRUE(note.startsWith(QString::fromLatin1(c.start))) << note.toStdString();
        EXPECT_TRUE(note.contains(QString::fromLatin1(c.detail))) << note.toStdString();
    }
}

// A picture needs a name of its own and a place that is a plain file or
// nothing yet; anything else is refused before a file is read.
TEST(PlanBatch, RefusesASaveNameWithoutANameOrNamingAFolderOrDevice)
{
    const QTemporaryDir temporary;
    const QString folder = temporary.path();
    // For "." and ".." nothing stands before the first point, so ".BMP" is all that is left. A
    // series or poster puts a date after "out/" and so has a name. The device is reported as
    // typed, without an extension, even for a series.
    const struct {
        const char* name;
        QString save, mult, poster;
        QString note;   // empty: accepted
    } cases[] = {
        {"a folder's name", "out/", "1", "", "File name from SAVE= has no name part: \"out/.BMP\"."},
        {"the root", "/", "1", "", "File name from SAVE= has no name part: \"/.BMP\"."},
        {"the current folder", ".", "1", "", "File name from SAVE= has no name part: \".BMP\"."},
        {"the parent folder", "..", "1", "", "File name from SAVE= has no name part: \".BMP\"."},
        {"a folder's parent", "maps/..", "1", "", "File name from SAVE= has no name part: \"maps/.BMP\"."},
        {"an extension alone", ".png", "1", "", "File name from SAVE= has no name part: \".png\"."},
        {"a device", "/dev/null", "1", "", "File name from SAVE= names a device: \"/dev/null\"."},
        {"a device in a series", "/dev/null", "2,03/01/2004", "",
         "File name from SAVE= names a device: \"/dev/null\"."},
        {"a folder of the picture's name", folder + "/tv_plan_taken.BMP", "1", "",
         "File name from SAVE= names a folder: \"" + folder + "/tv_plan_taken.BMP\"."},
        // A folder's name with a picture name formed after it is fine.
        {"a series into a folder", "out/", "2,03/01/2004", "", ""},
        {"a poster into a folder", "out/", "2,03/01/2004", "2", ""},
        {"a folder beside its picture", folder, "1", "", ""},
        {"a plain name", "out", "1", "", ""},
    };
    // The folder must exist before the loop, since that row is refused for what is on the disk and
    // not for its spelling. The name already ends in ".BMP", so the picture's name is exactly the
    // folder's.
    ASSERT_TRUE(QDir(folder).mkpath("tv_plan_taken.BMP"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto planned = PlanBatch(NamedOptions("grid.txt", c.save, c.mult, c.poster));
        if (c.note.isEmpty()) {
            EXPECT_TRUE(std::holds_alternative<BatchPlan>(planned)) << std::get<QString>(planned).toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(planned));
            EXPECT_EQ(std::get<QString>(planned), c.note);
        }
    }
}

} // namespace
} // namespace tv
