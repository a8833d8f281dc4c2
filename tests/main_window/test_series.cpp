// A series of files: opened in one dialog or from several arguments, in
// name order, stepped and played file by file keeping the item by name,
// a bad file said and passed, and the list stored for the next start.

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include "form_fixture.h"
#include "main_window/play_clock.h"
#include "map/data_file.h"
#include "platform/file_names.h"
#include "platform/text_rules.h"

namespace tv::testing {
namespace {

// Two cells; the items' names and values per file.
QByteArray Day(const QByteArray& first, const QByteArray& second, float a, float b)
{
    return "2 2 2 1\n1 " + first + "\n2 " + second + "\n0 0\n10 10\n1 1 " + QByteArray::number(a)
         + " " + QByteArray::number(b) + "\n2 1 " + QByteArray::number(a + 1) + " "
         + QByteArray::number(b + 1) + "\n";
}

class ManualClock : public PlayClock {
public:
    void Start(int, std::function<void()> tick) override { tick_ = std::move(tick); }
    void Stop() override { tick_ = nullptr; }
    bool Running() const override { return bool(tick_); }
    void Tick() { tick_(); }

private:
    std::function<void()> tick_;
};

class Series : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // Out of order on purpose: the series goes by name, day 10 after day 9.
        WriteFile("day10.txt", Day("Salinity", "Depth", 7, 8));
        WriteFile("day2.txt", Day("Temperature", "Depth", 3, 4));
        WriteFile("day9.txt", "2 2 2 1\n1 Temperature\n"); // ends early
        WriteFile("day1.txt", Day("Depth", "Temperature", 1, 2));
        files = {Path("day10.txt"), Path("day2.txt"), Path("day9.txt"), Path("day1.txt")};
        sorted = {Path("day1.txt"), Path("day2.txt"), Path("day9.txt"), Path("day10.txt")};
        SetModalHook([this](QDialog&) {
            ++questions;
            return 0;
        });
    }

    TForm1& OpenByDialog()
    {
        TForm1& f = Start();
        SetFilesDialogHook([this](const FileDialogRequest& request) -> std::optional<QStringList> {
            EXPECT_EQ(request.Title, "Open Series");
            return files;
        });
        Part(f, "OpenSeries1")->trigger();
        return f;
    }

    // The picture of the shown item of `file` read on its own.
    void ExpectShows(const TForm1& f, const QString& file, const char* item)
    {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(f.State().MapFileName, file);
        ASSERT_TRUE(f.State().MapLoaded);
        EXPECT_EQ(f.Model().MapNames[std::size_t(f.State().CurrentMap)], item);
        DataFileRead data = ReadDataFile(FileNameString(file));
        ASSERT_EQ(data.read.status, MapReadStatus::Ok);
        QImage expected;
        ASSERT_TRUE(DrawMapPicture(data.read.model, ViewOf(f.State()), expected));
        EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), expected);
        EXPECT_TRUE(f.windowTitle().contains(FileNamePart(file))) << f.windowTitle().toStdString();
    }

    QString BarText(const TForm1& f) { return Part<QLabel>(f, "FrameText")->text(); }
    QWidget* Notice(const TForm1& f) { return f.findChild<QWidget*>(QStringLiteral("FileNotice")); }

    QStringList files, sorted;
    int questions = 0;
};

TEST_F(Series, StepsFileByFileInNameOrderKeepingTheItemByNameAndPassingABadFile)
{
    TForm1& f = OpenByDialog();
    EXPECT_EQ(f.State().SeriesFiles, sorted);
    ExpectShows(f, sorted[0], "Depth");
    EXPECT_EQ(BarText(f), "1 / 4  day1.txt");
    EXPECT_TRUE(Part<QToolBar>(f, "FrameStrip")->isVisibleTo(&f));
    // Temperature is item 2 here and item 1 in the next file.
    Part(f, "MPN2")->trigger();
    ASSERT_EQ(questions, 1);
    Part(f, "NextItem1")->trigger();
    ExpectShows(f, sorted[1], "Temperature");
    EXPECT_EQ(f.State().CurrentMap, 1);
    EXPECT_EQ(BarText(f), "2 / 4  day2.txt");

    // The bad one: said over the picture, which stays; the bar stands on it.
    const QImage before = f.Picture();
    Part(f, "NextItem1")->trigger();
    EXPECT_EQ(BarText(f), "3 / 4  day9.txt");
    ASSERT_TRUE(Notice(f)->isVisibleTo(&f));
    EXPECT_TRUE(f.findChild<QLabel*>("FileNoticeText")->text().contains("day9.txt"));
    EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), before);
    EXPECT_EQ(f.State().MapFileName, sorted[1]);

    // Past it: day 10 has no Temperature, so the item goes by number.
    Part(f, "NextItem1")->trigger();
    ExpectShows(f, sorted[3], "Salinity");
    EXPECT_FALSE(Notice(f)->isVisibleTo(&f));
    // Around to the first again (no Salinity: item 1), and back, where
    // Depth is item 2.
    Part(f, "NextItem1")->trigger();
    ExpectShows(f, sorted[0], "Depth");
    Part(f, "PreviousItem1")->trigger();
    ExpectShows(f, sorted[3], "Depth");
    EXPECT_EQ(questions, 1);
}

TEST_F(Series, PlaysThroughTheFilesOnTheClock)
{
    TForm1& f = OpenByDialog();
    auto owned = std::make_unique<ManualClock>();
    ManualClock* clock = owned.get();
    f.UsePlayClock(std::move(owned));
    Part(f, "Play1")->trigger();
    ASSERT_TRUE(f.State().Playing);
    clock->Tick();
    ExpectShows(f, sorted[1], "Depth");
    clock->Tick(); // the bad one, passed
    clock->Tick();
    ExpectShows(f, sorted[3], "Depth");
    EXPECT_TRUE(f.State().Playing);
    clock->Tick();
    ExpectShows(f, sorted[0], "Depth");
    Part(f, "Play1")->trigger();
    EXPECT_FALSE(f.State().Playing);
}

TEST_F(Series, TheListIsStoredAndOpensAgainAtTheNextStart)
{
    TForm1& f = OpenByDialog();
    Part(f, "NextItem1")->trigger();
    const QByteArray settings = Settings();
    EXPECT_TRUE(settings.contains("SeriesFiles=4"));
    EXPECT_TRUE(settings.contains("SeriesFile4=" + sorted[3].toUtf8()));
    form.reset();
    TForm1& again = Start();
    EXPECT_EQ(again.State().SeriesFiles, sorted);
    EXPECT_EQ(again.State().SeriesIndex, 1);
    ExpectShows(again, sorted[1], "Depth");
    EXPECT_EQ(BarText(again), "2 / 4  day2.txt");
    // A file loaded on its own ends the series, for this start and the next.
    SetFileDialogHook(
        [this](const FileDialogRequest&) { return std::optional<QString>(sorted[0]); });
    Part(again, "Load1")->trigger();
    EXPECT_TRUE(again.State().SeriesFiles.isEmpty());
    EXPECT_TRUE(Settings().contains("SeriesFiles=0"));
    // The bar goes through the file's own two items again.
    EXPECT_EQ(BarText(again), "1 / 2  Depth");
}

TEST_F(Series, RangeOfAllItemsTakesEveryFileOfTheSeries)
{
    TForm1& f = OpenByDialog();
    Part(f, "RangeOfAllItems1")->trigger();
    // Day 1 holds 1..3, day 2 3..5, day 10 7..9; day 9 does not read.
    EXPECT_EQ(f.State().RangeBottom, 1.0f);
    EXPECT_EQ(f.State().RangeTop, 9.0f);
    EXPECT_TRUE(f.State().UseScaleSettings);
    EXPECT_EQ(questions, 0);
}

TEST_F(Series, SeveralFileArgumentsOpenASeries)
{
    QStringList relative;
    for (const QString& file : files)
        relative << FileNamePart(file);
    TForm1& f = Start(relative);
    ASSERT_TRUE(started);
    EXPECT_FALSE(f.State().BatchMode);
    EXPECT_EQ(f.State().SeriesFiles, sorted);
    ExpectShows(f, sorted[0], "Depth");
    EXPECT_TRUE(NamesASeries({"a.nc", "b.nc"}));
    EXPECT_FALSE(NamesASeries({"a.nc"}));
    EXPECT_FALSE(NamesASeries({"a.nc", "LOAD=b.txt"}));
    EXPECT_FALSE(NamesASeries({"a.nc", "--help"}));
}

} // namespace
} // namespace tv::testing
