// Menu state, caption, stored preferences and the picture in the window.

#include <algorithm>
#include <functional>
#include <ostream>

#include <cstdio>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include "form_fixture.h"
#include "main_window/picture_view.h"
#include "main_window/window_caption.h"
#include "main_window/window_state.h"
#include "map/picture_probe.h"
#include "platform/ini_file.h"
#include "platform/picture_font.h"
#include "support/position.h"
#include "test_printers.h"

namespace tv::testing {
namespace {

using MainWindow = FormFixture;

TEST(MenuText, StripAmpersandsKeepsTheFirst14Characters)
{
    // The limit of 14 is applied before the ampersands go: "abcdefghijklm&n" is cut after its
    // ampersand, the 14th character, which leaves 13 letters. The case without an ampersand keeps
    // 14.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Gr&ayscale", "Grayscale"},
        {"&RedShade", "RedShade"},
        {"BlueYello&w2", "BlueYellow2"},
        {"&&", ""},
        {"abcdefghijklmnopq", "abcdefghijklmn"},
        {"abcdefghijklm&n", "abcdefghijklm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(StripAmpersands(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

TEST(WindowCaption, NamesTheFileTheItemAndTheScales)
{
    const auto facts = [](const char* file, const char* name, int scale, int pixels, bool inverted) {
        CaptionFacts f;
        f.MapLoaded = true;
        f.MapFileName = QString::fromUtf8(file);
        f.MapName = name;
        f.ColorScaleIndex = scale;
        f.PixelScale = pixels;
        f.Inverted = inverted;
        return f;
    };
    // Qt reads [*] in a window title as the place of its modified mark and a doubled one as
    // literal text, hence the doubling expected here. The comma and blank before the closing
    // bracket stay when the scale is not inverted.
    const struct {
        const char* what;
        CaptionFacts facts;
        const char* caption;
    } cases[] = {
        {"no map", CaptionFacts{}, "No map"},
        {"inverted", facts("/data/small.txt", "Depth", 9, 4, true), "small.txt, Depth (Heat, 4 pixels/cell, inverted)"},
        {"not inverted", facts("a.txt", "T", 18, 1, false), "a.txt, T (BlueYellow2, 1 pixels/cell, )"},
        {"Qt's marker kept literal", facts("/x/[*].txt", "a[*]", 1, 9, false),
         "[*][*].txt, a[*][*] (RedShade, 9 pixels/cell, )"},
        {"a name that is not UTF-8 reads as Latin-1", facts("/x/m.txt", "D\xFF", 8, 2, false),
         "m.txt, D\xC3\xBF (Spectrum, 2 pixels/cell, )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowCaption(c.facts), QString::fromUtf8(c.caption));
    }
}

TEST_F(MainWindow, CaptionFollowsTheState)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    const struct {
        int scale, pixels;
        bool inverted;
        const char* caption;
    } cases[] = {
        {9, 4, true, "small.txt, Depth (Heat, 4 pixels/cell, inverted)"},
        {9, 4, false, "small.txt, Depth (Heat, 4 pixels/cell, )"},
        {7, 1, false, "small.txt, Depth (Grayscale, 1 pixels/cell, )"},
        {18, 9, true, "small.txt, Depth (BlueYellow2, 9 pixels/cell, inverted)"},
        {19, 2, false, "small.txt, Depth (Viridis, 2 pixels/cell, )"},
        {25, 3, true, "small.txt, Depth (CoolWarm, 3 pixels/cell, inverted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // As the user chooses them.
        TForm1::ItemAt(Menu(f, "ColorScale1"), TForm1::ColorScaleMenuPosition(c.scale))->trigger();
        TForm1::ItemAt(Menu(f, "PixelScale1"), c.pixels)->trigger();
        // CSN20 flips the inversion, so it is triggered only when the state differs from the case;
        // triggered each time, it would undo the cases that follow one another with the same
        // setting.
        if (f.State().Inverted != c.inverted)
            Part(f, "CSN20")->trigger();
        EXPECT_EQ(f.windowTitle(), QString::fromLatin1(c.caption));
        // The place in the menu is looked up and not assumed equal to the scale's number, because
        // the inversion item sits among the scales, at position 20.
        EXPECT_TRUE(TForm1::ItemAt(Menu(f, "ColorScale1"), TForm1::ColorScaleMenuPosition(c.scale))->isChecked());
        EXPECT_TRUE(TForm1::ItemAt(Menu(f, "PixelScale1"), c.pixels)->isChecked());
        EXPECT_EQ(TForm1::ItemAt(Menu(f, "ColorScale1"), 20)->isChecked(), c.inverted);
        int checked = 0;
        for (QAction* item : Menu(f, "ColorScale1")->actions())
            checked += item->isChecked();
        // The inversion item carries a check mark of its own beside that of the chosen scale,
        // which makes two when inverted.
        EXPECT_EQ(checked, c.inverted ? 2 : 1);
    }
}

TEST_F(MainWindow, WritesAPreferenceOnlyWhenItReadsDifferently)
{
    // "09" and "YES" are not how the program would write these values, but they read as the same
    // ones. The file must stay as it is, byte for byte, through start-up and a redraw.
    const QByteArray kept = "[main]\nColorScale=09\nInvert=YES\nScale=4\nMapPropertyVars=0\n";
    WriteSettings(kept);
    TForm1& f = Start();
    EXPECT_EQ(Settings(), kept);
    f.ComposePicture();
    EXPECT_EQ(Settings(), kept);

    // Now two values really change. Each is rewritten in the program's own form, and the scale,
    // left alone, keeps its line.
    Part(f, "CSN20")->trigger();
    TForm1::ItemAt(Menu(f, "ColorScale1"), 8)->trigger();
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Invert", ""), "False");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ColorScale", ""), "8");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "4");
}

TEST_F(MainWindow, MapItemCaptionsCarryTheirPercentages)
{
    const QByteArray name(35, 'N');
    WriteFile("long.txt", "1 2 1 1\n1 " + name + "\n2 Short\n0 0\n1 1\n1 1 0.5 0.5\n");
    WriteSettings("[main]\nMap=" + Path("long.txt").toUtf8() + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    // Choosing an item asks for its percentage, and this sets the answer. Only item 2 is chosen,
    // so item 1 should go on showing 90, the value it has without being asked.
    AnswerWith("100");
    TForm1::ItemAt(Menu(f, "Map1"), 2)->trigger();
    // The blank after the number counts among the 35 characters read.
    EXPECT_EQ(MapItems(f)[0]->text(), QString(34, QLatin1Char('N')) + " [90%]");
    EXPECT_EQ(MapItems(f)[1]->text(), "Short [100%]");
    EXPECT_FALSE(MapItems(f)[0]->isChecked());
    EXPECT_TRUE(MapItems(f)[1]->isChecked());
    EXPECT_EQ(MapItems(f)[1]->objectName(), "MPN2");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapScaleRangeFraction2", ""), "100");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapProperty", ""), "2");
}

TEST_F(MainWindow, TheCentralAreaTakesThePictureSize)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    // The strip holds a line of text whose height depends on the font, so the expected sizes are
    // written relative to it.
    const int t = PictureTextHeight();
    // The example has 3 columns and a margin on either side: 5 x 4 = 20 wide. Besides the text,
    // the height is 11 cells, 44 at this scale and 99 at 9 pixels a cell.
    EXPECT_EQ(f.Picture().size(), QSize(20, t + 44));
    ExpectShownWhole(f);

    TForm1::ItemAt(Menu(f, "PixelScale1"), 9)->trigger();
    EXPECT_EQ(f.Picture().size(), QSize(45, t + 99));
    QCoreApplication::processEvents();
    ExpectShownWhole(f);
    EXPECT_GE(f.height(), f.Picture().height());
}

TEST_F(MainWindow, StoresThePositionOnResizeOnlyOnceStartedAndNotMaximised)
{
    {
        // Start-up brings a window stored off the screen back inside it, and
        // fits it to its picture; that is no move of the user's to store.
        const QByteArray stored = "[locations]\nMainWindowLocX=5000\nMainWindowLocY=5000\n";
        WriteSettings(stored);
        TForm1& early = Make();
        // Shown before FormCreate, so that the moves and resizes of start-up reach a visible
        // window and any storing they caused would be caught.
        early.show();
        ASSERT_TRUE(early.FormCreate());
        EXPECT_NE(early.geometry().x(), 5000);
        EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", ""), "5000");
        EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocY", ""), "5000");
        form.reset();
        // The settings are removed along with the window, so the next part starts from a file
        // without a stored place.
        QFile::remove(SettingsPath());
    }

    TForm1& f = Start();
    f.move(321, 123);
    Resized(f);
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", "none"), "321");
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocY", "none"), "123");
    // SavedLeft is the window's own note of what it stored, and it has to keep step with the file.
    EXPECT_EQ(f.State().SavedLeft, 321);

    // Only a coordinate the file does not already hold is written.
    WriteSettings("[locations]\nMainWindowLocX=321\nMainWindowLocY=123\n");
    Resized(f);
    EXPECT_EQ(Settings(), "[locations]\nMainWindowLocX=321\nMainWindowLocY=123\n");
    // The vertical coordinate is taken out of the file while the window stays put. The next resize
    // must add it again, because the comparison is with the file and not with the last place
    // remembered.
    WriteSettings("[locations]\nMainWindowLocX=321\n");
    Resized(f);
    EXPECT_EQ(Settings(), "[locations]\nMainWindowLocX=321\nMainWindowLocY=123\n");
    WriteSettings("[locations]\nMainWindowLocX=321\n");

    // A maximised or minimised window stores no place, though it stands
    // somewhere else now; only that it was maximised is stored.
    f.move(400, 222);
    // The file holds no vertical coordinate at this point and the window has moved to 400, so
    // storing a place would show twice over: a new MainWindowLocY line and a changed 321. The
    // second pass also shows that minimising leaves the maximised flag alone.
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        SCOPED_TRACE(int(state));
        f.setWindowState(state);
        Resized(f);
        EXPECT_EQ(Settings(), "[locations]\nMainWindowLocX=321\nMainWindowMaximized=True\n");
        EXPECT_EQ(f.State().SavedLeft, 321);
    }
    // Restored, the window stands where the window system put it back (the
    // offscreen one moves a window that really was maximised by its frame),
    // and that place is stored; its size is its picture's again, so no size.
    f.setWindowState(Qt::WindowNoState);
    Resized(f);
    const QPoint back = f.geometry().topLeft();
    // The few pixels of leeway are for the window frame; from here on the checks use the place
    // actually reached.
    EXPECT_NEAR(back.x(), 400, 8);
    EXPECT_EQ(f.State().SavedLeft, back.x());
    // The vertical coordinate comes last because its line was missing and is added at the end,
    // after the flag, while the other two are changed where they stand.
    EXPECT_EQ(Settings(),
              QStringLiteral(
                  "[locations]\nMainWindowLocX=%1\nMainWindowMaximized=False\nMainWindowLocY=%2\n")
                  .arg(back.x())
                  .arg(back.y())
                  .toUtf8());
}

// Every title of the menu bar is laid out inside the bar, none folded away.
void ExpectEveryMenuTitleShows(TForm1& f)
{
    QMenuBar* bar = Part<QMenuBar>(f, "MainMenu1");
    for (QAction* title : bar->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        // A title the bar has no room for gets no rectangle, so an empty one is tested for on its
        // own before asking whether it lies inside.
        const QRect place = bar->actionGeometry(title);
        EXPECT_FALSE(place.isEmpty());
        EXPECT_TRUE(bar->rect().contains(place));
    }
}

// An image without pixels counts as white too, so callers also check the size.
bool AllWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

TEST_F(MainWindow, ATinyPictureStaysAtTheLeftOfAWindowWideEnoughForItsMenus)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(f.Picture().width(), 20);
    ExpectShownWhole(f);
    EXPECT_EQ(f.centralWidget()->pos().x(), 0);
    // The picture is 20 pixels wide, so it is the menu titles that must set the least width of the
    // window.
    EXPECT_GE(f.width(), MenuTitlesWidth(*Part<QMenuBar>(f, "MainMenu1")));
    ExpectEveryMenuTitleShows(f);
    // The status line sits below the central area, outside it.
    EXPECT_GE(f.statusBar()->geometry().top(), f.centralWidget()->geometry().bottom());
    EXPECT_TRUE(f.statusBar()->isVisible());
}

TEST_F(MainWindow, APictureLargerThanTheScreenIsFittedIntoAWindowThatFitsIt)
{
    // 600 x 400 cells at 4 pixels: 2408 pixels wide on an 800 x 600 screen.
    QByteArray text = "2 1 600 400\n1 Height\n0\n1\n1 1 0.25\n600 400 0.75\n";
    // Two cells in opposite corners are enough; the size of the grid comes from the first line and
    // not from the number of cells.
    WriteFile("big.txt", text);
    WriteSettings("[main]\nMap=" + Path("big.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.State().MapLoaded);
    ASSERT_EQ(f.Picture().width(), 2408);
    const QRect screen = f.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(f.frameGeometry())) << f.frameGeometry().x() << "," << f.frameGeometry().y();
    // The whole grid in sight, and the bar below it: no scroll bars.
    PictureView& view = ViewPart(f);
    EXPECT_TRUE(view.Fitting());
    EXPECT_LT(view.Zoom(), 1.0);
    EXPECT_LT(view.width(), f.Picture().width());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    // The margin cell takes the last four pixels, 2404 to 2407, so 2403 is the right edge of the
    // last real column.
    const QPointF lastCell = view.PointOf(QPoint(2408 - 5, view.Parts().GridHeight - 5));
    EXPECT_TRUE(QRectF(view.viewport()->rect()).contains(lastCell));
    // The very last pixel of the picture, strip included. With it and the last cell in view,
    // nothing is cut off at the right or the bottom.
    const QPointF barEnd = view.PointOf(QPoint(2407, f.Picture().height() - 1));
    EXPECT_TRUE(QRectF(view.viewport()->rect()).contains(barEnd))
        << barEnd.x() << "," << barEnd.y();

    // Back to a picture that fits: shown whole at 100%.
    TForm1::ItemAt(Menu(f, "PixelScale1"), 1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Picture().width(), 602);
    ExpectShownWhole(f);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
}

TEST_F(MainWindow, NoStaleOrUninitialisedPictureAndNoSaveWithoutAMap)
{
    TForm1& f = Start();
    EXPECT_EQ(f.Picture().size(), QSize(300, 20));
    EXPECT_TRUE(AllWhite(f.Picture()));
    EXPECT_FALSE(Part(f, "Save1")->isEnabled());

    const QString good = WriteExample();
    WriteFile("bad.txt", "6 2 3 2\n2 Depth\n1 Temperature\n0.0 10\n25.5 x\n");
    // The order matters: each file that fails follows one that loaded, so a picture, caption or
    // file name left over from the good one would be caught.
    const struct {
        const char* name;
        QString file;
        bool loaded;
    } cases[] = {
        {"a good file", good, true},
        {"a malformed file", Path("bad.txt"), false},
        {"the good file again", good, true},
        {"a file that is gone", Path("gone.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers the file dialog in the user's place, so Load1 runs its whole course with the
        // file of this case.
        SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return c.file; });
        Part(f, "Load1")->trigger();
        EXPECT_EQ(f.State().MapLoaded, c.loaded);
        EXPECT_EQ(Part(f, "Save1")->isEnabled(), c.loaded);
        if (!c.loaded) {
            EXPECT_EQ(f.windowTitle(), "No map");
            EXPECT_EQ(f.Picture().size(), QSize(300, 20));
            EXPECT_TRUE(AllWhite(f.Picture()));
            EXPECT_TRUE(f.State().MapFileName.isEmpty());
        }
    }
}

// A grid whose picture fits a picture's 2^31 - 1 bytes at 1 pixel a cell
// and not at 2: 16384 pixels wide, and just over 16384 pixels tall at 2.
QByteArray TallMap()
{
    // At 2 pixels a cell the picture is 32768 wide, 131072 bytes a line, and 16384 such lines are
    // 2^31 bytes, one too many. The height is 2 x rows + 18 + the text height; solved for rows and
    // rounded up, a text height of 16 gives 8175 rows and exactly 16384 lines.
    const int rows = (16384 - 18 - PictureTextHeight() + 1) / 2;
    return "1 1 16382 " + QByteArray::number(rows) + "\n1 Level\n0\n1\n1 1 0.5\n";
}

TEST_F(MainWindow, APixelScaleTooLargeForAFileIsLoweredAndAStepTooFarRefused)
{
    WriteFile("tall.txt", TallMap());
    const QString small = WriteExample();
    // Starts from a small file at scale 9, so the scale is one the user already had and the tall
    // file has to bring it down.
    WriteSettings("[main]\nScale=9\nMap=" + small.toUtf8() + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.State().PixelScale, 9);
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return Path("tall.txt"); });
    ::testing::internal::CaptureStderr();
    Part(f, "Load1")->trigger();
    // Lowering the scale while loading is not an error and must report nothing, unlike the refused
    // steps below.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(f.State().MapLoaded);
    // Lowered for this file to the largest scale that fits, and shown so.
    EXPECT_EQ(f.State().PixelScale, 1);
    EXPECT_TRUE(TForm1::ItemAt(Menu(f, "PixelScale1"), 1)->isChecked());
    EXPECT_FALSE(TForm1::ItemAt(Menu(f, "PixelScale1"), 9)->isChecked());
    EXPECT_EQ(f.Picture().width(), 16384);
    EXPECT_EQ(f.windowTitle(), "tall.txt, Level (Heat, 1 pixels/cell, inverted)");
    // The lowered scale is also what gets stored, so the next start does not begin with the 9 that
    // could not be drawn.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "1");

    // Gives the item a percentage other than the usual one, so that a refused step which reloaded
    // or reset the item would show. The hook is taken away again afterwards, so the cases below
    // run without a prepared answer.
    AnswerWith("40");
    TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
    SetModalHook({});
    ASSERT_EQ(f.State().CentralPercent[1], 40);
    f.show();
    f.activateWindow();
    // The Alt+Plus case sends a real key, which needs an active window to reach its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Taken before the cases: a refused step has to leave both the file and the picture exactly as
    // they were.
    const QByteArray settings = Settings();
    const QSize size = f.Picture().size();
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the menu", [&] { TForm1::ItemAt(Menu(f, "PixelScale1"), 2)->trigger(); }},
        {"the menu, far", [&] { TForm1::ItemAt(Menu(f, "PixelScale1"), 9)->trigger(); }},
        {"Alt+Plus", [&] { QTest::keyClick(&f, Qt::Key_Plus, Qt::AltModifier); }},
        {"the step item", [&] { Part(f, "LargerPixels")->trigger(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        c.act();
        const std::string report = ::testing::internal::GetCapturedStderr();
        // One message, naming the file and the picture that could not be made.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the report begins with "Error: ".
        EXPECT_EQ(report.rfind("Error: ", 0), 0u) << report;
        EXPECT_NE(report.find("/tall.txt: The picture of "), std::string::npos) << report;
        EXPECT_NE(report.find("is too large to allocate. The pixel scale stays at 1.\n"), std::string::npos)
            << report;
        EXPECT_TRUE(f.State().MapLoaded);
        EXPECT_EQ(f.State().PixelScale, 1);
        EXPECT_EQ(f.State().CurrentMap, 1);
        EXPECT_EQ(f.State().CentralPercent[1], 40);
        EXPECT_EQ(f.Picture().size(), size);
        // All nine items are looked at, since a refused choice could leave its own check mark set
        // or clear the one at 1.
        for (int n = 1; n <= 9; ++n)
            EXPECT_EQ(TForm1::ItemAt(Menu(f, "PixelScale1"), n)->isChecked(), n == 1) << n;
        EXPECT_EQ(f.windowTitle(), "tall.txt, Level (Heat, 1 pixels/cell, inverted)");
        EXPECT_TRUE(Part(f, "Save1")->isEnabled());
        EXPECT_EQ(Settings(), settings);
    }

    // The same at start-up from the remembered file and scale.
    WriteSettings("[main]\nScale=9\nMap=" + Path("tall.txt").toUtf8() + "\n");
    TForm1& g = Start();
    ASSERT_TRUE(g.State().MapLoaded);
    EXPECT_EQ(g.State().PixelScale, 1);
    EXPECT_TRUE(TForm1::ItemAt(Menu(g, "PixelScale1"), 1)->isChecked());
}

TEST_F(MainWindow, OnlyAFileThatCannotBeDrawnEvenAtOnePixelIsRefused)
{
    // 30000 x 30000 cells: 3.6 GB of picture at 1 pixel a cell.
    WriteFile("huge.txt", "1 1 30000 30000\n1 Level\n0\n1\n1 1 0.5\n");
    // A file is loaded first, so the refusal has to clear a map, a caption and a picture that were
    // really there.
    const QString small = WriteExample();
    WriteSettings("[main]\nMap=" + small.toUtf8() + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return Path("huge.txt"); });
    ::testing::internal::CaptureStderr();
    Part(f, "Load1")->trigger();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("huge.txt"), std::string::npos) << report;
    EXPECT_NE(report.find("even at 1 pixel per cell"), std::string::npos) << report;
    EXPECT_FALSE(f.State().MapLoaded);
    EXPECT_EQ(f.windowTitle(), "No map");
    EXPECT_FALSE(Part(f, "Save1")->isEnabled());
    EXPECT_EQ(f.Picture().size(), QSize(300, 20));
    EXPECT_TRUE(AllWhite(f.Picture()));
    // The fallback "none" tells a key that is there with an empty value, as expected, from a key
    // that is missing.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", "none"), "");
}

TEST_F(MainWindow, TheCaptionShowsNamesAsTheyAreSquareBracketStarIncluded)
{
    const struct {
        const char* file;
        const char* item;
    } cases[] = {
        {"survey[*]v2.txt", "Depth"},
        {"plain.txt", "a[*]b"},
        {"two[*][*].txt", "[*][*][*]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, QByteArray("1 1 1 1\n1 ") + c.item + "\n0\n1\n1 1 0.5\n");
        WriteSettings("[main]\nMap=" + Path(c.file).toUtf8() + "\n");
        TForm1& f = Start();
        ASSERT_TRUE(f.State().MapLoaded);
        // Asking for the id creates the native window, without which windowHandle() would be null,
        // as the form is not shown in this test.
        f.winId();   // the title Qt hands to the window system
        // This is the title after Qt has dealt with its marker, so a doubled [*] must have become
        // single again, unlike in windowTitle().
        EXPECT_EQ(f.windowHandle()->title(), QString::fromLatin1(c.file) + ", " + c.item
                                                 + " (Heat, 4 pixels/cell, inverted)");
    }
}

TEST_F(MainWindow, AFileNameThatIsNotUtf8IsShownWithAReplacementMark)
{
    // E9 is an e with an acute accent in Latin-1. Before a plain "p" it is not valid UTF-8, so
    // decoding has to fail on exactly this byte.
    const QByteArray latin1 = "d\xE9p.txt";
    const QByteArray path = QFile::encodeName(folder.path()) + "/" + latin1;
    {
        // Opened through the C library with the raw bytes, because a QString would not be sure to
        // carry the odd byte through to the file name.
        std::FILE* out = std::fopen(path.constData(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("1 1 1 1\n1 Depth\n0\n1\n1 1 0.5\n", out);
        std::fclose(out);
    }
    WriteSettings("[main]\nMap=" + path + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character.
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("d\xEF\xBF\xBDp.txt, Depth (Heat, 4 pixels/cell, inverted)"));
    // The name itself keeps its byte, so the settings keep the file.
    EXPECT_EQ(ReadIniBytes(SettingsPath(), "main", "Map", ""), path);
}

TEST_F(MainWindow, TheStatusLineFollowsTheMouseWithoutRedrawing)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    QCoreApplication::processEvents();
    QWidget* view = ViewPart(f).viewport();

    // Counts paint events and lets them through by returning false. It is installed after the
    // first events have been processed, so the painting of the newly shown window does not count.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    // The key of a QImage changes when its contents do, so an equal key later means that the
    // picture was neither redrawn nor replaced.
    const qint64 picture = f.Picture().cacheKey();

    // At 4 pixels a cell with column and row 0 as the margin, (14, 9) is column 14 / 4 = 3 and row
    // 9 / 4 = 2. The grid ends at (2 + 2) x 4 = 16, which puts the points at height 20 in the bar.
    const struct {
        QPoint at;
        const char* text;
    } cases[] = {
        {{5, 5}, "Column 1, row 1, Depth: 10"},
        {{14, 9}, "Column 3, row 2, Depth: 120"},
        {{1, 1}, ""},   // the margin
        // A bar 18 columns long, its ticks at its ends (offset 0 at 90 percent).
        {{10, 20}, "Color bar, Depth: 72"},
        {{0, 20}, "Color bar, Depth: 10"},
        {{19, 20}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QTest::mouseMove(view, c.at);
        EXPECT_EQ(f.statusBar()->currentMessage(), QString::fromLatin1(c.text));
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_EQ(f.statusBar()->currentMessage(), "");
    // Paint events are delivered late, so they are let through before the count is read; otherwise
    // 0 would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(f.Picture().cacheKey(), picture);

    // A new zoom or picture under a mouse that stays still reads anew. The
    // wheel keeps the cell under the mouse; a larger pixel scale keeps the
    // middle of the view, so another cell comes under the mouse.
    const QPoint at(14, 9);
    QTest::mouseMove(f.statusBar(), QPoint(2, 2));   // in again after the leave
    QCursor::setPos(view->mapToGlobal(at));
    QTest::mouseMove(view, at);
    // What follows is about a mouse that rests on the view, so the test stops here if Qt does not
    // hold that to be the case.
    ASSERT_TRUE(view->underMouse());
    EXPECT_EQ(f.statusBar()->currentMessage(), "Column 3, row 2, Depth: 120");
    // Works out the text afresh from the pixel now under the point, with an empty text outside the
    // picture, and compares the status line with it. It returns the text so that a caller can also
    // pin it to a known cell.
    const auto expectTheCellUnder = [&](QPoint point) {
        const std::optional<QPoint> pixel = ViewPart(f).PixelAt(QPointF(point));
        const ViewSettings settings = ViewOf(f.State());
        const QString text =
            pixel ? ProbeText(f.Model(), settings,
                              ProbePicture(f.Model(), settings, pixel->x(), pixel->y()))
                  : QString();
        EXPECT_EQ(f.statusBar()->currentMessage(), text);
        return text;
    };
    // Two notches with Ctrl take the zoom from 1 to 3 and leave the pixel scale at 4. No mouse
    // event follows, so the status line has to be renewed by the zoom itself.
    QWheelEvent event(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 2 * 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &event);
    ASSERT_EQ(ViewPart(f).Zoom(), 3.0);
    ASSERT_EQ(f.State().PixelScale, 4);
    expectTheCellUnder(at);
    // Over the same cell at three times the size, then one pixel a cell:
    // the point is beyond the grid now.
    const QPoint over = ViewPart(f).PointOf(QPoint(14, 9)).toPoint();
    QCursor::setPos(view->mapToGlobal(over));
    QTest::mouseMove(view, over);
    EXPECT_EQ(expectTheCellUnder(over), "Column 3, row 2, Depth: 120");
    TForm1::ItemAt(Menu(f, "PixelScale1"), 1)->trigger();
    ASSERT_EQ(f.State().PixelScale, 1);
    EXPECT_EQ(expectTheCellUnder(over), "");
}

TEST_F(MainWindow, ADroppedDataFileIsLoadedAsAConfirmedLoad)
{
    TForm1& f = Start();
    QDir(folder.path()).mkdir("data");
    const QString data = WriteExample("data/survey.txt");
    // Follows the course of a real drag: the drop is sent only if the window accepted the file on
    // entering. `entered` tells the caller how far it came.
    const auto drop = [&](const QString& path, bool* entered) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f, &enter);
        *entered = enter.isAccepted();
        if (!*entered)
            return;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f, &dropped);
    };
    bool entered = false;
    drop(Path("data"), &entered);   // a folder is no data file
    EXPECT_FALSE(entered);
    EXPECT_FALSE(f.State().MapLoaded);

    drop(data, &entered);
    EXPECT_TRUE(entered);
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.State().MapFileName, data);
    // Loading by drop moves the remembered folder and the process's current directory to the
    // file's own folder, and stores the file for the next start.
    EXPECT_EQ(f.State().LastDirectory, Path("data"));
    EXPECT_EQ(QDir::currentPath(), Path("data"));
    EXPECT_EQ(f.windowTitle(), "survey.txt, Depth (Heat, 4 pixels/cell, inverted)");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Map", ""), data);
}

TEST_F(MainWindow, StandardKeysShowInTheMenusAndAltStepsThePixelScale)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    EXPECT_EQ(Part(f, "Load1")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Part(f, "Save1")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(Part(f, "Exit1")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(Part(f, "Load1")->text(), "&Load");
    EXPECT_EQ(Part(f, "Save1")->text(), "&Save");
    EXPECT_EQ(Part(f, "Exit1")->text(), "&Exit");

    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Sent to the viewport, the part that gets wheel events in a scroll area, and not to the
    // window itself.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(5, 5), f.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ViewPart(f).viewport(), &event);
    };
    // The cases build on one another from the usual scale of 4, so each expected number depends on
    // those before it. The three Ctrl and wheel cases repeat the 5 to show that they leave the
    // scale alone.
    const struct {
        const char* what;
        std::function<void()> act;
        int scale;
    } cases[] = {
        {"Alt+Plus", [&] { QTest::keyClick(&f, Qt::Key_Plus, Qt::AltModifier); }, 5},
        {"Alt+Equal", [&] { QTest::keyClick(&f, Qt::Key_Equal, Qt::AltModifier); }, 6},
        {"Alt+Minus", [&] { QTest::keyClick(&f, Qt::Key_Minus, Qt::AltModifier); }, 5},
        // Ctrl with the keys or the wheel zooms the view, never the picture.
        {"Ctrl+Plus", [&] { QTest::keyClick(&f, Qt::Key_Plus, Qt::ControlModifier); }, 5},
        {"Ctrl and the wheel", [&] { wheel(120, Qt::ControlModifier); }, 5},
        {"the wheel alone scrolls", [&] { wheel(120, Qt::NoModifier); }, 5},
        {"up to 9",
         [&] {
             // Six presses from 5 are two more than it takes to reach 9, and the ten below are two
             // more than it takes to get back to 1, so both ends are pushed against.
             for (int i = 0; i < 6; ++i)
                 QTest::keyClick(&f, Qt::Key_Plus, Qt::AltModifier);
         },
         9},
        {"down to 1",
         [&] {
             for (int i = 0; i < 10; ++i)
                 QTest::keyClick(&f, Qt::Key_Minus, Qt::AltModifier);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(f.State().PixelScale, c.scale);
        EXPECT_TRUE(TForm1::ItemAt(Menu(f, "PixelScale1"), c.scale)->isChecked());
        EXPECT_EQ(f.windowTitle(), QStringLiteral("small.txt, Depth (Heat, %1 pixels/cell, inverted)").arg(c.scale));
        // The fallback is 4, the usual scale, so a file without the key would read as that.
        EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", "4"), QString::number(c.scale));
        EXPECT_EQ(f.Picture().width(), 5 * c.scale);
    }
}

TEST_F(MainWindow, TheStoredCornerIsTheRestoredOneAndTheWindowStaysOnTheScreen)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8()
                  + "\n[locations]\nMainWindowLocX=321\nMainWindowLocY=123\n");
    TForm1& f = Start();
    f.show();
    QCoreApplication::processEvents();
    // The stored corner is that of the client area, without the frame, so it is compared with
    // geometry() and not with pos().
    EXPECT_EQ(f.geometry().topLeft(), QPoint(321, 123));
    TForm1::ItemAt(Menu(f, "PixelScale1"), 9)->trigger();   // a resize stores the place
    QCoreApplication::processEvents();
    EXPECT_EQ(f.geometry().topLeft(), QPoint(321, 123));
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", ""), "321");
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocY", ""), "123");

    // Stored places off the screen come back inside it when shown.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Each text completes the MainWindowLocX line and adds the MainWindowLocY one. The three
    // places lie off the left side, beyond the lower right corner and above the top.
    for (const QByteArray& place : {QByteArray("-5000\nMainWindowLocY=40"), QByteArray("5000\nMainWindowLocY=5000"),
                                    QByteArray("100\nMainWindowLocY=-300")}) {
        SCOPED_TRACE(place.toStdString());
        WriteSettings("[locations]\nMainWindowLocX=" + place + "\n");
        TForm1& g = Start();
        g.show();
        QCoreApplication::processEvents();
        // The frame is added to the client area, so a title bar pushed off the screen would fail
        // as well.
        EXPECT_TRUE(screen.contains(g.geometry().marginsAdded(FrameMargins(g))))
            << g.geometry().x() << "," << g.geometry().y();
    }
}

// The user's place is kept however the window got there: moved, resized, or
// at the end; where the program moved it to keep it on the screen is not the
// user's place.
TEST_F(MainWindow, TheUsersPlaceIsStoredWhenMovedAndAtExitButNeverTheProgramsMove)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    QCoreApplication::processEvents();
    // A missing key reads as "none", which toInt turns into 0, so an absent place shows up as (0,
    // 0).
    const auto stored = [&] {
        return QPoint(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", "none").toInt(),
                      ReadIniString(SettingsPath(), "locations", "MainWindowLocY", "none").toInt());
    };
    f.move(250, 110);   // the frame's corner; the client area's is stored
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), f.geometry().topLeft());
    EXPECT_EQ(f.State().SavedLeft, f.geometry().x());

    // A move nobody reported is stored at the end.
    const QPoint moved = f.geometry().topLeft() + QPoint(40, 30);
    // Returning true for Move and Resize swallows them before the window's own handlers run, so
    // the window stands somewhere new without having heard of it.
    struct Unreported : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::Move || event->type() == QEvent::Resize;
        }
    } unreported;
    f.installEventFilter(&unreported);
    f.setGeometry(QRect(moved, f.geometry().size()));
    QCoreApplication::processEvents();
    f.removeEventFilter(&unreported);
    // Makes sure the move really went unnoticed; otherwise the check after Exit1 would prove
    // nothing about storing at the end.
    EXPECT_NE(stored(), moved);
    Part(f, "Exit1")->trigger();
    EXPECT_EQ(stored(), moved);

    // Growing past the screen's edge brings the window back, and the place the
    // user chose stays stored, through later pictures and the end.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Close enough to the corner that the window cannot stay there at 9 pixels a cell, while the
    // place itself is still on the screen.
    const QPoint nearEdge = screen.bottomRight() - QPoint(60, 100);
    WriteSettings("[main]\nScale=1\nMap=" + Path("small.txt").toUtf8() + "\n[locations]\nMainWindowLocX="
                  + QByteArray::number(nearEdge.x()) + "\nMainWindowLocY=" + QByteArray::number(nearEdge.y())
                  + "\n");
    TForm1& g = Start();
    g.show();
    QCoreApplication::processEvents();
    const QByteArray before = Settings();
    // Grows, shrinks and grows again. The shrinking step is there because the window has by then
    // been moved by the program, and a resize must not store that place as the user's.
    for (int scale : {9, 5, 9}) {
        SCOPED_TRACE(scale);
        TForm1::ItemAt(Menu(g, "PixelScale1"), scale)->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.contains(g.geometry().marginsAdded(FrameMargins(g))));
    }
    // Proves that the program did move the window, without which the stored place being unchanged
    // would say little.
    EXPECT_NE(g.geometry().topLeft(), nearEdge);
    Part(g, "Exit1")->trigger();
    EXPECT_EQ(stored(), nearEdge);
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "9");
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", ""), QString::number(nearEdge.x()));
}

TEST_F(MainWindow, TheFixedRangeIsInForceInBatchModeOrWhenChecked)
{
    TForm1& f = Start();
    EXPECT_FALSE(f.FixedRangeInForce());
    Part(f, "UseScaleSettings1")->trigger();
    EXPECT_TRUE(f.FixedRangeInForce());
    EXPECT_TRUE(Part(f, "UseScaleSettings1")->isChecked());
    Part(f, "UseScaleSettings1")->trigger();
    EXPECT_FALSE(f.FixedRangeInForce());
    // Batch mode is set on a copy and given to the free function, so the rule is checked without
    // putting the window itself into that mode. The check box is off by now, so batch mode alone
    // must be enough.
    MainWindowState state = f.State();
    state.BatchMode = true;
    EXPECT_TRUE(FixedRangeInForce(state));
}

} // namespace
} // namespace tv::testing
