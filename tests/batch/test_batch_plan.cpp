// The plan of a batch run: which names it reads and writes, and the names the
// system could not take, refused before anything is read.

#include <variant>

#include <gtest/gtest.h>

#include "batch/batch_plan.h"

// Readable failures: gtest finds this through QString's namespace.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tv {
namespace {

BatchOptionTexts Options(const QString& load, const QString& save, const QString& mult = "1",
                         const QString& poster = "")
{
    return {load, "DEPTH,90%", save, "HEAT", "NO", "2", "0,100", "1", "CM", mult, poster};
}

const QString kRange = QStringLiteral("000+00100+00");

TEST(PlanBatch, NamesPicturesWithPngForASaveValueEndingInPng)
{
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
        const auto planned = PlanBatch(Options("grid.txt", c.save, c.mult, c.poster));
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
    const QString save = folders + QStringLiteral("picture_of_the_day");
    ASSERT_EQ(save.size(), 260);
    const auto planned = PlanBatch(Options(folders + "grid.txt", save));
    ASSERT_TRUE(std::holds_alternative<BatchPlan>(planned)) << std::get<QString>(planned).toStdString();
    const BatchPlan& plan = std::get<BatchPlan>(planned);
    EXPECT_EQ(plan.File(0).DataName, folders + "grid.txt");
    EXPECT_EQ(plan.PictureName(plan.File(0), kRange), save + ".BMP");

    // A name of exactly 255 bytes, and a path of exactly 4095, still pass.
    const QString longest = QString(251, u'n') + ".BMP";
    EXPECT_TRUE(std::holds_alternative<BatchPlan>(PlanBatch(Options("grid.txt", longest))));
    QString deep;
    while (deep.size() + 200 < 4095 - 4)
        deep += QString(199, u'd') + u'/';
    deep += QString(4095 - 4 - deep.size(), u'x') + ".txt";
    ASSERT_EQ(deep.size(), 4095);
    EXPECT_TRUE(std::holds_alternative<BatchPlan>(PlanBatch(Options(deep, "out"))));
}

TEST(PlanBatch, RefusesANameTheSystemCannotTakeBeforeReadingAnything)
{
    const QString name256 = QString(256, u'n');
    QString path4096;
    while (path4096.size() < 4096)
        path4096 += QString(100, u'p') + u'/';
    const struct {
        const char* name;
        BatchOptionTexts options;
        const char* start;
        const char* detail;
    } cases[] = {
        {"LOAD name of 256 bytes", Options(name256, "out"), "File name from LOAD= too long: ",
         "has 256 bytes; at most 255"},
        {"SAVE name of 256 bytes with .BMP", Options("grid.txt", QString(252, u's')),
         "File name from SAVE= too long: ", "has 256 bytes; at most 255"},
        {"bytes are counted, not characters",
         Options("grid.txt", QString(126, QChar(0x00E9)) + QString(4, u's')),
         "File name from SAVE= too long: ", "has 260 bytes"},
        {"LOAD path of more than 4095 bytes", Options(path4096 + "g.txt", "out"),
         "File name from LOAD= too long: ", "the path has"},
        // A series' last file has the longest number; the first would pass.
        {"series data name grows past the limit", Options(QString(240, u'g') + ".txt", "out", "1000,03/01/2004"),
         "File name from LOAD= too long: ", "has 256 bytes"},
        {"series picture name", Options("grid.txt", QString(230, u's'), "2,03/01/2004"),
         "File name from SAVE= too long: ", "has 257 bytes"},
        {"poster name", Options("grid.txt", QString(220, u's'), "2,12/31/2007", "2"),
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

} // namespace
} // namespace tv
