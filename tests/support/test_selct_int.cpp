/*
 * Checks a dialog that asks for a whole number within bounds, through an edit box and a scroll bar
 * that show the same number. The bar runs upside down: in 0..100 its position is 100 minus the
 * number, so 90 stands at 10. Most tests call Prepare and then act on the widgets directly,
 * watching the warning label, the thumb and the dialog's result. The last test goes through
 * SelectInteger, with a hook playing the user, to see when the caller's variable changes.
 */
#include <climits>

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/modal.h"
#include "support/selct_int.h"

#include "dialog_test_helpers.h"

namespace tv {
namespace {

// The percentage question as the main window asks it: 90 in 0..100.
class SelctIntTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The numbers are the start value, the lower and upper bound, and the step, which becomes
        // the bar's page step.
        dialog.Prepare(QStringLiteral("Map"), QStringLiteral("Percent of scale"),
                       QStringLiteral("note"), 90, 0, 100, 10);
        dialog.show();
    }
    TSelctIntDlg dialog;
};

TEST(DigitCount, CountsDecimalDigitsOfTheMagnitude)
{
    // Zero still takes one digit. The magnitude of INT32_MIN, 2147483648, does not fit a signed
    // 32-bit integer, so the count cannot rest on negating the number in that type.
    const std::pair<std::int32_t, int> cases[] = {
        {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {-100, 3}, {999999999, 9},
        {1000000000, 10}, {INT32_MAX, 10}, {INT32_MIN, 10}};
    for (const auto& [number, digits] : cases)
        EXPECT_EQ(DigitCount(number), digits) << number;
}

TEST_F(SelctIntTest, OpensWithBoundsNumberAndThumbNearTheTop)
{
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("[0 - 100]"));
    EXPECT_EQ(dialog.Edit->text(), QStringLiteral("90"));
    EXPECT_EQ(dialog.ScrollBar->minimum(), 0);
    EXPECT_EQ(dialog.ScrollBar->maximum(), 100);
    EXPECT_EQ(dialog.ScrollBar->value(), 10);
    EXPECT_EQ(dialog.ScrollBar->pageStep(), 10);
    EXPECT_EQ(dialog.Edit->width(), 29);
    EXPECT_TRUE(dialog.LblWarning->isHidden());
    EXPECT_EQ(dialog.LblWarning->geometry(), QRect(54, 4, 81, 17));
    EXPECT_EQ(dialog.LblWarning->text(), QStringLiteral("Invalid Entry!"));
    EXPECT_EQ(dialog.OKBtn->geometry(), QRect(0, 0, 24, 24));
    EXPECT_EQ(dialog.CancelBtn->geometry(), QRect(24, 0, 24, 24));
    EXPECT_EQ(dialog.OKBtn->toolTip(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.CancelBtn->toolTip(), QStringLiteral("cancel"));
    EXPECT_EQ(dialog.height(), 190);
}

TEST_F(SelctIntTest, EntriesOutsideTheBoundsOrNotWholeNumbersKeepTheDialogOpen)
{
    struct Case {
        const char* typed;
        bool valid;
        int thumb;   // typed key by key: an invalid text leaves the bar where
                     // the last valid one put it
    };
    // Typing "101" passes through 1 (thumb 99) and 10 (thumb 90) before it becomes invalid, so the
    // thumb stays at 90. "1.5" stops following after the 1, at 99. "-1" is invalid from its first
    // key and leaves the thumb at 10. "007" counts as 7, hence 93.
    const Case cases[] = {
        {"101", false, 90}, {"-1", false, 10}, {"", false, 10}, {"abc", false, 10},
        {"1.5", false, 99}, {"100", true, 0},  {"0", true, 100}, {"007", true, 93},
        {"42", true, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The rows share one dialog. Without this reset the invalid rows that expect 10 would find
        // the thumb where the previous row left it.
        dialog.ScrollBar->setValue(10);
        // An accepted row has closed the dialog, so it is shown again before the next one types.
        dialog.show();
        // A 1 left over from an accepted row would otherwise hide an OK click that did nothing.
        dialog.setResult(0);
        Type(dialog.Edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.LblWarning->isHidden(), c.valid);
        EXPECT_EQ(dialog.ScrollBar->value(), c.thumb);
        EXPECT_EQ(dialog.Edit->text(), QString::fromLatin1(c.typed));   // never rewritten

        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.isVisible(), !c.valid);
        EXPECT_EQ(dialog.result(), c.valid ? 1 : 0);
    }
}

TEST_F(SelctIntTest, ScrollBarDrivesTheEditBoxUpsideDown)
{
    struct Case {
        QAbstractSlider::SliderAction action;
        const char* shown;
    };
    // Each row starts with the thumb at 10. One step up gives 9, shown as 100 - 9 = 91; one page
    // down gives 20, shown as 80.
    const Case cases[] = {
        {QAbstractSlider::SliderToMinimum, "100"},     // thumb at the very top
        {QAbstractSlider::SliderToMaximum, "0"},       // at the very bottom
        {QAbstractSlider::SliderSingleStepSub, "91"},  // up arrow
        {QAbstractSlider::SliderPageStepAdd, "80"},    // trough below the thumb
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Setting the text moves the bar back to 10 after the previous row. The step rows are
        // relative to that position, so the check below stops the test if it is wrong.
        dialog.Edit->setText(QStringLiteral("90"));
        ASSERT_EQ(dialog.ScrollBar->value(), 10);
        dialog.ScrollBar->triggerAction(c.action);
        EXPECT_EQ(dialog.Edit->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(dialog.LblWarning->isHidden());
    }
}

TEST(SelctInt, StartOutsideTheBoundsWarnsAtOnceWithTheThumbAtTheNearerEnd)
{
    // The thumb uses the clamped number: 150 becomes 100, position 0, and -20 becomes 0, position
    // 100.
    const std::pair<std::int32_t, int> cases[] = {{150, 0}, {-20, 100}};
    for (const auto& [value, thumb] : cases) {
        SCOPED_TRACE(value);
        TSelctIntDlg dialog;
        dialog.Prepare({}, QStringLiteral("p"), {}, value, 0, 100, 10);
        // This dialog is never shown, so isVisible would be false in any case; isHidden tells
        // whether the label itself is switched off.
        EXPECT_FALSE(dialog.LblWarning->isHidden());
        EXPECT_EQ(dialog.ScrollBar->value(), thumb);
        EXPECT_EQ(dialog.Edit->text(), QString::number(value));   // not moved by the clamp
    }
}

TEST(SelctInt, WidthFollowsTheTextsAndCentresTheControls)
{
    const QString longPrompt =
        QStringLiteral("Central percentage of the colour scale used by this map item");
    struct Case {
        const char* name;
        QString prompt;
        std::int32_t max;
    };
    const Case cases[] = {
        {"long prompt", longPrompt, 100},
        {"short prompt: room for the warning", QStringLiteral("%"), 100},
        {"wide bounds", QStringLiteral("%"), 2000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSelctIntDlg dialog;
        dialog.Prepare(QStringLiteral("Map"), c.prompt, QStringLiteral("note"), 5, 0, c.max, 1);
        // The floor of 135 matches the right end of the warning label, 54 + 81. With the margins
        // of 5 on both sides the dialog is never narrower than 145.
        const int widest = std::max({dialog.Label1->width(), dialog.Label2->width(),
                                     dialog.Label3->width(), dialog.Edit->width(), 135});
        EXPECT_EQ(dialog.width(), widest + 10);
        EXPECT_GE(dialog.width(), 145);
        EXPECT_EQ(dialog.Label1->width(), dialog.Label1->sizeHint().width());
        // The division rounds down, so with an odd remainder the spare pixel falls on the right.
        for (QWidget* w : {static_cast<QWidget*>(dialog.Edit), static_cast<QWidget*>(dialog.Label1),
                           static_cast<QWidget*>(dialog.Label2), static_cast<QWidget*>(dialog.Label3),
                           static_cast<QWidget*>(dialog.ScrollBar)})
            EXPECT_EQ(w->x(), (dialog.width() - w->width()) / 2) << w->metaObject()->className();
        EXPECT_EQ(dialog.Bevel3->geometry(), QRect(0, 58, dialog.width(), 2));
    }
    TSelctIntDlg dialog;
    dialog.Prepare({}, longPrompt, {}, 5, 0, 100, 1);
    EXPECT_EQ(dialog.Label1->x(), 5);   // five pixels each side of the widest text
    // QRect::right() is the last pixel inside the rectangle, x + width - 1, hence the extra 1 to
    // get the margin.
    EXPECT_EQ(dialog.width() - dialog.Label1->geometry().right() - 1, 5);
    // Preparing the same dialog again must shrink it: the width is worked out anew and not kept
    // from the long prompt.
    dialog.Prepare({}, QStringLiteral("%"), {}, 5, 0, 100, 1);
    EXPECT_EQ(dialog.width(), 145);
}

TEST(SelctInt, SelectIntegerReturnsTheEntryOnlyOnOK)
{
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(TSelctIntDlg&)> close;
        bool accepted;
        std::int32_t after;
    };
    // The start value is 90, so a refused dialog must leave 90 behind even though 42 was typed.
    // The last row shows that an invalid entry does not block Escape.
    const Case cases[] = {
        {"OK button", "42", [](TSelctIntDlg& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); },
         true, 42},
        {"Enter in the edit box", "0", [](TSelctIntDlg& d) { QTest::keyClick(d.Edit, Qt::Key_Return); },
         true, 0},
        {"Cancel button", "42",
         [](TSelctIntDlg& d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); }, false, 90},
        {"Escape", "42", [](TSelctIntDlg& d) { QTest::keyClick(d.Edit, Qt::Key_Escape); }, false,
         90},
        {"Escape after an invalid entry", "x",
         [](TSelctIntDlg& d) { QTest::keyClick(d.Edit, Qt::Key_Escape); }, false, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook must be in place before SelectInteger is called and live until it returns,
        // because it stands in for the user while that call is running.
        HookScope hook([&](QDialog& shown) {
            auto& dialog = dynamic_cast<TSelctIntDlg&>(shown);
            dialog.show();
            // The edit box must hold the focus on opening, so that typing works without a click.
            EXPECT_EQ(dialog.focusWidget(), dialog.Edit);
            Type(dialog.Edit, QString::fromLatin1(c.typed));
            c.close(dialog);
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });
        TSelctIntDlg dialog;
        std::int32_t value = 90;
        EXPECT_EQ(dialog.SelectInteger(QStringLiteral("Map"), QStringLiteral("Percent"), {},
                                       value, 0, 100, 10),
                  c.accepted);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Map"));
    }
}

} // namespace
} // namespace tv
