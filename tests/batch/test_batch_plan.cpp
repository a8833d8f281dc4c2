// What a batch run reads and writes, from the keywords alone.

#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_plan.h"
#include "test_printers.h"

namespace tv {
namespace {

BatchOptionTexts Options(const char* load, const char* save, const char* mult, const char* poster)
{
    BatchOptionTexts options;
    options[LOAD] = QString::fromUtf8(load);
    options[SAVE] = QString::fromUtf8(save);
    options[MULT] = QString::fromLatin1(mult);
    options[POSTER] = QString::fromLatin1(poster);
    return options;
}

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
    const BatchPlan plan = Planned(Options("maps.1/grid.txt", "maps.1/out", "1", ""));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Single);
    EXPECT_FALSE(plan.NamesNeedRange());
    EXPECT_EQ(DataNames(plan), std::vector<QString>{"maps.1/grid.txt"});
    EXPECT_EQ(plan.PictureName(plan.File(0), QString()), "maps.1/out.BMP");
}

TEST(PlanBatch, ASeriesNumbersTheFilesOfOneDate)
{
    const BatchPlan plan = Planned(Options("data/grid.txt", "out/pic.bmp", "3,03/01/2004", ""));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Series);
    EXPECT_TRUE(plan.NamesNeedRange());
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"data/grid20040301001.txt",
                                                     "data/grid20040301002.txt",
                                                     "data/grid20040301003.txt"}));
    EXPECT_EQ(plan.PictureName(plan.File(1), "000+00100+01"),
              "out/pic20040301002000+00100+01.BMP");
}

TEST(PlanBatch, AnEmptySeriesReadsNothing)
{
    EXPECT_EQ(Planned(Options("grid", "out", "0,03/01/2004", "")).FileCount(), 0);
    EXPECT_EQ(Planned(Options("grid", "out", "-4,03/01/2004", "")).FileCount(), 0);
}

TEST(PlanBatch, APosterReadsEachDaysFilesAndCountsDaysOverMonthEnds)
{
    const BatchPlan plan = Planned(Options("grid", "maps/sheet", "2,02/28/2004", "3,C"));
    EXPECT_EQ(plan.RunKind(), BatchPlan::Kind::Poster);
    EXPECT_EQ(plan.Rows(), 3);
    EXPECT_EQ(plan.Columns(), 2);
    EXPECT_TRUE(plan.CutsLabels());
    // 2004 is a leap year: 28 February, 29 February, 1 March.
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"grid20040228001.TXT", "grid20040228002.TXT",
                                                     "grid20040229001.TXT", "grid20040229002.TXT",
                                                     "grid20040301001.TXT", "grid20040301002.TXT"}));
    const BatchFile last = plan.File(5);
    EXPECT_EQ(last.Day, 3);
    EXPECT_EQ(last.Number, 2);
    EXPECT_EQ(last.DatePart, "20040301");
    EXPECT_EQ(plan.PosterName("R"), "maps/POSTERsheet20040228-20040301002R.BMP");
}

TEST(PlanBatch, APosterOverTheYearsEnd)
{
    const BatchPlan plan = Planned(Options("g.txt", "p", "1,12/31/1999", "2"));
    EXPECT_FALSE(plan.CutsLabels());
    EXPECT_EQ(DataNames(plan), (std::vector<QString>{"g19991231001.txt", "g20000101001.txt"}));
    EXPECT_EQ(plan.PosterName(""), "POSTERp19991231-20000101001.BMP");
}

TEST(PlanBatch, RefusedValuesGiveTheirNote)
{
    const struct {
        const char* mult;
        const char* poster;
        const QString& note;
    } cases[] = {
        {"3", "", MultNote},
        {"X,03/01/2004", "2", MultNote},
        {"3,03/01/2004", "TWO", PosterNote},
        {"3,3/1/2004", "2", PosterDateNote},
        {"3,03/01/2004", "0", PosterEmptyNote},
        {"0,03/01/2004", "2", PosterEmptyNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MULT=" << c.mult << " POSTER=" << c.poster);
        const auto planned = PlanBatch(Options("grid", "out", c.mult, c.poster));
        ASSERT_TRUE(std::holds_alternative<QString>(planned));
        EXPECT_EQ(std::get<QString>(planned), c.note);
    }
}

} // namespace
} // namespace tv
