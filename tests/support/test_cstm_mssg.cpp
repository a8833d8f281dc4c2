/*
 * Checks the message dialog from its button row to the functions that show it. Some tests call
 * Prepare and press keys or buttons on the dialog directly; others go through QuickNote,
 * ShowCustomMessage or PositionedMessage, where a HookScope supplies the user's part and returns
 * the result. The picture form is the global UseSmallIcons, which outlives a dialog, so the
 * fixture resets it around each test. The last test also replaces the screen and cascade globals
 * and puts them back itself.
 */
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "platform/modal.h"
#include "support/cstm_mssg.h"
#include "support/position.h"
#include "support/profile.h"

#include "dialog_test_helpers.h"

namespace tv {
namespace {

// Keeps the module's picture choice from leaking between tests.
class CstmMssgTest : public testing::Test {
protected:
    // PositionedMessage can leave this false, and a later test would then find its large pictures
    // shown.
    void SetUp() override { UseSmallIcons = true; }
    void TearDown() override { UseSmallIcons = true; }
};

TEST_F(CstmMssgTest, ButtonsLineUpFromTheLeftAndTheFirstIsDefault)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        // Buttons are 24 wide and packed in the order Yes, OK, No, so a shown button sits at 0, 24
        // or 48 depending on how many precede it.
        int yesLeft, okLeft, noLeft;   // -1: hidden
        int enter, escape;
    };
    // Enter takes the leftmost shown button. Escape prefers No, then OK, then Yes: with Yes and OK
    // at 0 and 24, Enter gives mrYes but Escape gives mrOk. Flags of 0 behave like OK alone.
    const Case cases[] = {
        {"Yes and No", ButtonYes | ButtonNo, 0, -1, 24, mrYes, mrNo},
        {"OK and No", ButtonOK | ButtonNo, -1, 0, 24, mrOk, mrNo},
        {"No alone", ButtonNo, -1, -1, 0, mrNo, mrNo},
        {"OK alone: Escape presses it", ButtonOK, -1, 0, -1, mrOk, mrOk},
        {"Yes and OK: Escape presses OK", ButtonYes | ButtonOK, 0, 24, -1, mrYes, mrOk},
        {"Yes alone: Escape presses it", ButtonYes, 0, -1, -1, mrYes, mrYes},
        {"all three", ButtonYes | ButtonOK | ButtonNo, 0, 24, 48, mrYes, mrNo},
        {"no flags still gets a way out", 0, -1, 0, -1, mrOk, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // isHidden is asked rather than isVisible because the dialog is not shown yet, and a child
        // of an unshown window is never visible. A hidden button must be disabled as well.
        auto check = [&](QToolButton* button, int left) {
            EXPECT_EQ(!button->isHidden(), left >= 0);
            EXPECT_EQ(button->isEnabled(), left >= 0);
            if (left >= 0) {
                EXPECT_EQ(button->geometry(), QRect(left, 0, 24, 24));
            }
        };
        // Each key gets a new dialog, since the first key press closes the one it is sent to.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            TCstmMssgDlg dialog;
            dialog.Prepare(QStringLiteral("Caption"), QStringLiteral("Text"), 2, c.flags);
            check(dialog.YesBtn, c.yesLeft);
            check(dialog.OKBtn, c.okLeft);
            check(dialog.NoBtn, c.noLeft);
            QToolButton* first = c.yesLeft == 0 ? dialog.YesBtn
                                 : c.okLeft == 0 ? dialog.OKBtn
                                                 : dialog.NoBtn;
            EXPECT_EQ(dialog.DefaultButton(), first);

            dialog.show();
            // Clearing the result just before the key ensures that the value checked afterwards
            // came from that key.
            dialog.setResult(mrNone);
            QTest::keyClick(&dialog, key);
            const int expected = key == Qt::Key_Return ? c.enter : c.escape;
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), expected);
        }
        // The title bar's close does what Escape does.
        TCstmMssgDlg dialog;
        dialog.Prepare(QStringLiteral("Caption"), QStringLiteral("Text"), 2, c.flags);
        dialog.show();
        dialog.setResult(mrNone);
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.escape);
    }
}

TEST_F(CstmMssgTest, ClickingAButtonGivesItsResult)
{
    TCstmMssgDlg dialog;
    dialog.Prepare(QStringLiteral("Caption"), QStringLiteral("Text"), 3,
                   ButtonYes | ButtonOK | ButtonNo);
    const std::pair<QToolButton*, int> buttons[] = {
        {dialog.YesBtn, mrYes}, {dialog.OKBtn, mrOk}, {dialog.NoBtn, mrNo}};
    // One dialog serves all three clicks: each click hides it, so it is shown again before the
    // next button is tried.
    for (const auto& [button, result] : buttons) {
        SCOPED_TRACE(button->toolTip().toStdString());
        dialog.show();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), result);
    }
}

TEST_F(CstmMssgTest, ShowsTheOnePictureOfTheKindInTheChosenForm)
{
    // Designed tops of the large pictures by kind; every small one sits at 31.
    const int largeTops[] = {28, 29, 28, 24, 28, 28};
    for (bool small : {true, false}) {
        // Kinds 6 and 7 lie beyond the six pictures, so for them every picture must stay hidden.
        for (int kind = 0; kind <= 7; ++kind) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (small ? " small" : " large"));
            UseSmallIcons = small;
            TCstmMssgDlg dialog;
            // A picture left over from an earlier message is hidden again.
            dialog.Prepare({}, {}, static_cast<MessageKind>((kind + 1) % 6), ButtonOK);
            // The earlier message used (kind + 1) % 6, which differs from `kind` in every round: 5
            // is preceded by 0, and 7 by 2. A picture that was not hidden again would therefore
            // show up below.
            dialog.Prepare(QStringLiteral("Caption"), QStringLiteral("Text"),
                           static_cast<MessageKind>(kind), ButtonOK);
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(!dialog.SmallPictures[k]->isHidden(), small && k == kind) << k;
                EXPECT_EQ(!dialog.LargePictures[k]->isHidden(), !small && k == kind) << k;
            }
            // The arrays hold no entry to index for these kinds.
            if (kind >= 6)
                continue;
            const QLabel* shown = (small ? dialog.SmallPictures : dialog.LargePictures)[kind];
            EXPECT_EQ(shown->pos(), QPoint(0, small ? 31 : largeTops[kind]));
            const QSize picture = small ? QSize(32, 32) : QSize(48, 64);
            EXPECT_EQ(shown->pixmap().size(), picture);
            EXPECT_FALSE(shown->pixmap().toImage().isNull());
        }
    }
}

TEST_F(CstmMssgTest, FixedSizeAndCarriageReturnsBreakLines)
{
    struct Case {
        const char* name;
        QString message, shown;
    };
    const Case cases[] = {
        {"one break", "File\rnot found", "File\nnot found"},
        {"two in a row leave an empty line", "a\r\rb", "a\n\nb"},
        {"CR LF is one break", "a\r\nb", "a\nb"},
        {"markup shown as typed", "<b>x</b>", "<b>x</b>"},
        {"cut to 255 characters", QString(300, 'w'), QString(255, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCstmMssgDlg dialog;
        dialog.Prepare(QStringLiteral("Caption"), c.message, 0, ButtonOK);
        EXPECT_EQ(dialog.MssgField->text(), c.shown);
        EXPECT_EQ(dialog.size(), QSize(422, 181));
        // The panel ends at 56 + 361 = 417 and 24 + 153 = 177, leaving 5 pixels at the right and 4
        // at the bottom of the 422 x 181 box.
        EXPECT_EQ(dialog.Panel->geometry(), QRect(56, 24, 361, 153));
        EXPECT_EQ(dialog.MssgField->geometry(), QRect(0, 0, 361, 153));
        EXPECT_TRUE(dialog.MssgField->wordWrap());
    }
    TCstmMssgDlg dialog;
    dialog.Prepare(QStringLiteral("Caption"), QString(2000, 'x'), 0, ButtonOK);
    EXPECT_EQ(dialog.size(), QSize(422, 181));   // a long message never grows the box
}

TEST_F(CstmMssgTest, OffscreenWithoutHookWritesToStandardErrorAndTakesTheDefault)
{
    // The expectations below hold only offscreen, so the test ends here on any other platform.
    ASSERT_TRUE(IsOffscreen());
    testing::internal::CaptureStderr();
    QuickNote(QStringLiteral("File not found!\rLine 2"));
    TCstmMssgDlg dialog;
    const int result = ShowCustomMessage(dialog, QStringLiteral("Question"),
                                         QStringLiteral("Go on?"), 3, ButtonYes | ButtonNo);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each message is written as caption, colon and text, with the carriage return already turned
    // into a line break. The default is the leftmost button, here Yes.
    EXPECT_EQ(err, "Quick Note: File not found!\nLine 2\nQuestion: Go on?\n");
    EXPECT_EQ(result, mrYes);
}

TEST_F(CstmMssgTest, QuickNoteIsAnInformationNoteWithOK)
{
    // Without this flag the test would pass if the hook were never called, as its checks would not
    // run.
    bool seen = false;
    HookScope hook([&](QDialog& shown) {
        // A cast to a reference throws for any other dialog type, so a wrong dialog cannot pass
        // unnoticed.
        auto& dialog = dynamic_cast<TCstmMssgDlg&>(shown);
        seen = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quick Note"));
        EXPECT_EQ(dialog.MssgField->text(), QStringLiteral("Bad PIXEL value"));
        EXPECT_FALSE(dialog.SmallPictures[2]->isHidden());
        EXPECT_EQ(dialog.DefaultButton(), dialog.OKBtn);
        EXPECT_EQ(dialog.OKBtn->pos(), QPoint(0, 0));
        EXPECT_EQ(dialog.pos(), QPoint(558, 80));
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        dialog.show();
        // Key_Enter is the keypad's key; the button tests above press Key_Return.
        QTest::keyClick(&dialog, Qt::Key_Enter);
        return dialog.result();
    });
    QuickNote(QStringLiteral("Bad PIXEL value"));
    EXPECT_TRUE(seen);
}

TEST_F(CstmMssgTest, PositionedMessageSetsThePictureFormForLaterNotes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TProfile profile;
    profile.FileName = dir.filePath(QStringLiteral("tessaview.INI"));
    QWidget mainWindow;
    mainWindow.move(100, 50);
    PositionOffset offset;
    // Saved only after the ASSERT above, which could leave the test early; the order must match
    // the restoring lines at the end.
    const std::array<std::int16_t, 4> saved{CascadeStepX, CascadeStepY, ScreenWidth,
                                            ScreenHeight};
    CascadeStepX = 3;
    CascadeStepY = 22;
    ScreenWidth = 1024;
    ScreenHeight = 768;

    bool gearLarge = false;
    bool infoLarge = false;
    {
        // The block ends this hook before the next is installed, because a HookScope clears
        // whatever hook is set when it is destroyed.
        HookScope hook([&](QDialog& shown) {
            auto& dialog = dynamic_cast<TCstmMssgDlg&>(shown);
            gearLarge = !dialog.LargePictures[5]->isHidden();
            // The main window's 100, 50 plus one cascade step of 3, 22.
            EXPECT_EQ(dialog.pos(), QPoint(103, 72));
            dialog.move(dialog.pos() + QPoint(100, 0));   // the user drags it
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return dialog.result();
        });
        const std::int16_t result = PositionedMessage(
            &mainWindow, profile, &mainWindow, offset, QStringLiteral("AboutMsgDlgLoc"), 1,
            QStringLiteral("About"), QStringLiteral("Tessaview"), 5, ButtonOK | ButtonNo, false);
        // Escape chooses No over OK, as in the button table.
        EXPECT_EQ(result, mrNo);
    }
    EXPECT_TRUE(gearLarge);
    // The last argument of PositionedMessage stays in force after the call, which is why the later
    // QuickNote shows its large picture.
    EXPECT_FALSE(UseSmallIcons);
    // The drag ended at x 203, and 203 - 100 = 103 is stored relative to the main window. Y still
    // equals its cascade step of 22, so no key is written for it.
    EXPECT_EQ(ReadIniString(profile.FileName, QStringLiteral("locations"),
                            QStringLiteral("AboutMsgDlgLocX"), {}),
              QStringLiteral("103"));
    EXPECT_EQ(ReadIniString(profile.FileName, QStringLiteral("locations"),
                            QStringLiteral("AboutMsgDlgLocY"), QStringLiteral("<missing>")),
              QStringLiteral("<missing>"));
    {
        HookScope hook([&](QDialog& shown) {
            infoLarge = !dynamic_cast<TCstmMssgDlg&>(shown).LargePictures[2]->isHidden();
            return int(mrOk);
        });
        QuickNote(QStringLiteral("later"));
    }
    EXPECT_TRUE(infoLarge);

    CascadeStepX = saved[0];
    CascadeStepY = saved[1];
    ScreenWidth = saved[2];
    ScreenHeight = saved[3];
}

} // namespace
} // namespace tv
