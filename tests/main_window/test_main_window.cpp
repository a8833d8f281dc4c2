// Menu state, caption, stored preferences and the picture in the window.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "form_fixture.h"
#include "main_window/menu_state.h"
#include "platform/ini_file.h"
#include "platform/picture_font.h"

namespace tv::testing {
namespace {

using MainWindow = FormFixture;

TEST(MenuText, StripAmpersandsKeepsTheFirst14Characters)
{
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        f.ColorScaleIndex = c.scale;
        f.PixelScale = c.pixels;
        f.Inverted = c.inverted;
        f.ComposePicture();
        EXPECT_EQ(f.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_TRUE(f.ItemAt(f.ColorScale1, c.scale)->isChecked());
        EXPECT_TRUE(f.ItemAt(f.PixelScale1, c.pixels)->isChecked());
        EXPECT_EQ(f.ItemAt(f.ColorScale1, 20)->isChecked(), c.inverted);
        int checked = 0;
        for (QAction* item : f.ColorScale1->actions())
            checked += item->isChecked();
        EXPECT_EQ(checked, c.inverted ? 2 : 1);
    }
}

TEST_F(MainWindow, WritesAPreferenceOnlyWhenItReadsDifferently)
{
    const QByteArray kept = "[main]\nColorScale=09\nInvert=YES\nScale=4\nMapPropertyVars=0\n";
    WriteSettings(kept);
    TForm1& f = Start();
    EXPECT_EQ(Settings(), kept);
    f.ComposePicture();
    EXPECT_EQ(Settings(), kept);

    f.Inverted = false;
    f.ColorScaleIndex = 8;
    f.ComposePicture();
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
    ASSERT_TRUE(f.MapLoaded);
    f.CentralPercent[2] = 100;
    f.CurrentMap = 2;
    f.ComposePicture();
    // The blank after the number counts among the 35 characters read.
    EXPECT_EQ(f.Map1->actions()[0]->text(), QString(34, QLatin1Char('N')) + " [90%]");
    EXPECT_EQ(f.Map1->actions()[1]->text(), "Short [100%]");
    EXPECT_FALSE(f.Map1->actions()[0]->isChecked());
    EXPECT_TRUE(f.Map1->actions()[1]->isChecked());
    EXPECT_EQ(f.Map1->actions()[1]->objectName(), "MPN2");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapScaleRangeFraction2", ""), "100");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapProperty", ""), "2");
}

TEST_F(MainWindow, TheCentralAreaTakesThePictureSize)
{
    WriteExample();
    WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
    TForm1& f = Start();
    f.show();
    const int t = PictureTextHeight();
    EXPECT_EQ(f.Picture.size(), QSize(20, t + 44));
    EXPECT_EQ(f.centralWidget()->size(), f.Picture.size());

    f.PixelScale = 9;
    f.ComposePicture();
    EXPECT_EQ(f.Picture.size(), QSize(45, t + 99));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.centralWidget()->size(), f.Picture.size());
    EXPECT_GE(f.height(), f.Picture.height());
}

TEST_F(MainWindow, StoresThePositionOnResizeOnlyOnceStartedAndNotMaximised)
{
    TForm1& f = Start();
    f.move(321, 123);
    f.Tag = 0;
    f.FormResize();
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", "none"), "none");

    f.Tag = 1;
    f.FormResize();
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocX", "none"), "321");
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "MainWindowLocY", "none"), "123");
    EXPECT_EQ(f.SavedLeft, 321);

    // Only a changed coordinate is written.
    WriteSettings("[locations]\nMainWindowLocX=321\n");
    f.FormResize();
    EXPECT_EQ(Settings(), "[locations]\nMainWindowLocX=321\n");

    // A maximised or minimised window stores nothing.
    f.SavedLeft = 0;
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        f.setWindowState(state);
        f.FormResize();
        EXPECT_EQ(Settings(), "[locations]\nMainWindowLocX=321\n");
    }
    f.setWindowState(Qt::WindowNoState);
    f.FormResize();
    EXPECT_EQ(f.SavedLeft, 321);
}

TEST_F(MainWindow, TheFixedRangeIsInForceInBatchModeOrWhenChecked)
{
    TForm1& f = Start();
    EXPECT_FALSE(f.FixedRangeInForce());
    f.UseScaleSettings1->setChecked(true);
    EXPECT_TRUE(f.FixedRangeInForce());
    f.UseScaleSettings1->setChecked(false);
    f.BatchMode = true;
    EXPECT_TRUE(f.FixedRangeInForce());
}

} // namespace
} // namespace tv::testing
