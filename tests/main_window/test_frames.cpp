// Moving through the items: the steps, playing on a clock the test moves
// on, the frame bar; each picture shown checked against the one drawn
// directly for the same item.

#include <cmath>
#include <limits>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include "form_fixture.h"
#include "main_window/frame_bar.h"
#include "main_window/play_clock.h"
#include "map/data_file.h"

namespace tv::testing {
namespace {

// Ticks only when the test says so.
class TestClock : public PlayClock {
public:
    // The clock borrows an int that the fixture keeps, so a test can read the interval last asked
    // for as a plain member, even though the window owns the clock.
    explicit TestClock(int* interval) : interval_(interval) {}
    void Start(int interval, std::function<void()> tick) override
    {
        *interval_ = interval;
        // A Start on a clock already running replaces both interval and callback, with no Stop
        // needed in between.
        tick_ = std::move(tick);
    }
    // An empty callback is what marks the clock as stopped, and the interval goes back to 0 with
    // it, so a test can tell either way.
    void Stop() override
    {
        *interval_ = 0;
        tick_ = nullptr;
    }
    // This is derived from the callback rather than kept as a flag, so the two cannot disagree. A
    // Start given an empty function would count as not running.
    bool Running() const override { return bool(tick_); }
    // Runs the callback once, in the caller's own stack, and does nothing on a stopped clock,
    // where calling an empty std::function would throw. It does not wait for work the callback
    // leaves to the event loop; TickAndWaitFor does.
    void Tick()
    {
        if (tick_)
            tick_();
    }

private:
    int* interval_;
    std::function<void()> tick_;
};

class Frames : public FormFixture {
protected:
    // Both files must be written before Start, which reads them. The extra settings land after the
    // Map line and so belong to [main] unless they open a section of their own. The test clock
    // goes in after start-up and before a test can press Play.
    TForm1& StartWithDays(const QByteArray& extraSettings = {})
    {
        WriteFile(QStringLiteral("days.txt"), kDays);
        WriteSettings("[main]\nMap=" + Path("days.txt").toUtf8() + "\n" + extraSettings);
        TForm1& f = Start();
        EXPECT_TRUE(f.State().MapLoaded);
        auto owned = std::make_unique<TestClock>(&interval);
        // The raw pointer is taken before the move empties `owned`. The window owns the clock from
        // then on, so `clock` is good only as long as that window keeps it, and not after
        // form.reset().
        clock = owned.get();
        f.UsePlayClock(std::move(owned));
        // A dialog that reaches the hook adds one to `questions` and is answered with 0, the value
        // of QDialog::Rejected. Tests use the count to tell commands that ask from commands that
        // do not.
        SetModalHook([this](QDialog&) {
            ++questions;
            return 0;
        });
        return f;
    }

    // The picture of `item` drawn straight from the file with the window's choices.
    QImage Expected(const TForm1& f, int item) const
    {
        // The state is copied and only the item changed, so scale, colours and range are the
        // window's own. A wrong choice in the state would therefore show in both pictures alike,
        // which is why tests check the state separately.
        MainWindowState state = f.State();
        state.CurrentMap = item;
        QImage picture;
        EXPECT_TRUE(DrawMapPicture(f.Model(), ViewOf(state), picture));
        return picture;
    }

    void ExpectShowing(const TForm1& f, int item)
    {
        SCOPED_TRACE(item);
        EXPECT_EQ(f.State().CurrentMap, item);
        EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), Expected(f, item));
    }

    // The frame may appear some time after the tick, so the event loop is kept running for up to
    // 10 seconds. An item that is already current satisfies the wait at once, so pass one that
    // differs from the item shown.
    void TickAndWaitFor(TForm1& f, int item)
    {
        clock->Tick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.State().CurrentMap == item; }, 10000)) << item;
    }

    TestClock* clock = nullptr;
    // In milliseconds, as 100 for 10 items a second shows; 0 while the clock is stopped or was not
    // yet started.
    int interval = 0;
    // Counted over the whole test: StartWithDays does not set it back, so a test that starts
    // several windows checks the running total.
    int questions = 0;
};

TEST_F(Frames, StepsWrapAroundKeepEachItemsPercentageAndAskNothing)
{
    // Items 2 and 3 get percentages of their own, 50 and 100, so a step that carried one item's
    // percentage over to the next would be noticed in CentralPercent.
    TForm1& f =
        StartWithDays("MapPropertyVars=3\nMapScaleRangeFraction2=50\nMapScaleRangeFraction3=100\n");
    struct Case {
        const char* command;
        int item;
    };
    // From item 1 the steps lead to 2, 3, round to 1, back round to 3 and then to 2, so both ends
    // are crossed. The checks after the loop count on ending at item 2.
    for (const Case c : {Case{"NextItem1", 2},
                         {"NextItem1", 3},
                         {"NextItem1", 1},
                         {"PreviousItem1", 3},
                         {"PreviousItem1", 2}}) {
        SCOPED_TRACE(c.command);
        Part(f, c.command)->trigger();
        EXPECT_EQ(f.State().CurrentMap, c.item);
        EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), Expected(f, c.item));
        // The equals sign keeps MapPropertyVars from matching. For item 1 the check passes
        // whatever the file holds.
        EXPECT_TRUE(Settings().contains("MapProperty=" + QByteArray::number(c.item))
                    || c.item == 1);
    }
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(f.State().CentralPercent[2], 50);
    EXPECT_EQ(f.State().CentralPercent[3], 100);
    EXPECT_TRUE(Part(f, "MPN2")->isChecked());
    // The Map menu: its items first, then the steps under a separator.
    const QList<QAction*> items = Menu(f, "Map1")->actions();
    // Three items, a separator and five commands make nine. This has to be an ASSERT, as the lines
    // below index up to 8 and a shorter list would be read past its end.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[3]->objectName(), "FramesN");
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), "&Next Item");
    EXPECT_EQ(items[4]->shortcut().toString(), "Ctrl+Right");
    EXPECT_EQ(items[5]->text(), "P&revious Item");
    EXPECT_EQ(items[5]->shortcut().toString(), "Ctrl+Left");
    EXPECT_EQ(items[6]->text(), "&Play");
    EXPECT_EQ(items[6]->shortcut().toString(), "Space");
    EXPECT_EQ(items[7]->text(), "&Speed");
    EXPECT_EQ(items[8]->text(), "Plot &Cell Values");
    // Choosing an item from the menu still asks.
    Part(f, "MPN1")->trigger();
    EXPECT_EQ(questions, 1);
}

TEST_F(Frames, TheStepKeysStep)
{
    TForm1& f = StartWithDays();
    f.show();
    // Qt hands shortcuts to the active window, so the form is shown and made active, and the
    // pending events processed, before the first key is sent.
    QApplication::setActiveWindow(&f);
    QCoreApplication::processEvents();
    QTest::keyClick(&f, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f.State().CurrentMap, 2);
    // Two steps back from item 2 pass item 1 and wrap to item 3.
    QTest::keyClick(&f, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(&f, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(f.State().CurrentMap, 3);
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_TRUE(f.State().Playing);
    QTest::keyClick(&f, Qt::Key_Space);
    EXPECT_FALSE(f.State().Playing);
}

TEST_F(Frames, PlayLoopsOnTheClockUntilPausedAndShowsEveryFrameAsDrawnDirectly)
{
    TForm1& f = StartWithDays();
    Part(f, "Play1")->trigger();
    EXPECT_TRUE(f.State().Playing);
    EXPECT_EQ(Part(f, "Play1")->text(), "&Pause");
    EXPECT_EQ(interval, 100); // 10 items a second unless told otherwise
    // Four ticks from item 1 run past the last item and on again, so the wrap is seen while
    // playing and not just at a step.
    for (const int item : {2, 3, 1, 2}) {
        TickAndWaitFor(f, item);
        EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), Expected(f, item));
    }
    // Looked for before the pause, so the item has to be stored while playing still goes on.
    EXPECT_TRUE(Settings().contains("MapProperty=2"));
    Part(f, "Play1")->trigger();
    EXPECT_FALSE(f.State().Playing);
    EXPECT_EQ(Part(f, "Play1")->text(), "&Play");
    EXPECT_FALSE(clock->Running());
    // The clock is stopped, so this tick must reach nobody. The short wait gives a frame that was
    // already under way the time to turn up and change the item, if there were one.
    clock->Tick();
    QTest::qWait(50);
    EXPECT_EQ(f.State().CurrentMap, 2);
    EXPECT_EQ(questions, 0);
}

TEST_F(Frames, AStepAMenuCommandOrTheSliderPausesPlaying)
{
    TForm1& f = StartWithDays();
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The order matters. The step leaves item 2 showing, and the slider case needs that: QSlider
    // reports a change only for a new value, so setValue(1) while item 1 is showing would do
    // nothing and playing would go on.
    const std::vector<Case> cases = {
        {"a step", [&] { Part(f, "NextItem1")->trigger(); }},
        {"a colour scale", [&] { Part(f, "CSN3")->trigger(); }},
        {"a zoom", [&] { Part(f, "ZoomIn1")->trigger(); }},
        {"the slider", [&] { Part<QSlider>(f, "FrameSlider")->setValue(1); }},
        {"a dialog", [&] { Part(f, "NumberScale")->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Play1 is a toggle. If a case failed to pause, this trigger would pause instead of start,
        // and the ASSERT below stops the test there rather than let later cases mislead.
        Part(f, "Play1")->trigger();
        ASSERT_TRUE(f.State().Playing);
        c.act();
        EXPECT_FALSE(f.State().Playing);
        EXPECT_FALSE(clock->Running());
    }
    // Of the five cases just the dialog one asks, and it asks once.
    EXPECT_EQ(questions, 1);
}

TEST_F(Frames, SpeedIsChosenCheckedAndStored)
{
    TForm1& f = StartWithDays();
    QMenu* speed = Menu(f, "Speed1");
    QStringList captions;
    for (QAction* item : speed->actions())
        captions << item->text();
    EXPECT_EQ(captions, QStringList({"&1 item a second", "&2 items a second", "&5 items a second",
                                     "1&0 items a second", "2&5 items a second"}));
    EXPECT_TRUE(Part(f, "Speed10")->isChecked());
    Part(f, "Play1")->trigger();
    Part(f, "Speed25")->trigger();
    EXPECT_TRUE(f.State().Playing); // choosing the speed goes on playing
    // 1000 ms / 25 items is 40 ms. The new interval has to reach the clock that is already
    // running, since Play is not pressed again.
    EXPECT_EQ(interval, 40);
    EXPECT_TRUE(Part(f, "Speed25")->isChecked());
    EXPECT_FALSE(Part(f, "Speed10")->isChecked());
    EXPECT_TRUE(Settings().contains("PlaySpeed=25"));
    // The first window goes before the second starts, so the speed can only come from the settings
    // file. `f` and `clock` must not be used after this.
    form.reset();
    TForm1& again = Start();
    EXPECT_EQ(again.State().PlaySpeed, 25);
    EXPECT_TRUE(Part(again, "Speed25")->isChecked());
}

TEST_F(Frames, TheFrameBarShowsNumberAndNameAndItsSliderSteps)
{
    TForm1& f = StartWithDays();
    auto* strip = Part<QToolBar>(f, "FrameStrip");
    auto* slider = Part<QSlider>(f, "FrameSlider");
    auto* text = Part<QLabel>(f, "FrameText");
    // The form has not been shown yet, so isVisible() would be false for its parts; isVisibleTo
    // asks whether the bar would show along with the form.
    EXPECT_TRUE(strip->isVisibleTo(&f));
    EXPECT_EQ(text->text(), "1 / 3  tas time=2004-03-01");
    // The slider runs over item numbers, counted from 1 like CurrentMap, so a value needs no shift
    // on its way to the window.
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 3);
    Part(f, "NextItem1")->trigger();
    EXPECT_EQ(text->text(), "2 / 3  tas time=2004-03-02");
    EXPECT_EQ(slider->value(), 2);
    slider->setValue(3); // as a drag leaves it
    EXPECT_EQ(f.State().CurrentMap, 3);
    EXPECT_EQ(text->text(), "3 / 3  tas time=2004-03-03");
    EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), Expected(f, 3));
    // The click below is placed by the slider's height, which is settled only once the window has
    // been shown and laid out.
    f.show();
    QCoreApplication::processEvents();
    // A click to the left of the handle goes one step back.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, slider->height() / 2));
    // The handle stood at item 3 and the click fell at the far left. Landing on 2 and not on 1
    // shows that a click moves by one item instead of jumping to the mouse.
    EXPECT_EQ(f.State().CurrentMap, 2);
    EXPECT_EQ(questions, 0);
}

TEST_F(Frames, NoFrameBarOrStepsForAFileOfOneItem)
{
    // The first line gives the numbers of cells, items, columns and rows. Then come the item
    // names, the minima, the maxima, and a line for each cell with its column, row and values.
    WriteFile(QStringLiteral("one.txt"), "1 1 1 1\n1 Only\n0\n1\n1 1 0.5\n");
    WriteSettings("[main]\nMap=" + Path("one.txt").toUtf8() + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    EXPECT_FALSE(Part<QToolBar>(f, "FrameStrip")->isVisibleTo(&f));
    EXPECT_FALSE(Part(f, "NextItem1")->isEnabled());
    EXPECT_FALSE(Part(f, "Play1")->isEnabled());
    // Triggering a disabled QAction has no effect, so playing must not start this way either.
    Part(f, "Play1")->trigger();
    EXPECT_FALSE(f.State().Playing);
}

// The largest float at or below `least`, the smallest at or above `greatest`.
void ExpectTightOutside(float bottom, float top, long double least, long double greatest)
{
    // Each bound is checked from two sides: it lies outside the value or on it, and the next float
    // inwards no longer does. The comparison is made in long double because a product such as 12 x
    // 0.1f need not be a float, and rounding it first would hide an error of one step.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_LE(static_cast<long double>(bottom), least);
    EXPECT_GT(static_cast<long double>(std::nextafter(bottom, inf)), least);
    EXPECT_GE(static_cast<long double>(top), greatest);
    EXPECT_LT(static_cast<long double>(std::nextafter(top, -inf)), greatest);
}

TEST_F(Frames, RangeOfAllItemsTakesTheLeastAndGreatestValueTimesTheMultiplier)
{
    struct Case {
        const char* name;
        QByteArray settings;
        long double least, greatest; // over the three items' twelve values, times the multiplier
        const char* bottomText;
        const char* topText;
    };
    // Kept from the float, not written as 0.1L: 0.1f is about 0.1000000015, and bounds worked out
    // from the exact tenth would be off by more than this check allows.
    const long double tenth = 0.1f; // the multiplier as the program holds it
    // The values run from -1 to 12. A multiplier of -2 swaps the ends, 12 giving -24 and -1 giving
    // 2; with 12 as the no-data value the greatest left is 9. Null texts switch off the exact
    // checks, for bounds that need only be tight.
    const std::vector<Case> cases = {
        {"no multiplier", "", -1.0L, 12.0L, "-1", "12"},
        {"a tenth", "ScaleFac=0.1\n", -1.0L * tenth, 12.0L * tenth, nullptr, nullptr},
        {"negative", "ScaleFac=-2\n", -24.0L, 2.0L, "-24", "2"},
        {"no-data value 12 in force", "NoDataUse=True\nNoDataValue=12\n", -1.0L, 9.0L, "-1", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        TForm1& f = StartWithDays(c.settings);
        ASSERT_FALSE(f.State().UseScaleSettings);
        Part(f, "RangeOfAllItems1")->trigger();
        const MainWindowState& state = f.State();
        ExpectTightOutside(state.RangeBottom, state.RangeTop, c.least, c.greatest);
        if (c.bottomText) {
            EXPECT_EQ(state.RangeBottom, static_cast<float>(c.least));
            EXPECT_EQ(Part(f, "NumberScale")->text(),
                      QStringLiteral("     Range &Bottom (%1)").arg(c.bottomText));
            EXPECT_EQ(Part(f, "ScaleTop1")->text(),
                      QStringLiteral("     Range &Top (%1)").arg(c.topText));
            EXPECT_TRUE(Settings().contains(QByteArray("ScaleMin=") + c.bottomText));
            EXPECT_TRUE(Settings().contains(QByteArray("ScaleMax=") + c.topText));
        }
        EXPECT_TRUE(state.UseScaleSettings);
        EXPECT_TRUE(Part(f, "UseScaleSettings1")->isChecked());
        EXPECT_TRUE(Settings().contains("ScaleUse=True"));
        EXPECT_EQ(questions, 0);
        // Drawn in that range: the picture of the fixed range.
        EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), Expected(f, 1));
    }
}

TEST_F(Frames, RangeOfAllItemsStandsUnderTheRangeItemsAndCopyAfterSave)
{
    TForm1& f = StartWithDays();
    QStringList names;
    for (QAction* item : Menu(f, "File1")->actions())
        names << item->objectName();
    const qsizetype save = names.indexOf("Save1");
    ASSERT_GE(save, 0);
    EXPECT_EQ(names.mid(save, 3), QStringList({"Save1", "CopyPicture1", "CopyValue1"}));
    const qsizetype top = names.indexOf("ScaleTop1");
    EXPECT_EQ(names.value(top + 1), "RangeOfAllItems1");
    // Counted by position, so an action put in between UseScaleSettings1 and ScaleTop1 breaks this
    // check even when both are still there.
    EXPECT_EQ(names.value(top - 3), "UseScaleSettings1");
    EXPECT_EQ(Part(f, "RangeOfAllItems1")->text(), "     Range of &All Items");
    EXPECT_EQ(Part(f, "CopyPicture1")->shortcut().toString(), "Ctrl+C");
    EXPECT_EQ(Part(f, "CopyValue1")->shortcut().toString(), "Ctrl+Shift+C");
}

TEST_F(Frames, CopyPutsThePictureAndTheStatusLineOnTheClipboard)
{
    TForm1& f = StartWithDays();
    Part(f, "NextItem1")->trigger();
    // Emptied first, so a picture left by anything earlier cannot pass for the copied one.
    QApplication::clipboard()->clear();
    Part(f, "CopyPicture1")->trigger();
    EXPECT_PRED_FORMAT2(tv::SamePicture,
                        QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                        f.Picture());

    f.show();
    QCoreApplication::processEvents();
    PictureView& view = ViewPart(f);
    // Column 1, row 1 is the first cell inside the margin: at 4 pixels a cell, pixel (5, 5).
    QTest::mouseMove(view.viewport(), view.PointOf(QPoint(5, 5)).toPoint());
    const QString line = f.statusBar()->currentMessage();
    // With an empty line, the comparisons below would also pass for a copy that put no text there.
    ASSERT_FALSE(line.isEmpty());
    Part(f, "CopyValue1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), line);
    // Through the menu the mouse has left the picture: the value it showed is copied.
    QTest::mouseMove(view.viewport(), QPoint(-5, -5));
    // With the status bar and the clipboard both emptied, the text can come only from a value the
    // window has kept itself.
    f.statusBar()->clearMessage();
    QApplication::clipboard()->clear();
    Part(f, "CopyValue1")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), line);
}

// ---- The small things ----------------------------------------------------------

TEST_F(Frames, AMaximisedWindowComesBackMaximised)
{
    TForm1& f = StartWithDays();
    f.show();
    f.showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.isMaximized());
    EXPECT_TRUE(f.State().Maximized);
    EXPECT_TRUE(Settings().contains("MainWindowMaximized=True"));
    form.reset();
    TForm1& again = Start();
    // Checked before show(), as the stored flag has to be in the window state by then for Qt to
    // open the window maximised.
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Settings().contains("MainWindowMaximized=False"));
    form.reset();
    EXPECT_FALSE(Start().windowState() & Qt::WindowMaximized);
}

// A grid of 400 x 3 cells, each column its own value: 1608 pixels wide at 4 a cell.
QByteArray WideGrid()
{
    // Only row 2 is given values, so rows 1 and 3 stay empty. The width counts an empty margin
    // cell on either side: (400 + 2) x 4 = 1608.
    QByteArray text = "400 1 400 3\n1 Wide\n0\n400\n";
    for (int c = 1; c <= 400; ++c)
        text += QByteArray::number(c) + " 2 " + QByteArray::number(c) + "\n";
    return text;
}

TEST_F(Frames, TheStatusLineShowsTheZoomAndTheStripKeepsItsTicksAtFit)
{
    WriteFile(QStringLiteral("wide.txt"), WideGrid());
    // A window 500 wide cannot hold 1608 pixels, so fitting has to shrink the picture to about 500
    // / 1608, or 0.31, well under the half asked for below.
    WriteSettings("[main]\nMap=" + Path("wide.txt").toUtf8()
                  + "\n[locations]\nMainWindowWidth=500\nMainWindowHeight=300\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    f.show();
    QCoreApplication::processEvents();
    PictureView& view = ViewPart(f);
    auto* zoom = Part<QLabel>(f, "ZoomText");
    view.ZoomTo(1.0);
    EXPECT_EQ(zoom->text(), "100%");
    view.ZoomTo(4.0);
    EXPECT_EQ(zoom->text(), "400%");
    view.ZoomToFit();
    ASSERT_LT(view.Zoom(), 0.5);
    EXPECT_EQ(zoom->text(), QStringLiteral("Fit %1%").arg(std::lround(view.Zoom() * 100)));

    // Narrowed, the strip's tick marks are black where shown, never grey.
    const MainWindowState& state = f.State();
    const ViewSettings settings = ViewOf(state);
    const PictureLayout layout = ComputePictureLayout(f.Model(), settings);
    const int tickRow = layout.GridHeight + 5 * settings.PixelScale;
    // Grabbed from the viewport because the check is about what is shown after shrinking; the
    // full-size picture is compared separately further down.
    const QImage shown = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = view.viewport()->devicePixelRatioF();
    for (const int x : {layout.BarLeft + layout.TickOffset, layout.BarRight - layout.TickOffset}) {
        SCOPED_TRACE(x);
        // The grab is in device pixels and PointOf answers in widget coordinates, so on a scaled
        // display the point has to be multiplied by the ratio.
        const QPointF at = view.PointOf(QPoint(x, tickRow)) * ratio;
        EXPECT_EQ(QColor(shown.pixel(at.toPoint())), QColor(Qt::black));
        // and white between them
        EXPECT_EQ(
            QColor(shown.pixel(view.PointOf(QPoint(layout.Width / 2, tickRow)).toPoint() * ratio)),
            QColor(Qt::white));
    }
    // The picture itself, and so what Save writes, is the one drawn.
    QImage expected;
    ASSERT_TRUE(DrawMapPicture(f.Model(), settings, expected));
    EXPECT_PRED_FORMAT2(tv::SamePicture, f.Picture(), expected);

    // Shift with the wheel scrolls sideways, not down.
    view.ZoomTo(1.0);
    view.ScrollTo(QPoint(0, 0));
    // One notch of the wheel, 120, is given as a vertical turn. Only the Shift key can make it a
    // sideways scroll, and the view starts at (0, 0), so a move in either direction would show.
    QWheelEvent wheel(QPointF(50, 20), view.viewport()->mapToGlobal(QPointF(50, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(view.Scroll().x(), 0);
    EXPECT_EQ(view.Scroll().y(), 0);
}

TEST_F(Frames, EscapeClosesTheNotice)
{
    TForm1& f = StartWithDays();
    f.show();
    QCoreApplication::processEvents();
    QFile::remove(Path(QStringLiteral("days.txt")));
    Part(f, "Reload1")->trigger();
    auto* notice = f.findChild<QWidget*>(QStringLiteral("FileNotice"));
    ASSERT_TRUE(notice && notice->isVisible());
    // The key goes to the picture view, so closing must not depend on the notice having the focus.
    QTest::keyClick(&ViewPart(f), Qt::Key_Escape);
    EXPECT_FALSE(notice->isVisible());
}

} // namespace
} // namespace tv::testing
