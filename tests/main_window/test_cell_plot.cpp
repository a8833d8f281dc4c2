// The cell plot: its data points (never its pixels) over the items of a
// file and over the files of a series, with dates, holes and the shown
// frame; Copy and Save.

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QImageReader>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QTest>

#include "form_fixture.h"
#include "main_window/cell_plot.h"
#include "main_window/cell_values.h"

namespace tv::testing {
namespace {

// Drives the main window through settings files, menu commands and mouse events, then reads the
// plot back as values and chart points. Day gives midnight UTC of a day in March 2004; its
// milliseconds since the epoch are the x values expected of dated points. StartWith has to load a
// map and show the window before ShiftClick can turn a cell into a view position. PointsOf and
// LineCount pick chart series by object name, so the checks depend on the names CellLine,
// CellPoints and CellShown. The last test needs no window and calls DateInName directly.
QDateTime Day(int d)
{
    return QDateTime(QDate(2004, 3, d), QTime(0, 0), Qt::UTC);
}

class CellPlotTest : public FormFixture {
protected:
    // The extra settings are appended straight after the Map line, so they must be keys of the
    // [main] section, each ended by a newline.
    TForm1& StartWith(const QByteArray& data, const QByteArray& settings = {})
    {
        WriteFile("days.txt", data);
        WriteSettings("[main]\nMap=" + Path("days.txt").toUtf8() + "\n" + settings);
        TForm1& f = Start();
        EXPECT_TRUE(f.State().MapLoaded);
        f.show();
        QCoreApplication::processEvents();
        return f;
    }

    // Shift and a click on cell (column, row) of the picture.
    void ShiftClick(TForm1& f, int column, int row)
    {
        // Aims at the middle of the cell, counting the margin as column 0 and row 0: with 4 pixels
        // a cell, cell (1, 2) is picture point (6, 10). PointOf then turns the picture point into
        // one of the view.
        PictureView& view = ViewPart(f);
        const int s = f.State().PixelScale;
        const QPoint at = view.PointOf(QPoint(column * s + s / 2, row * s + s / 2)).toPoint();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
    }

    // Null until a plot exists, so each test asserts the pointer before using it.
    CellPlot* Plot(const TForm1& f) { return f.findChild<CellPlot*>(QStringLiteral("CellPlot")); }

    // The points of the chart's series of one kind, in order.
    template <typename Series>
    static QList<QPointF> PointsOf(CellPlot& plot, const char* name)
    {
        // A line broken by holes is several series of one name; their points are joined here, so a
        // gap does not show in the result and LineCount has to tell it.
        QList<QPointF> points;
        for (QAbstractSeries* series : plot.Chart()->series())
            if (auto* s = qobject_cast<Series*>(series); s && s->objectName() == name)
                points += s->points();
        return points;
    }
    static int LineCount(CellPlot& plot)
    {
        int n = 0;
        // The comparison adds 1 for each unbroken run of the line and 0 for other series.
        for (QAbstractSeries* series : plot.Chart()->series())
            n += series->objectName() == "CellLine";
        return n;
    }
};

TEST_F(CellPlotTest, ShiftClickPlotsTheCellOverTheItemsOnATimeAxisAndMarksTheShownItem)
{
    TForm1& f = StartWith(kDays);
    ShiftClick(f, 1, 2);
    CellPlot* plot = Plot(f);
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    const CellValues& values = plot->Values();
    EXPECT_EQ(values.Column, 1);
    EXPECT_EQ(values.Row, 2);
    ASSERT_TRUE(values.Dated());
    // A time axis counts in milliseconds: 1 March 2004 is 1078099200000, and each further day adds
    // 86400000.
    const QList<QPointF> expected = {{double(Day(1).toMSecsSinceEpoch()), 7},
                                     {double(Day(2).toMSecsSinceEpoch()), 8},
                                     {double(Day(3).toMSecsSinceEpoch()), 9}};
    EXPECT_EQ(PointsOf<QLineSeries>(*plot, "CellLine"), expected);
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellPoints"), expected);
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellShown"), QList<QPointF>{expected[0]});
    // value(0) gives null when there is no horizontal axis, so a missing axis fails the check just
    // as one of another kind does.
    EXPECT_NE(qobject_cast<QDateTimeAxis*>(plot->Chart()->axes(Qt::Horizontal).value(0)), nullptr);
    // Stepping moves the mark; another Shift+click replaces the cell.
    Part(f, "NextItem1")->trigger();
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellShown"), QList<QPointF>{expected[1]});
    ShiftClick(f, 2, 2);
    // The same pointer means that the open plot took the new cell and no second one was made.
    EXPECT_EQ(Plot(f), plot);
    EXPECT_EQ(plot->Values().Column, 2);
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellPoints"),
              (QList<QPointF>{{double(Day(1).toMSecsSinceEpoch()), -1},
                              {double(Day(2).toMSecsSinceEpoch()), 0.5},
                              {double(Day(3).toMSecsSinceEpoch()), 12}}));
    // Copy: a name and a value a line.
    plot->CopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "tas time=2004-03-01\t-1\ntas time=2004-03-02\t0.5\ntas time=2004-03-03\t12\n");
}

TEST_F(CellPlotTest, HolesAreGapsAndTheFixedRangeMultiplies)
{
    // Value 5 marks no data: the middle day of cell (2, 1) is a hole.
    TForm1& f = StartWith(kDays, "NoDataUse=True\nNoDataValue=5\nScaleUse=True\nScaleFac=2\n");
    // The no-data value is compared with the stored number, before the multiplier: 4, 5 and 6
    // become 8, a hole and 12, not 8, 10 and 12.
    ShiftClick(f, 2, 1);
    CellPlot* plot = Plot(f);
    ASSERT_NE(plot, nullptr);
    // One run on each side of the hole, although each holds a single point.
    EXPECT_EQ(LineCount(*plot), 2);
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellPoints"),
              (QList<QPointF>{{double(Day(1).toMSecsSinceEpoch()), 8},
                              {double(Day(3).toMSecsSinceEpoch()), 12}}));
    // The hole keeps its place among the values and is missing only from the chart; the copied
    // text likewise keeps its name and tab with nothing after them.
    EXPECT_FALSE(plot->Values().Points[1].Value.has_value());
    plot->CopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "tas time=2004-03-01\t8\ntas time=2004-03-02\t\ntas time=2004-03-03\t12\n");
    // The margin and the bar plot nothing.
    ShiftClick(f, 0, 0);
    // Still column 2 from the first click: a click outside the data leaves the plotted cell as it
    // was.
    EXPECT_EQ(plot->Values().Column, 2);
}

TEST_F(CellPlotTest, NamesWithoutDatesLabelTheItems)
{
    TForm1& f = StartWith(ExampleMapData());
    // The menu command plots the cell last under the mouse.
    PictureView& view = ViewPart(f);
    // Picture point (13, 5) lies in cell (3, 1) at 4 pixels a cell, as 13 / 4 is 3 and 5 / 4 is 1.
    QTest::mouseMove(view.viewport(), view.PointOf(QPoint(3 * 4 + 1, 1 * 4 + 1)).toPoint());
    Part(f, "PlotCellValues1")->trigger();
    CellPlot* plot = Plot(f);
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->Values().Dated());
    // Depth shows value 2, Temperature value 1, of cell (3, 1): 15 and 4.5.
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellPoints"), (QList<QPointF>{{0, 15}, {1, 4.5}}));
    // Without dates the points stand at their item numbers, 0 and 1, and the axis puts the names
    // there.
    auto* axis = qobject_cast<QCategoryAxis*>(plot->Chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->categoriesLabels(), QStringList({"Depth", "Temperature"}));
}

TEST_F(CellPlotTest, OverASeriesTheFilesDatesMakeTheTimeAxisAndABadFileIsAHole)
{
    // The files differ only in this one number, which is the Depth value of cell (1, 1).
    const auto file = [](float a) {
        return "2 2 2 1\n1 Depth\n2 Temperature\n0 0\n10 10\n1 1 " + QByteArray::number(a)
             + " 1\n2 1 2 2\n";
    };
    WriteFile("run_20040301.txt", file(3));
    WriteFile("run_20040302.txt", "2 2 2 1\n"); // ends early
    WriteFile("run_20040303.txt", file(5));
    TForm1& f = Start();
    // The files are handed over out of order; the checks below expect 1 March first, so opening
    // the series has to sort them.
    SetFilesDialogHook([this](const FileDialogRequest&) -> std::optional<QStringList> {
        return QStringList{Path("run_20040303.txt"), Path("run_20040301.txt"),
                           Path("run_20040302.txt")};
    });
    Part(f, "OpenSeries1")->trigger();
    // The file that ends early still counts as a member of the series.
    ASSERT_EQ(f.State().SeriesFiles.size(), 3);
    f.show();
    QCoreApplication::processEvents();
    ShiftClick(f, 1, 1);
    CellPlot* plot = Plot(f);
    ASSERT_NE(plot, nullptr);
    const CellValues& values = plot->Values();
    ASSERT_TRUE(values.Dated());
    EXPECT_EQ(values.Points[0].Name, "run_20040301.txt");
    EXPECT_FALSE(values.Points[1].Value.has_value());
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellPoints"),
              (QList<QPointF>{{double(Day(1).toMSecsSinceEpoch()), 3},
                              {double(Day(3).toMSecsSinceEpoch()), 5}}));
    EXPECT_EQ(PointsOf<QScatterSeries>(*plot, "CellShown"),
              (QList<QPointF>{{double(Day(1).toMSecsSinceEpoch()), 3}}));
    EXPECT_EQ(LineCount(*plot), 2);
}

TEST_F(CellPlotTest, SavesAsPngAndSvg)
{
    TForm1& f = StartWith(kDays);
    ShiftClick(f, 1, 1);
    CellPlot* plot = Plot(f);
    ASSERT_NE(plot, nullptr);
    QString error;
    ASSERT_TRUE(plot->SaveTo(Path("plot.png"), &error)) << error.toStdString();
    QImageReader png(Path("plot.png"));
    EXPECT_EQ(png.format(), "png");
    // Recognising the format needs only the start of the file; decoding shows that the rest is
    // readable too.
    EXPECT_FALSE(png.read().isNull());
    ASSERT_TRUE(plot->SaveTo(Path("plot.svg"), &error)) << error.toStdString();
    const QByteArray svg = ReadFile("plot.svg");
    EXPECT_TRUE(svg.startsWith("<?xml")) << svg.left(40).toStdString();
    EXPECT_TRUE(svg.contains("<svg"));
    // Found only if the caption is written as text and not drawn as outlines.
    EXPECT_TRUE(svg.contains("Column 1, row 1"));
    // A folder that is not there: said, nothing written.
    EXPECT_FALSE(plot->SaveTo(Path("no/such/plot.png"), &error));
    EXPECT_TRUE(error.contains("plot.png"));
}

TEST(CellValues, DatesInNames)
{
    struct Case {
        const char* name;
        std::optional<QDateTime> when;
    };
    // A date may stand anywhere in the name, with or without a time, and midnight is taken when
    // there is none. Eight digits count only when no further digit adjoins them, and month 13
    // yields nothing rather than a date rolled over into the next year.
    const Case cases[] = {
        {"tas time=2004-03-12", QDateTime(QDate(2004, 3, 12), QTime(0, 0), Qt::UTC)},
        {"t 2004-03-12 06:30", QDateTime(QDate(2004, 3, 12), QTime(6, 30), Qt::UTC)},
        {"t 2004-03-12T18:00", QDateTime(QDate(2004, 3, 12), QTime(18, 0), Qt::UTC)},
        {"run_20040312.nc", QDateTime(QDate(2004, 3, 12), QTime(0, 0), Qt::UTC)},
        {"run_200403120.nc", std::nullopt}, // nine digits are no date
        {"2004-13-01", std::nullopt},
        {"Depth", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two empty optionals compare equal, so one check serves both the dated and the undated
        // names.
        EXPECT_EQ(DateInName(QString::fromLatin1(c.name)), c.when);
    }
}

} // namespace
} // namespace tv::testing
