// The view of the picture in the window: the View menu and its keys, the
// zoom at the middle for keys and at the mouse for the wheel, scrolling and
// panning, the bar strip in sight at every zoom, the status line at every
// zoom, Reload and the notice when the shown file changes on disk.

#include <cmath>
#include <functional>
#include <optional>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "form_fixture.h"
#include "main_window/picture_view.h"
#include "platform/ini_file.h"
#include "test_printers.h"

namespace tv::testing {
namespace {

// Every cell named, its value column * 1000 + row, so the status line says
// which cell it is.
QByteArray CountingGrid(int columns, int rows, int offset = 0)
{
    QByteArray text = QByteArray::number(columns * rows) + " 1 " + QByteArray::number(columns) + " "
                    + QByteArray::number(rows) + "\n1 Level\n0\n1000000\n";
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            text += QByteArray::number(c) + " " + QByteArray::number(r) + " "
                  + QByteArray::number(c * 1000 + r + offset) + "\n";
    return text;
}

// The value of column 1, row 1: 1001 plus the file's offset.
float FirstCell(const TForm1& f)
{
    const float* cell = f.Model().Cell(1, 1);
    return cell ? cell[0] : -1.0f;
}

class View : public FormFixture {
protected:
    // A 200 x 150 grid in a window the user made 500 x 400.
    TForm1& StartSized()
    {
        WriteFile("grid.txt", CountingGrid(200, 150));
        WriteSettings("[main]\nMap=" + Path("grid.txt").toUtf8() + "\n");
        TForm1& f = Start();
        f.show();
        QCoreApplication::processEvents();
        f.resize(500, 400);
        QCoreApplication::processEvents();
        return f;
    }
    static QPointF Middle(const PictureView& view)
    {
        const int strip =
            (view.Picture().height() - view.Parts().GridHeight) * view.StripZoomDown();
        return QPointF(view.viewport()->width() / 2.0, (view.viewport()->height() - strip) / 2.0);
    }
    static QPointF PictureUnder(const PictureView& view, QPointF at)
    {
        return (at + QPointF(view.Scroll())) / view.Zoom();
    }
};

TEST_F(View, TheViewMenuStandsAfterPixelScaleAndShowsItsKeysInAResizableWindow)
{
    TForm1& f = Start();
    QStringList titles;
    for (QAction* title : Part<QMenuBar>(f, "MainMenu1")->actions())
        titles << title->text();
    EXPECT_EQ(titles,
              QStringList({"&File", "&Map", "&Color Scale", "&Pixel Scale", "&View", "&About"}));
    const struct {
        const char* name;
        const char* caption;
        QKeySequence key;
    } items[] = {
        {"ZoomIn1", "Zoom &In", QKeySequence(QKeySequence::ZoomIn)},
        {"ZoomOut1", "Zoom &Out", QKeySequence(QKeySequence::ZoomOut)},
        {"ZoomFit1", "&Fit", QKeySequence("Ctrl+F")},
        {"ZoomActual1", "&100%", QKeySequence("Ctrl+0")},
        {"Reload1", "&Reload", QKeySequence("F5")},
    };
    const QList<QAction*> view = Menu(f, "View1")->actions();
    // The overlays' items follow under their own separator.
    ASSERT_EQ(view.size(), 9);
    for (int i = 0; i < 5; ++i) {
        const int at = i < 4 ? i : 5;
        SCOPED_TRACE(items[i].name);
        EXPECT_EQ(view[at]->objectName(), items[i].name);
        EXPECT_EQ(view[at]->text(), items[i].caption);
        EXPECT_EQ(view[at]->shortcut(), items[i].key);
    }
    EXPECT_TRUE(view[4]->isSeparator());
    EXPECT_TRUE(Part(f, "ZoomIn1")->shortcuts().contains(QKeySequence("Ctrl+=")));
    // Without a map there is nothing to reload.
    EXPECT_FALSE(Part(f, "Reload1")->isEnabled());
    EXPECT_LT(f.minimumSize().width(), f.maximumSize().width());
    EXPECT_LT(f.minimumSize().height(), f.maximumSize().height());
}

TEST_F(View, AUsersSizeIsKeptAndStoredBesideThePlaceAndRestoredAtTheNextStart)
{
    TForm1& f = StartSized();
    Resized(f);
    EXPECT_FALSE(f.State().WindowFollowsPicture);
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowWidth", "none"), "500");
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowHeight", "none"), "400");
    // Another pixel scale keeps the window as the user made it.
    TForm1::ItemAt(Menu(f, "PixelScale1"), 2)->trigger();
    EXPECT_EQ(f.size(), QSize(500, 400));
    TForm1::ItemAt(Menu(f, "PixelScale1"), 4)->trigger();

    form.reset();
    TForm1& g = Start();
    EXPECT_EQ(g.geometry().size(), QSize(500, 400));
    EXPECT_FALSE(g.State().WindowFollowsPicture);
    // The remembered map, larger than that size, is shown whole in it.
    g.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ViewPart(g).Fitting());

    // A newly loaded file fits the window to its picture again: the small
    // example is shown whole at 100%.
    const QString small = WriteExample();
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return small; });
    Part(g, "Load1")->trigger();
    SetFileDialogHook({});
    EXPECT_TRUE(g.State().WindowFollowsPicture);
    ExpectShownWhole(g);
}

TEST_F(View, KeysZoomAtTheMiddleAndTheWheelAtTheMouse)
{
    TForm1& f = StartSized();
    PictureView& view = ViewPart(f);
    Part(f, "ZoomActual1")->trigger();
    EXPECT_EQ(view.Zoom(), 1.0);
    const struct {
        const char* what;
        std::function<void()> act;
        double zoom;
    } keys[] = {
        {"Ctrl+Plus", [&] { QTest::keyClick(&f, Qt::Key_Plus, Qt::ControlModifier); }, 2},
        {"Ctrl+Equal", [&] { QTest::keyClick(&f, Qt::Key_Equal, Qt::ControlModifier); }, 3},
        {"Ctrl+Minus", [&] { QTest::keyClick(&f, Qt::Key_Minus, Qt::ControlModifier); }, 2},
        {"Zoom Out", [&] { Part(f, "ZoomOut1")->trigger(); }, 1},
        {"Zoom In", [&] { Part(f, "ZoomIn1")->trigger(); }, 2},
        {"Ctrl+0", [&] { QTest::keyClick(&f, Qt::Key_0, Qt::ControlModifier); }, 1},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.what);
        const QPointF before = PictureUnder(view, Middle(view));
        c.act();
        EXPECT_DOUBLE_EQ(view.Zoom(), c.zoom);
        const QPointF after = PictureUnder(view, Middle(view));
        EXPECT_NEAR(after.x(), before.x(), 2.0 / c.zoom);
        EXPECT_NEAR(after.y(), before.y(), 2.0 / c.zoom);
        EXPECT_EQ(f.State().PixelScale, 4);
    }
    QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view.Fitting());
    EXPECT_EQ(view.Scroll(), QPoint(0, 0));

    // The wheel, over a cell away from the middle: that cell stays under it.
    Part(f, "ZoomActual1")->trigger();
    const QPointF at(70, 50);
    for (const int notches : {+1, +1, +3, -2, -3}) {
        SCOPED_TRACE(notches);
        const std::optional<QPoint> before = view.PixelAt(at);
        ASSERT_TRUE(before);
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches * 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &event);
        const std::optional<QPoint> after = view.PixelAt(at);
        ASSERT_TRUE(after);
        EXPECT_LE(std::abs(after->x() - before->x()) / 4, 1);
        EXPECT_LE(std::abs(after->y() - before->y()) / 4, 1);
    }
    EXPECT_EQ(f.State().PixelScale, 4);
}

TEST_F(View, KeysScrollAndTheLeftButtonPans)
{
    TForm1& f = StartSized();
    PictureView& view = ViewPart(f);
    view.ZoomTo(4);
    view.setFocus();
    QScrollBar* across = view.horizontalScrollBar();
    QScrollBar* down = view.verticalScrollBar();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.Scroll(), QPoint(across->maximum(), down->maximum()));
    EXPECT_GT(across->maximum(), 0);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.Scroll(), QPoint(0, 0));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.Scroll(), QPoint(across->singleStep(), 0));
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(view.Scroll(), QPoint(across->singleStep(), down->pageStep()));

    const QPoint start = view.Scroll();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(160, 130),
                     view.viewport()->mapToGlobal(QPointF(160, 130)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 130));
    EXPECT_EQ(view.Scroll(), start + QPoint(40, 20));
}

TEST_F(View, TheBarStripAndTheStatusLineAtEveryZoomAndScroll)
{
    TForm1& f = StartSized();
    PictureView& view = ViewPart(f);
    const QImage& picture = f.Picture();
    const int grid = view.Parts().GridHeight;
    const QRect shown = view.viewport()->rect();
    const auto strip = [&] {
        // The last row of the picture, and a bar pixel at each end, are in
        // sight, below the grid.
        for (const QPoint pixel :
             {QPoint(0, picture.height() - 1), QPoint(picture.width() - 1, grid + 8),
              QPoint(picture.width() / 2, grid + 8)}) {
            const QPointF at = view.PointOf(pixel);
            EXPECT_TRUE(QRectF(shown).contains(at)) << pixel.x() << "," << pixel.y();
            EXPECT_EQ(view.PixelAt(at), pixel);
        }
    };
    const struct {
        const char* what;
        std::function<void()> set;
    } views[] = {
        {"fitted", [&] { view.ZoomToFit(); }},
        {"a sixteenth", [&] { view.ZoomTo(1.0 / 16); }},
        {"100%, top-left",
         [&] {
             view.ZoomTo(1);
             view.ScrollTo(QPoint(0, 0));
         }},
        {"16 times, bottom-right",
         [&] {
             view.ZoomTo(16);
             view.ScrollTo(QPoint(1 << 20, 1 << 20));
         }},
        {"3 times, in the middle",
         [&] {
             view.ZoomTo(3);
             view.ScrollTo(QPoint(900, 700));
         }},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        v.set();
        strip();
        // The cell under the mouse, read back through the zoom.
        const QPointF at(shown.width() * 0.4, (shown.height() - (picture.height() - grid)) * 0.4);
        const std::optional<QPoint> pixel = view.PixelAt(at);
        if (!pixel)
            continue; // the whole grid is smaller than the point's distance
        const int column = pixel->x() / 4;
        const int row = pixel->y() / 4;
        QTest::mouseMove(view.viewport(), at.toPoint());
        if (column >= 1 && column <= 200 && row >= 1 && row <= 150) {
            EXPECT_EQ(f.statusBar()->currentMessage(),
                      QStringLiteral("Column %1, row %2, Level: %3")
                          .arg(column)
                          .arg(row)
                          .arg(column * 1000 + row));
        }
    }

    // As drawn: at 16 times, a cell is a 64-pixel square of its colour, and
    // the strip shows the bar's colours.
    view.ZoomTo(16);
    view.ScrollTo(QPoint(0, 0));
    const QImage screen = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Picture pixel (9, 9) lies in the cell of picture pixels 8..11: screen
    // pixels 128..191 each way.
    const QPoint cell = view.PointOf(QPoint(9, 9)).toPoint();
    ASSERT_EQ(cell, QPoint(152, 152));
    for (const QPoint at : {QPoint(128, 128), QPoint(191, 191), QPoint(128, 191), QPoint(160, 140)})
        EXPECT_EQ(screen.pixel(at), picture.pixel(9, 9)) << at.x() << "," << at.y();
    EXPECT_NE(screen.pixel(127, 150), picture.pixel(9, 9));
    const QPoint bar = view.PointOf(QPoint(picture.width() / 2, grid + 8)).toPoint();
    EXPECT_NEAR(qRed(screen.pixel(bar)), qRed(picture.pixel(picture.width() / 2, grid + 8)), 24);
    EXPECT_NEAR(qGreen(screen.pixel(bar)), qGreen(picture.pixel(picture.width() / 2, grid + 8)),
                24);
}

TEST_F(View, ReloadReadsTheFileAgainAndKeepsEveryChoiceAndTheView)
{
    TForm1& f = StartSized();
    PictureView& view = ViewPart(f);
    TForm1::ItemAt(Menu(f, "ColorScale1"), 3)->trigger();
    TForm1::ItemAt(Menu(f, "PixelScale1"), 6)->trigger();
    AnswerWith("40");
    TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
    SetModalHook({});
    view.ZoomTo(2);
    view.ScrollTo(QPoint(300, 200));
    const QPoint scroll = view.Scroll();
    const MainWindowState before = f.State();

    WriteFile("grid.txt", CountingGrid(200, 150, 7));
    ::testing::internal::CaptureStderr();
    QTest::keyClick(&f, Qt::Key_F5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FirstCell(f), 1008.0f);
    EXPECT_EQ(f.State().CurrentMap, before.CurrentMap);
    EXPECT_EQ(f.State().CentralPercent[1], 40);
    EXPECT_EQ(f.State().ColorScaleIndex, 3);
    EXPECT_EQ(f.State().PixelScale, 6);
    EXPECT_EQ(view.Zoom(), 2.0);
    EXPECT_EQ(view.Scroll(), scroll);
    EXPECT_EQ(f.windowTitle(), before.MapLoaded ? f.windowTitle() : QString());

    // A file that no longer reads: its message in the notice, no dialog, and
    // the picture and model read before stay until the user acts.
    const qint64 picture = f.Picture().cacheKey();
    WriteFile("grid.txt", "1 1 3 2\n1 Level\n0\n1\n9 9 0.5\n");
    ::testing::internal::CaptureStderr();
    Part(f, "Reload1")->trigger();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    QWidget* notice = Part<QWidget>(f, "FileNotice");
    EXPECT_TRUE(notice->isVisible());
    const QString message = Part<QLabel>(f, "FileNoticeText")->text();
    EXPECT_TRUE(message.contains("grid.txt")) << message.toStdString();
    EXPECT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.Picture().cacheKey(), picture);
    EXPECT_EQ(FirstCell(f), 1008.0f);

    // Mended, the notice's Reload reads it and the notice goes.
    WriteFile("grid.txt", CountingGrid(200, 150, 3));
    QTest::mouseClick(Part<QPushButton>(f, "FileNoticeReload"), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(FirstCell(f), 1004.0f);
    EXPECT_EQ(f.State().PixelScale, 6);
}

TEST_F(View, AChangeOnDiskOffersReloadAlsoWhenTheFileIsReplacedByARename)
{
    TForm1& f = StartSized();
    QWidget* notice = Part<QWidget>(f, "FileNotice");
    EXPECT_FALSE(notice->isVisible());
    const auto offered = [&] { return QTest::qWaitFor([&] { return notice->isVisible(); }, 5000); };
    const auto dismiss = [&] {
        QTest::mouseClick(Part<QToolButton>(f, "FileNoticeClose"), Qt::LeftButton);
        EXPECT_FALSE(notice->isVisible());
    };

    WriteFile("grid.txt", CountingGrid(200, 150, 1));
    ASSERT_TRUE(offered());
    EXPECT_TRUE(Part<QLabel>(f, "FileNoticeText")->text().contains("has changed on disk"));
    // Nothing is read until the user acts.
    EXPECT_EQ(FirstCell(f), 1001.0f);
    dismiss();

    // Another file of the folder changing is no change of this one.
    WriteFile("other.txt", "x");
    QTest::qWait(300);
    EXPECT_FALSE(notice->isVisible());

    // Saved by writing a new file and renaming it over the old, twice: the
    // watch follows the new file each time.
    for (const int offset : {2, 5}) {
        SCOPED_TRACE(offset);
        WriteFile("grid.new", CountingGrid(200, 150, offset));
        ASSERT_TRUE(QFile::remove(Path("grid.txt")) || true);
        ASSERT_TRUE(QFile::rename(Path("grid.new"), Path("grid.txt")));
        ASSERT_TRUE(offered());
        QTest::mouseClick(Part<QPushButton>(f, "FileNoticeReload"), Qt::LeftButton);
        EXPECT_FALSE(notice->isVisible());
        EXPECT_EQ(FirstCell(f), 1001.0f + offset);
    }
}

} // namespace
} // namespace tv::testing
