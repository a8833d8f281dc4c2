// The map and scale commands and About, with the questions answered through
// the modal hook as a user would answer them.

#include <functional>

#include <QAction>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "form_fixture.h"
#include "map/data_file.h"
#include "platform/ini_file.h"
#include "support/cstm_mssg.h"
#include "support/selct_int.h"
#include "support/slct_sngl.h"

namespace tv::testing {
namespace {

// Triggers the window's menu commands and checks the state, the stored settings, the captions and
// the picture they leave behind. Questions reach a modal hook, where Answer types a reply or
// presses Escape and records what was asked; file dialogs have hooks of their own. A hook stays in
// force until it is replaced, so it must be set before the command that asks. Mark and Recomposed
// bracket a command to tell whether it drew the picture anew.
class Commands : public FormFixture {
protected:
    // Data file and settings must both be written before Start, which loads the map that the
    // settings name.
    TForm1& StartWithMap()
    {
        WriteExample();
        WriteSettings("[main]\nMap=" + Path("small.txt").toUtf8() + "\n");
        TForm1& f = Start();
        EXPECT_TRUE(f.State().MapLoaded);
        return f;
    }

    // Answers every question by typing `text` (when given) and pressing OK,
    // or by pressing Escape when `text` is null.
    void Answer(const char* text)
    {
        // The pointer, not the text, is captured, so the text must live as long as the hook; the
        // tests pass literals. One call serves any number of questions, and each is recorded
        // before it is answered.
        SetModalHook([this, text](QDialog& dialog) {
            ++questions;
            captions << dialog.windowTitle();
            places << dialog.pos();
            // The whole-number question spreads its prompt over two labels, the second holding the
            // bounds, as in "[0 - 100]"; the other number question has one label.
            if (auto* entry = qobject_cast<TSelctIntDlg*>(&dialog)) {
                prompts << entry->Label1->text() + " " + entry->Label2->text();
                return Finish(dialog, entry->Edit, [entry] { entry->OKBtnClick(); }, text);
            }
            if (auto* entry = qobject_cast<TSlctSnglDlg*>(&dialog)) {
                prompts << entry->Label1->text();
                return Finish(dialog, entry->Edit, [entry] { entry->OKBtnClick(); }, text);
            }
            // Any other dialog is counted but gets 0, with nothing typed or pressed.
            return 0;
        });
    }

    // The two dialog types each have their own OKBtnClick, so the caller passes the press as a
    // callable and the rest is shared.
    template <typename PressOk>
    static int Finish(QDialog& dialog, QLineEdit* edit, PressOk pressOk, const char* text)
    {
        // Null means cancel, while an empty string would clear the entry and press OK.
        if (!text) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        }
        // Selecting first makes the typed text replace the number already in the field instead of
        // being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        pressOk();
        return dialog.result();
    }

    // A picture painted over with black shows whether a composition ran.
    // Drawing the picture anew changes its cache key; showing it does not.
    void Mark(const TForm1& f) { marked = f.Picture().cacheKey(); }
    // Compares with the last Mark, so take a new one right before each command under test; without
    // one the comparison is against 0.
    bool Recomposed(const TForm1& f) const { return f.Picture().cacheKey() != marked; }
    qint64 marked = 0;

    // These records grow over a whole test; a further call of Answer does not reset them.
    int questions = 0;
    QStringList captions;
    QStringList prompts;
    QList<QPoint> places;
};

TEST_F(Commands, ChoosingAMapItemAsksForItsPercentage)
{
    TForm1& f = StartWithMap();
    EXPECT_EQ(questions, 0);   // the load itself does not ask
    Answer("55");
    // The number 2 runs through the whole test: it is the menu item, the current map, the index of
    // the percentage and the ending of its settings key.
    TForm1::ItemAt(Menu(f, "Map1"), 2)->trigger();
    EXPECT_EQ(questions, 1);
    // value(0) gives an empty string if nothing was asked, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(captions.value(0), "Enter A Number");
    EXPECT_EQ(prompts.value(0), "What central part of the color scale is to be used (%)? [0 - 100]");
    EXPECT_EQ(f.State().CurrentMap, 2);
    EXPECT_EQ(f.State().CentralPercent[2], 55);
    EXPECT_EQ(TForm1::ItemAt(Menu(f, "Map1"), 2)->text(), "Temperature [55%]");
    EXPECT_TRUE(TForm1::ItemAt(Menu(f, "Map1"), 2)->isChecked());
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapScaleRangeFraction2", ""), "55");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "MapProperty", ""), "2");

    // The same item again asks again; Cancel keeps the percentage but still selects and composes.
    Answer(nullptr);
    Mark(f);
    TForm1::ItemAt(Menu(f, "Map1"), 2)->trigger();
    EXPECT_EQ(questions, 1 + 1);
    EXPECT_EQ(f.State().CentralPercent[2], 55);
    EXPECT_TRUE(Recomposed(f));
}

TEST_F(Commands, WithNobodyToAnswerAQuestionCountsAsCancelled)
{
    // Offscreen and without a hook: the command must neither hang nor change the number.
    TForm1& f = StartWithMap();
    // Puts in 42 first, so that an unchanged number can be told from one reset or overwritten
    // later on.
    AnswerWith("42");
    TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
    ASSERT_EQ(f.State().CentralPercent[1], 42);
    // An empty function removes the hook; from here on nobody answers.
    SetModalHook({});
    TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
    Part(f, "ScaleTop1")->trigger();
    Part(f, "Load1")->trigger();
    EXPECT_EQ(f.State().CentralPercent[1], 42);
    EXPECT_EQ(f.State().RangeTop, 1.0f);
    EXPECT_TRUE(f.State().MapLoaded);
}

TEST_F(Commands, PercentagesAtTheBoundsAreTakenAndBeyondRefused)
{
    TForm1& f = StartWithMap();
    // The cases build on each other, since a refused entry keeps what the case before it left:
    // 101, -1 and abc all leave the 100 in place. The closing 37 shows that a valid number is
    // still taken after refusals.
    const struct {
        const char* typed;
        int kept;
    } cases[] = {{"0", 0}, {"100", 100}, {"101", 100}, {"-1", 100}, {"abc", 100}, {"37", 37}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Answer(c.typed);
        TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
        EXPECT_EQ(f.State().CentralPercent[1], c.kept);
    }
}

TEST_F(Commands, ScaleChoicesRecomposeAndAreStored)
{
    TForm1& f = StartWithMap();
    TForm1::ItemAt(Menu(f, "ColorScale1"), 11)->trigger();
    TForm1::ItemAt(Menu(f, "PixelScale1"), 2)->trigger();
    // Each trigger flips the inversion. The first one stores False, so the window starts out
    // inverted, and the second brings True back.
    Part(f, "CSN20")->trigger();
    EXPECT_EQ(f.windowTitle(), "small.txt, Depth (Terrain, 2 pixels/cell, )");
    // Three columns and a cell of margin on either side are 5 cells, at 2 pixels each.
    EXPECT_EQ(f.Picture().width(), 10);
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ColorScale", ""), "11");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "2");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Invert", ""), "False");
    Part(f, "CSN20")->trigger();
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Invert", ""), "True");
}

TEST_F(Commands, ReducedScalesDrawSmallerPicturesAndStoreBesideAScaleOfOne)
{
    TForm1& f = StartWithMap();
    Part(f, "PCR4")->trigger();
    // A reduction is held beside a whole scale of 1 and never replaces it, so the two keys in the
    // settings are always read together.
    EXPECT_EQ(f.State().PixelScale, 1);
    EXPECT_EQ(f.State().PixelReduction, 4);
    EXPECT_TRUE(Part(f, "PCR4")->isChecked());
    EXPECT_FALSE(Part(f, "PCN1")->isChecked());
    EXPECT_TRUE(f.windowTitle().contains("1/4 pixel/cell")) << f.windowTitle().toStdString();
    EXPECT_EQ(f.Picture().width(), 3); // one cell of the 3 x 2 grid, and the margin
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "1");
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleReduction", ""), "4");

    // Larger and Smaller step through the halvings up into the whole
    // scales, and from those down to 1 only.
    const struct {
        // The steps go on from 1/4: down to 1/8, up through 1/4 and 1/2 to full size, on to 2
        // pixels and back to 1. The last Smaller changes nothing, because stepping down from a
        // whole scale does not enter the reductions.
        const char* step;
        int scale, reduction;
    } steps[] = {{"SmallerPixels", 1, 8}, {"LargerPixels", 1, 4}, {"LargerPixels", 1, 2},
                 {"LargerPixels", 1, 1},  {"LargerPixels", 2, 1}, {"SmallerPixels", 1, 1},
                 {"SmallerPixels", 1, 1}};
    for (const auto& s : steps) {
        Part(f, s.step)->trigger();
        EXPECT_EQ(f.State().PixelScale, s.scale) << s.step;
        EXPECT_EQ(f.State().PixelReduction, s.reduction) << s.step;
    }
    // 1/64 is the end of the reductions, so Smaller leaves it as it is.
    Part(f, "PCR64")->trigger();
    Part(f, "SmallerPixels")->trigger();
    EXPECT_EQ(f.State().PixelReduction, 64);
    // Choosing a whole scale has to clear the reduction as well, or the picture would stay
    // reduced.
    TForm1::ItemAt(Menu(f, "PixelScale1"), 3)->trigger();
    EXPECT_EQ(f.State().PixelScale, 3);
    EXPECT_EQ(f.State().PixelReduction, 1);
    EXPECT_TRUE(Part(f, "PCN3")->isChecked());
    EXPECT_FALSE(Part(f, "PCR64")->isChecked());
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "Scale", ""), "3");
    // The default "gone" differs from the expected "1", which shows that the key is written out
    // and not dropped when there is no reduction.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleReduction", "gone"), "1");
}

TEST_F(Commands, UseScaleSettingsWritesTrueThenFalseAndRecomposesEachTime)
{
    TForm1& f = StartWithMap();
    Mark(f);
    Part(f, "UseScaleSettings1")->trigger();
    EXPECT_TRUE(Part(f, "UseScaleSettings1")->isChecked());
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleUse", ""), "True");
    EXPECT_TRUE(Recomposed(f));
    // The first recomposition has already changed the key, so without a new mark the check after
    // the second trigger would pass by itself.
    Mark(f);
    Part(f, "UseScaleSettings1")->trigger();
    EXPECT_FALSE(Part(f, "UseScaleSettings1")->isChecked());
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleUse", ""), "False");
    EXPECT_TRUE(Recomposed(f));

    // Through the menu, as a click: one turn of the mark per click.
    Part(f, "UseScaleSettings1")->trigger();
    EXPECT_TRUE(Part(f, "UseScaleSettings1")->isChecked());
}

TEST_F(Commands, RangeCommandsStoreTheTextAndRebuildTheCaption)
{
    TForm1& f = StartWithMap();
    Answer("2.5");
    Mark(f);
    Part(f, "ScaleTop1")->trigger();
    EXPECT_EQ(prompts.value(0), "What is the value of the top of the range to be used?");
    EXPECT_EQ(f.State().RangeTop, 2.5f);
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleMax", ""), "2.5");
    EXPECT_EQ(Part(f, "ScaleTop1")->text(), "     Range &Top (2.5)");
    EXPECT_FALSE(Recomposed(f));   // the fixed range is off

    Answer("0.1");
    Part(f, "Multiplier1")->trigger();
    EXPECT_EQ(f.State().Multiplier, 0.1f);
    // The number is kept as a float, and 0.1 has no exact float. Written out with 15 digits, the
    // nearest one reads 0.100000001490116, in the file and the caption alike; 2.5 is exact and
    // stays short.
    EXPECT_EQ(ReadIniString(SettingsPath(), "main", "ScaleFac", ""), "0.100000001490116");
    EXPECT_EQ(Part(f, "Multiplier1")->text(), "     &Multiplier (0.100000001490116)");

    // Cancel, and a value already stored, leave file and caption alone.
    const QByteArray before = Settings();
    Answer(nullptr);
    Part(f, "NumberScale")->trigger();
    // 0 is what the range bottom already holds, so pressing OK must write nothing. The whole
    // settings file is compared, which would also show a change to any other key.
    Answer("0");
    Part(f, "NumberScale")->trigger();
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(Part(f, "NumberScale")->text(), "     Range &Bottom (0)");

    // With the fixed range on, a new bottom does change the picture. The mark is taken after this
    // command, because switching the range recomposes too.
    Part(f, "UseScaleSettings1")->trigger();
    Answer("-4");
    Mark(f);
    Part(f, "NumberScale")->trigger();
    EXPECT_EQ(Part(f, "NumberScale")->text(), "     Range &Bottom (-4)");
    EXPECT_TRUE(Recomposed(f));
}

TEST_F(Commands, AllNumberQuestionsShareOnePlaceAndAboutKeepsItsOwn)
{
    TForm1& f = StartWithMap();
    f.move(300, 200);
    // Moves each question 100 pixels to the right, as a user dragging it would, and returns 2, the
    // result of a cancelled number question.
    SetModalHook([this](QDialog& dialog) {
        places << dialog.pos();
        dialog.move(dialog.pos() + QPoint(100, 0));
        return 2;
    });
    TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger();
    Part(f, "ScaleTop1")->trigger();
    ASSERT_EQ(places.size(), 2);
    // The second question opens where the first was left, although they are of different types and
    // the first was cancelled.
    EXPECT_EQ(places[1], places[0] + QPoint(100, 0));
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "CstmMssgDlgLocX", ""),
              QString::number(f.State().DialogOffset.X));
    // Getting the default back shows that the number questions wrote no place for About.
    EXPECT_EQ(ReadIniString(SettingsPath(), "locations", "AboutMsgDlgLocX", "none"), "none");
}

// Every question the window asks has a title bar with a close button and
// neither minimise nor maximise; Escape closes it as its button does; and a
// main window minimised under a question comes back.
TEST_F(Commands, EveryDialogHasACloseButtonOnlyAndKeepsTheMainWindowShown)
{
    TForm1& f = StartWithMap();
    f.show();
    QCoreApplication::processEvents();
    // Escape gives 2, a cancel, in the four number questions, and 1, the same as OK, in the two
    // messages that have nothing to cancel.
    const struct {
        const char* what;
        std::function<void()> ask;
        int escapeResult;
    } cases[] = {
        {"the percentage question", [&] { TForm1::ItemAt(Menu(f, "Map1"), 1)->trigger(); }, 2},
        {"Range Bottom", [&] { Part(f, "NumberScale")->trigger(); }, 2},
        {"Range Top", [&] { Part(f, "ScaleTop1")->trigger(); }, 2},
        {"Multiplier", [&] { Part(f, "Multiplier1")->trigger(); }, 2},
        {"About", [&] { Part(f, "About")->trigger(); }, 1},
        {"a Quick Note", [&] { QuickNote(QStringLiteral("note")); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int shown = 0;
        bool restored = false;
        // -1 stands for a dialog that did not close, so it matches none of the expected results.
        int escape = -1;
        SetModalHook([&](QDialog& dialog) {
            ++shown;
            const Qt::WindowFlags flags = dialog.windowFlags();
            // The window type is a value spread over several bits, so it is masked out and
            // compared whole; testing single bits would let other types through.
            EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
            EXPECT_TRUE(flags & Qt::WindowTitleHint);
            EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
            // With this hint Qt leaves out its default title bar buttons, so the buttons are just
            // those that the flags name.
            EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
            EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
            // The window manager minimises the main window under the question.
            f.setWindowState(Qt::WindowMinimized);
            // The window answers the change of state while events are handled, so they must run
            // before its state is read.
            QCoreApplication::processEvents();
            restored = !f.isMinimized();
            // Shown first, so that being invisible after Escape means that the key closed it and
            // not that it never opened.
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            escape = dialog.isVisible() ? -1 : dialog.result();
            return dialog.result();
        });
        c.ask();
        // The hook holds references to this pass's local variables, so it must be gone before they
        // are.
        SetModalHook({});
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(restored);
        EXPECT_EQ(escape, c.escapeResult);
    }
}

TEST_F(Commands, AboutShowsTheLargeGearAndOneOkButton)
{
    TForm1& f = Start();
    QString caption, text;
    bool largeGear = false, okOnly = false;
    SetModalHook([&](QDialog& dialog) {
        auto* box = qobject_cast<TCstmMssgDlg*>(&dialog);
        // For any other dialog the caption stays empty and both flags false, so the checks after
        // the command fail.
        if (!box)
            return 0;
        caption = box->windowTitle();
        text = box->MssgField->text();
        // isHidden tells what was hidden on purpose. isVisible would be false for every part as
        // long as the dialog itself is not on the screen.
        largeGear = !box->LargePictures[5]->isHidden() && box->SmallPictures[5]->isHidden();
        okOnly = !box->OKBtn->isHidden() && box->YesBtn->isHidden() && box->NoBtn->isHidden()
              && box->OKBtn->x() == 0;
        return 1;
    });
    Part(f, "About")->trigger();
    EXPECT_EQ(caption, "About Tessaview");
    EXPECT_TRUE(largeGear);
    EXPECT_TRUE(okOnly);
    const QString paragraph = QStringLiteral(
        "Maps variables with preferences.  Optional command line must use \"LOAD=\", \"MAP=\", "
        "\"SAVE=\", \"COLOR=\", \"INVERT=\", \"PIXEL=\", \"FACT=\", \"RANGE=\", and \"UNIT=\", in "
        "any order and optionally \"MULT=\" and \"POSTER=\".");
    // Guards the 206 used below: 204 characters of paragraph and two carriage returns, after which
    // the credits begin.
    ASSERT_EQ(paragraph.size(), 204);
    EXPECT_EQ(AboutText.left(206), paragraph + "\r\r");
    const QStringList credits = AboutText.mid(206).split(QLatin1Char('\r'));
    EXPECT_EQ(credits.size(), 2);
    EXPECT_FALSE(credits.value(0).isEmpty());
    EXPECT_FALSE(credits.value(1).isEmpty());
    // With 206 characters taken before them, the credits have at most 49, the carriage return
    // between the two lines included.
    EXPECT_LE(AboutText.size(), 255);
    // The field breaks lines at the carriage returns.
    EXPECT_EQ(text.count(QLatin1Char('\r')), 0);
    EXPECT_TRUE(text.startsWith(paragraph)) << text.toStdString();
    EXPECT_FALSE(UseSmallIcons);
    UseSmallIcons = true;
}

TEST_F(Commands, TheFirstLoadOpensInTheRememberedMapsFolderAndOffersAllFiles)
{
    QDir(folder.path()).mkdir("maps");
    const QString data = WriteExample("maps/small.txt");
    WriteSettings("[main]\nMap=" + data.toUtf8() + "\n");
    TForm1& f = Start();
    ASSERT_TRUE(f.State().MapLoaded);
    QList<FileDialogRequest> seen;
    // Returning no name is a cancelled dialog, so both requests are recorded and nothing is
    // loaded.
    SetFileDialogHook([&](const FileDialogRequest& request) -> std::optional<QString> {
        seen << request;
        return std::nullopt;
    });
    Part(f, "Load1")->trigger();
    Part(f, "Load1")->trigger();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].InitialFolder, Path("maps"));
    // Only the first Load starts in the remembered map's folder; the second starts in
    // LastDirectory, which is the folder above it here.
    EXPECT_EQ(seen[1].InitialFolder, f.State().LastDirectory);
    EXPECT_EQ(f.State().LastDirectory, folder.path());   // a cancelled Load changes nothing
    // Raster files come after these where the program reads them.
    ASSERT_EQ(seen[0].Filters.size(), RasterFilesSupported() ? 3u : 2u);
    EXPECT_EQ(seen[0].Filters[0].Text, "Text files (*.txt *.TXT)");
    // This suffix belongs to the filter, and the empty one of All files means that nothing is
    // added to a name.
    EXPECT_EQ(seen[0].Filters[0].Suffix, "txt");
    EXPECT_EQ(seen[0].Filters[1].Text, "All files (*)");
    EXPECT_EQ(seen[0].Filters[1].Suffix, "");

    // A file without a suffix, chosen under All files, is read as it is named.
    WriteFile("maps/survey", ReadFile("maps/small.txt"));
    // The 1 is the index of the chosen filter, All files, so the name must not become survey.txt.
    SetFileDialogAnswerHook([&](const FileDialogRequest&) -> std::optional<FileDialogAnswer> {
        return FileDialogAnswer{Path("maps/survey"), 1};
    });
    Part(f, "Load1")->trigger();
    EXPECT_TRUE(f.State().MapLoaded);
    EXPECT_EQ(f.State().MapFileName, Path("maps/survey"));
}

TEST_F(Commands, SaveOffersPngBesideBmpAndTheFormatFollowsTheName)
{
    TForm1& f = StartWithMap();
    FileDialogRequest seen;
    // Each call installs an answer for one name and filter and then runs Save; seen keeps the
    // latest request.
    const auto save = [&](const QString& typed, int filter) {
        SetFileDialogAnswerHook([&, typed, filter](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
            seen = request;
            return FileDialogAnswer{Path(typed), filter};
        });
        Part(f, "Save1")->trigger();
    };
    // The four saves cover both ways to a format. A name without a suffix takes the filter's, so
    // "chosen" with filter 1 becomes chosen.png and "plain" with filter 0 plain.bmp. A typed
    // suffix wins over the filter, so typed.png is a PNG although bitmaps were selected.
    save("chosen", 1);
    ASSERT_EQ(seen.Filters.size(), 2u);
    EXPECT_EQ(seen.Filters[0].Text, "Bitmaps (*.bmp)");
    EXPECT_EQ(seen.Filters[1].Text, "PNG images (*.png)");
    save("typed.png", 0);
    save("typed.bmp", 1);
    save("plain", 0);
    const struct {
        const char* file;
        const char* format;
    } cases[] = {{"chosen.png", "png"}, {"typed.png", "png"}, {"typed.bmp", "bmp"}, {"plain.bmp", "bmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QImageReader reader(Path(c.file));
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        // A reader may hand the picture back in another pixel format, so it is converted before
        // the two are compared.
        EXPECT_PRED_FORMAT2(SamePicture, reader.read().convertToFormat(QImage::Format_RGB32), f.Picture());
    }
}

TEST_F(Commands, SaveAsksBeforeReplacingAFile)
{
    TForm1& f = StartWithMap();
    // The text is no bitmap, so a replaced file can be told from a kept one by its content and by
    // its format.
    WriteFile("old.bmp", "keep me");
    QStringList questions;
    // Captured by reference, so changing it below changes the reply without setting a new hook.
    int answer = QMessageBox::No;
    SetModalHook([&](QDialog& dialog) {
        // The cast is unchecked: it holds only as long as the replace question is the one dialog
        // that Save opens here.
        questions << static_cast<QMessageBox&>(dialog).text();
        return answer;
    });
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return Path("old.bmp"); });
    Part(f, "Save1")->trigger();
    // Comparing the whole list also shows that it was asked just once; this must come before the
    // second Save, which asks again.
    EXPECT_EQ(questions, QStringList({"old.bmp already exists.\nDo you want to replace it?"}));
    EXPECT_EQ(ReadFile("old.bmp"), "keep me");
    answer = QMessageBox::Yes;
    Part(f, "Save1")->trigger();
    EXPECT_EQ(QImageReader(Path("old.bmp")).format(), "bmp");
}

} // namespace
} // namespace tv::testing
