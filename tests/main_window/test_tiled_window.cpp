// A raster too large for the window's memory budget, opened without its
// whole picture: its grid read a window at a time, shown fitted, and once
// zoomed in the very pixels of the whole picture's view; the status line
// reads the value under the mouse from the file; a colour change redraws
// from the values kept. A budget of 1 MiB makes a small raster too large.

#include <chrono>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

#include "form_fixture.h"
#include "main_window/window_state.h"
#include "model_grid_source.h"
#include "support/raster_fixtures.h"
#include "test_printers.h"

namespace tv::testing {
namespace {

RasterGrid Hills(int columns, int rows)
{
    RasterGrid grid{columns, rows, {{}, {}}, {"Depth", "Temperature"}};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const bool hole = (x - 50) * (x - 50) + (y - 40) * (y - 40) < 90;
            grid.bands[0].push_back(
                hole ? NAN : float(500 + 400 * std::sin(y / 9.0) * std::cos(x / 13.0)));
            grid.bands[1].push_back(float((x * 3 + y) % 17));
        }
    return grid;
}

class TiledWindow : public FormFixture {
protected:
    void TearDown() override
    {
        whole.reset();
        SetGridOpener({});
        qunsetenv("TESSAVIEW_MEMORY");
        FormFixture::TearDown();
    }
    QString WriteTiff(const RasterGrid& grid) const
    {
        const QString path = Path(QStringLiteral("survey.tif"));
        EXPECT_TRUE(WriteRaster(path.toStdString(), "GTiff", grid));
        return path;
    }
    // The file opened whole, as without a budget, and then a window at a time.
    TForm1& StartBoth(const QString& tiff)
    {
        whole = std::make_unique<TForm1>(
            StartupEnvironment{QStringLiteral("/usr/local/bin/tessaview"), {tiff}});
        EXPECT_TRUE(whole->FormCreate());
        EXPECT_EQ(ViewPart(*whole).Tiles(), nullptr);
        qputenv("TESSAVIEW_MEMORY", "1");
        OpenGridsFromWholeReads();
        TForm1& f = Start({tiff});
        EXPECT_NE(ViewPart(f).Tiles(), nullptr);
        return f;
    }
    // Waits for the exact ranges, found beside the view.
    static void AwaitExactRange(TForm1& f)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadingText(f).contains(QStringLiteral("range"), Qt::CaseInsensitive)
               && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The mouse moved over `pixel` of the picture.
    static void MoveOver(PictureView& view, QPoint pixel)
    {
        const QPointF at = view.PointOf(pixel);
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    static QString ReadingText(const TForm1& f)
    {
        return f.findChild<QLabel*>(QStringLiteral("ReadingText"))->text();
    }
    // The viewport as shown at `zoom` with the grid's `scroll` at its corner.
    static QImage Shown(TForm1& f, double zoom, QPoint scroll)
    {
        PictureView& view = ViewPart(f);
        view.ZoomTo(zoom);
        view.ScrollTo(scroll);
        view.viewport()->grab();
        if (view.Tiles())
            view.Tiles()->FinishReading();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<TForm1> whole;
};

TEST_F(TiledWindow, OpensFittedWithTheDesignedCaptionAndSaysWhatItShows)
{
    TForm1& f = StartBoth(WriteTiff(Hills(1000, 700)));
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), whole->windowTitle());
    EXPECT_EQ(f.windowTitle(), "survey.tif, Depth (Heat, 4 pixels/cell, inverted)");
    ASSERT_EQ(MapItems(f).size(), 2);
    EXPECT_EQ(MapItems(f)[1]->text(), "Temperature [90%]");
    // Nothing holds the whole picture or every cell to copy or look through.
    EXPECT_FALSE(Part(f, "CopyPicture1")->isEnabled());
    EXPECT_FALSE(Part(f, "RangeOfAllItems1")->isEnabled());
    EXPECT_TRUE(Part(*whole, "CopyPicture1")->isEnabled());
    // Fitted into 500 pixels, 4008 pixels take 2 cells or more a device pixel.
    f.resize(500, 400);
    f.show();
    QCoreApplication::processEvents();
    PictureView& view = ViewPart(f);
    view.ZoomToFit();
    view.viewport()->grab();
    EXPECT_TRUE(view.Fitting());
    EXPECT_TRUE(ReadingText(f).startsWith(QStringLiteral("Reduced reading 1:")))
        << ReadingText(f).toStdString();
    AwaitExactRange(f);
    EXPECT_FALSE(ReadingText(f).contains(QStringLiteral("range"), Qt::CaseInsensitive))
        << ReadingText(f).toStdString();
    // The picture's own size stands behind the view: 100% is a pixel a pixel.
    view.ZoomTo(1.0);
    view.viewport()->grab();
    view.Tiles()->FinishReading();
    view.viewport()->grab();
    EXPECT_EQ(ReadingText(f), "Every cell read");
    EXPECT_EQ(view.Picture().width(), whole->Picture().width());
}

TEST_F(TiledWindow, ZoomedInShowsTheWholePicturesPixelsAndRedrawsThemAfterEachChange)
{
    TForm1& f = StartBoth(WriteTiff(Hills(300, 200)));
    for (TForm1* form : {&f, whole.get()}) {
        form->resize(520, 380);
        form->show();
    }
    QCoreApplication::processEvents();
    AwaitExactRange(f);
    struct Change {
        const char* name;
        const char* item; // the menu item both windows take, or nullptr
    };
    const Change changes[] = {{"as opened", nullptr},
                              {"another colour scale", "CSN3"},
                              {"inverted back", "CSN20"},
                              {"2 pixels a cell", "PCN2"},
                              {"the other item", "MPN2"}};
    AnswerWith("90");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        if (change.item) {
            Part(f, change.item)->trigger();
            Part(*whole, change.item)->trigger();
        }
        for (const double zoom : {1.0, 2.0, 3.0}) {
            SCOPED_TRACE(zoom);
            const QImage expected = Shown(*whole, zoom, QPoint(230, 170));
            const QImage shown = Shown(f, zoom, QPoint(230, 170));
            EXPECT_PRED_FORMAT2(SamePicture, shown, expected);
        }
    }
}

TEST_F(TiledWindow, TheStatusLineReadsTheValueUnderTheMouseFromTheFile)
{
    const RasterGrid grid = Hills(300, 200);
    TForm1& f = StartBoth(WriteTiff(grid));
    for (TForm1* form : {&f, whole.get()}) {
        form->resize(520, 380);
        form->show();
        QCoreApplication::processEvents();
        ViewPart(*form).ZoomTo(1.0);
        ViewPart(*form).ScrollTo(QPoint(150, 100));
    }
    PictureView& view = ViewPart(f);
    PictureView& other = ViewPart(*whole);
    // GDAL's own reading of the file, pixel by pixel.
    FixtureDataset file(
        GDALDataset::FromHandle(GDALOpen(Path("survey.tif").toUtf8().constData(), GA_ReadOnly)),
        &CloseGdal);
    ASSERT_TRUE(file);
    for (const QPoint pixel :
         {QPoint(200, 160), QPoint(600, 300), QPoint(170, 120), QPoint(420, 250)}) {
        SCOPED_TRACE(::testing::Message() << pixel.x() << "," << pixel.y());
        MoveOver(view, pixel);
        // 4 pixels a cell, a margin of one cell.
        const int column = pixel.x() / 4, row = pixel.y() / 4;
        float value = 0;
        ASSERT_EQ(file->GetRasterBand(1)->RasterIO(GF_Read, column - 1, row - 1, 1, 1, &value, 1, 1,
                                                   GDT_Float32, 0, 0, nullptr),
                  CE_None);
        const QString message = f.statusBar()->currentMessage();
        const QString head = QStringLiteral("Column %1, row %2, Depth: ").arg(column).arg(row);
        ASSERT_TRUE(message.startsWith(head)) << message.toStdString();
        const QString shown = message.mid(head.size()).section(QLatin1Char(' '), 0, 0);
        if (value == float(kFixtureNoData))
            EXPECT_EQ(shown, "no");
        else
            EXPECT_EQ(shown.toFloat(), value) << shown.toStdString();
        // The same text as the whole picture's window gives at that pixel.
        MoveOver(other, pixel);
        EXPECT_EQ(f.statusBar()->currentMessage(), whole->statusBar()->currentMessage());
    }
}

TEST_F(TiledWindow, SaveWritesTheWholePictureByteForByte)
{
    // Taller than a band of rows, so the picture is written in several.
    TForm1& f = StartBoth(WriteTiff(Hills(300, 700)));
    struct Case {
        const char* name;
        const char* item;
        const char* file;
    };
    const Case cases[] = {{"as opened, BMP", nullptr, "a.bmp"},
                          {"as opened, PNG", nullptr, "a.png"},
                          {"1 pixel a cell", "PCN1", "b.png"},
                          {"1/4 pixel a cell", "PCR4", "c.bmp"},
                          {"the other item", "MPN2", "d.png"}};
    AnswerWith("90");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.item) {
            Part(f, c.item)->trigger();
            Part(*whole, c.item)->trigger();
        }
        const QString mine = Path(QStringLiteral("tiled-") + c.file);
        const QString theirs = Path(QStringLiteral("whole-") + c.file);
        SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return mine; });
        Part(f, "Save1")->trigger();
        SetFileDialogHook(
            [&](const FileDialogRequest&) -> std::optional<QString> { return theirs; });
        Part(*whole, "Save1")->trigger();
        const QByteArray expected = ReadFile(QStringLiteral("whole-") + c.file);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(ReadFile(QStringLiteral("tiled-") + c.file) == expected);
    }
}

// Through the raster reader's session, on a tiled GeoTIFF with overviews:
// the fitted view shows each device pixel in the colour of the value GDAL
// reads for it at the view's level, the tile's window read at its size.
TEST_F(TiledWindow, TheReducedViewShowsGdalsOwnReadingOfTheFile)
{
    const RasterGrid grid = Hills(1000, 700);
    const std::string tiff = Path(QStringLiteral("survey.tif")).toStdString();
    const char* const options[] = {"TILED=YES", "BLOCKXSIZE=128", "BLOCKYSIZE=128", nullptr};
    ASSERT_TRUE(WriteRaster(tiff, "GTiff", grid, GDT_Float32, options));
    {
        FixtureDataset file(GDALDataset::FromHandle(GDALOpen(tiff.c_str(), GA_Update)), &CloseGdal);
        ASSERT_TRUE(file);
        int levels[] = {2, 4, 8};
        ASSERT_EQ(file->BuildOverviews("AVERAGE", 3, levels, 0, nullptr, nullptr, nullptr),
                  CE_None);
    }
    qputenv("TESSAVIEW_MEMORY", "1");
    TForm1& f = Start({QString::fromStdString(tiff)});
    PictureView& view = ViewPart(f);
    ASSERT_NE(view.Tiles(), nullptr);
    f.resize(500, 400);
    f.show();
    QCoreApplication::processEvents();
    AwaitExactRange(f);
    view.ZoomToFit();
    QImage shown = Shown(f, view.Zoom(), QPoint(0, 0));
    const int level = view.Tiles()->ShownLevel();
    ASSERT_GE(level, 2);
    EXPECT_TRUE(ReadingText(f).startsWith(QStringLiteral("Reduced reading 1:%1").arg(level)));

    FixtureDataset file(GDALDataset::FromHandle(GDALOpen(tiff.c_str(), GA_ReadOnly)), &CloseGdal);
    ASSERT_TRUE(file);
    GDALRasterBand* band = file->GetRasterBand(1);
    const ViewSettings settings = ViewOf(f.State());
    const CellColours colours(settings, f.Model().VarMinimum[1], f.Model().VarMaximum[1]);
    const double zoom = view.Zoom();
    const int s = f.State().PixelScale;
    const int span = GridTiles::kTile * level;
    int checked = 0;
    for (int j = 0; j < shown.height(); j += 7)
        for (int i = 0; i < shown.width(); i += 5) {
            const int x = static_cast<int>(std::floor((i + 0.5) / zoom / s - 1));
            const int y = static_cast<int>(std::floor((j + 0.5) / zoom / s - 1));
            if (x < 0 || y < 0 || x >= grid.columns || y >= grid.rows)
                continue;
            // The tile's window, read at the level's size.
            const int col0 = x / span * span, row0 = y / span * span;
            const int cols = std::min(grid.columns, col0 + span) - col0;
            const int rows = std::min(grid.rows, row0 + span) - row0;
            const int outCols = (cols + level - 1) / level, outRows = (rows + level - 1) / level;
            std::vector<float> values(std::size_t(outCols) * outRows);
            ASSERT_EQ(band->RasterIO(GF_Read, col0, row0, cols, rows, values.data(), outCols,
                                     outRows, GDT_Float32, 0, 0, nullptr),
                      CE_None);
            float value = values[std::size_t((y - row0) / level) * outCols + (x - col0) / level];
            if (value == float(kFixtureNoData))
                value = NAN;
            QRgb expected = 0;
            colours.Paint(&value, 1, &expected);
            ASSERT_EQ(shown.pixel(i, j), expected) << i << "," << j;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

} // namespace
} // namespace tv::testing
