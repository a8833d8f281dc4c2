/*
 * Checks a dialog that asks for a single-precision number in an edit box. Typed text is parsed
 * into EnteredValue, and a text that is no finite float raises the warning and keeps the dialog
 * open on OK. Prepare alone serves the tests of parsing, display and layout. Answer runs the full
 * SelectReal call with a hook playing the user, which shows what the caller's variable holds
 * afterwards.
 */
#include <cfloat>
#include <cmath>
#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/modal.h"
#include "support/slct_sngl.h"

#include "dialog_test_helpers.h"

namespace tv {
namespace {

// Runs SelectReal on `value`, typing `typed` and closing with `close`.
bool Answer(float& value, const QString& typed, const std::function<void(TSlctSnglDlg&)>& close)
{
    // Set up before SelectReal is called, since the typing and closing happen while that call
    // runs. The result handed back here decides what the caller sees as accepted or refused.
    HookScope hook([&](QDialog& shown) {
        auto& dialog = dynamic_cast<TSlctSnglDlg&>(shown);
        dialog.show();
        EXPECT_EQ(dialog.focusWidget(), dialog.Edit);
        Type(dialog.Edit, typed);
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    // The dialog ends with this function, so a test sees just the returned answer and what was
    // written to `value`.
    TSlctSnglDlg dialog;
    return dialog.SelectReal(QStringLiteral("Range"), QStringLiteral("Bottom of range"), {},
                             value);
}

// A named function, so that it can be passed as the `close` action as well as called directly.
void PressOK(TSlctSnglDlg& dialog)
{
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
}

// Run with a point as the decimal separator (ctest sets LC_ALL=C.UTF-8).
TEST(SlctSngl, EntriesThatAreNumbersCloseOnOKOthersWarn)
{
    struct Case {
        const char* typed;
        bool valid;
        float entered;
    };
    // The limit is what rounds to a finite float, not FLT_MAX as written: FLT_MAX is about
    // 3.40282347E38 and the halfway point to 2^128 about 3.40282357E38. 3.4028235E38 therefore
    // rounds down and is accepted, 3.4028236E38 is not. Too small a number is no error and becomes
    // 0.
    const Case cases[] = {
        {"2.5", true, 2.5f},
        {"-3", true, -3.0f},
        {"1E3", true, 1000.0f},
        {"0", true, 0.0f},
        {"1E-50", true, 0.0f},                 // rounds to the nearest float, zero
        {"3.40282346638529E38", true, FLT_MAX},  // how the largest float is shown
        {"3.4028235E38", true, FLT_MAX},       // below the halfway point to 2^128
        {"3.4028236E38", false, 0},            // above it: would be infinity as a float
        {"1E39", false, 0},
        {"-1E39", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
        {"2,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TSlctSnglDlg dialog;
        // The start value is valid and the warning is checked before typing, so a warning seen
        // later comes from the typed text.
        dialog.Prepare(QStringLiteral("Range"), QStringLiteral("Top"), {}, 7.0f);
        EXPECT_TRUE(dialog.LblWarning->isHidden());
        dialog.show();
        dialog.setResult(0);
        Type(dialog.Edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.LblWarning->isHidden(), c.valid);
        PressOK(dialog);
        EXPECT_EQ(dialog.isVisible(), !c.valid);
        EXPECT_EQ(dialog.result(), c.valid ? 1 : 0);
        if (c.valid) {
            EXPECT_EQ(dialog.EnteredValue, c.entered);
        } else {
            // A refused 1E39 must not leave an infinity behind in the field.
            EXPECT_TRUE(std::isfinite(dialog.EnteredValue));
        }
    }
}

TEST(SlctSngl, InvalidEntryKeepsTheLastValidNumber)
{
    TSlctSnglDlg dialog;
    // Starting from 1 tells the two possible fallbacks apart: 2.5 at the end is the last valid
    // entry, not the prepared value.
    dialog.Prepare({}, QStringLiteral("Top"), {}, 1.0f);
    Type(dialog.Edit, QStringLiteral("2.5"));
    Type(dialog.Edit, QStringLiteral("2.5x"));
    EXPECT_FALSE(dialog.LblWarning->isHidden());
    EXPECT_EQ(dialog.EnteredValue, 2.5f);
}

TEST(SlctSngl, ShowsTheDigitsOfTheExactFloat)
{
    // The box shows up to 15 significant digits of the stored float, so 0.1f appears as
    // 0.100000001490116. Trailing zeros are dropped, as in "0.5" and "1".
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.100000001490116"}, {1.0f, "1"}, {0.0f, "0"}, {0.5f, "0.5"}, {-3.0f, "-3"}};
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(shown);
        TSlctSnglDlg dialog;
        dialog.Prepare({}, QStringLiteral("Top"), {}, value);
        EXPECT_EQ(dialog.Edit->text(), QString::fromLatin1(shown));
        EXPECT_TRUE(dialog.LblWarning->isHidden());
        // Nothing was typed, so Prepare itself has to fill EnteredValue.
        EXPECT_EQ(dialog.EnteredValue, value);   // OK at once returns the same float
    }
}

TEST(SlctSngl, EnteredTenthRoundsToTheNearestFloatAndShowsSoOnReopening)
{
    float value = 7.0f;
    // The rest makes sense only after an accepted entry, hence ASSERT. Comparing floats exactly is
    // right here, because the entry and the literal 0.1f both round to the same nearest float.
    ASSERT_TRUE(Answer(value, QStringLiteral("0.1"), PressOK));
    EXPECT_EQ(value, 0.1f);
    TSlctSnglDlg again;
    again.Prepare({}, QStringLiteral("Top"), {}, value);
    EXPECT_EQ(again.Edit->text(), QStringLiteral("0.100000001490116"));
}

TEST(SlctSngl, OnlyOKHandsBackTheNumber)
{
    struct Case {
        const char* name;
        std::function<void(TSlctSnglDlg&)> close;
        bool accepted;
        float after;
    };
    const Case cases[] = {
        {"OK", PressOK, true, 2.5f},
        {"Enter", [](TSlctSnglDlg& d) { QTest::keyClick(d.Edit, Qt::Key_Return); }, true, 2.5f},
        {"Cancel", [](TSlctSnglDlg& d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); }, false,
         7.0f},
        {"Escape", [](TSlctSnglDlg& d) { QTest::keyClick(d.Edit, Qt::Key_Escape); }, false, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each row, since an accepted answer overwrites it with 2.5.
        float value = 7.0f;
        EXPECT_EQ(Answer(value, QStringLiteral("2.5"), c.close), c.accepted);
        EXPECT_EQ(value, c.after);
    }
}

TEST(SlctSngl, WidthFollowsThePromptAndCentresTheControls)
{
    struct Case {
        const char* name;
        QString prompt;
    };
    const Case cases[] = {
        {"long prompt",
         QStringLiteral("Bottom of the fixed range, in the units of the map data file")},
        {"short prompt: the edit box sets the width", QStringLiteral("Top")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSlctSnglDlg dialog;
        dialog.Prepare(QStringLiteral("Range"), c.prompt, QStringLiteral("note"), 1.0f);
        // 151 is the fixed width of the edit box, so a short prompt gives 151 + 10 = 161.
        const int widest = std::max({dialog.Label1->width(), dialog.Label3->width(), 151});
        EXPECT_EQ(dialog.width(), widest + 10);
        EXPECT_GE(dialog.width(), 161);
        EXPECT_EQ(dialog.height(), 190);
        EXPECT_EQ(dialog.Label1->width(), dialog.Label1->sizeHint().width());
        // At the smallest width the edit box lands at (161 - 151) / 2 = 5.
        for (QWidget* w : {static_cast<QWidget*>(dialog.Edit),
                           static_cast<QWidget*>(dialog.Label1),
                           static_cast<QWidget*>(dialog.Label3)})
            EXPECT_EQ(w->x(), (dialog.width() - w->width()) / 2) << w->metaObject()->className();
        // The line spans the whole dialog, so it has to be resized whenever the width changes.
        EXPECT_EQ(dialog.Bevel3->geometry(), QRect(0, 58, dialog.width(), 2));
        EXPECT_EQ(dialog.Edit->geometry().size(), QSize(151, 24));
    }
    TSlctSnglDlg dialog;
    dialog.Prepare({}, QStringLiteral("Top"), {}, 1.0f);
    EXPECT_EQ(dialog.width(), 161);
    EXPECT_EQ(dialog.Edit->x(), 5);
    // Prepared a second time, now with the long prompt, the same dialog must grow beyond 161 and
    // keep the margins at 5.
    dialog.Prepare({}, cases[0].prompt, {}, 1.0f);
    EXPECT_EQ(dialog.Label1->x(), 5);   // five pixels each side of the prompt
    // QRect::right() names the last pixel inside the label, so 1 more is taken off to get the free
    // space.
    EXPECT_EQ(dialog.width() - dialog.Label1->geometry().right() - 1, 5);
}

} // namespace
} // namespace tv
