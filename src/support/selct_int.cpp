/*
 * Keeps a text box and a scroll bar on the same whole number. Prepare loads both while
 * Initialising mutes the change handlers, then has EntryIsValid set the warning. After that
 * EditChange carries text to the bar and ScrollBarChange carries bar moves to the text, both
 * through min + max - value. The bounds are held in the bar's range alone, so validation needs
 * Prepare to have run.
 */
#include "support/selct_int.h"

#include <algorithm>
#include <cstdlib>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "platform/modal.h"
#include "platform/number_text.h"

namespace tv {

int DigitCount(std::int32_t number)
{
    // Widened first, since the magnitude of -2147483648 does not fit in 32 bits.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(number));
    int count = 0;
    // For 250 the powers 1, 10 and 100 pass and 1000 stops the loop, giving 3. For 0 none passes,
    // hence the lower limit of 1 below.
    for (std::int64_t power = 1; count < 10 && power <= magnitude; power *= 10)
        ++count;
    return std::max(count, 1);
}

TSelctIntDlg::TSelctIntDlg(QWidget* owner)
    : TEntryDialog(owner, 40)
{
    Label2 = MakeLabel(5, 43);
    Label2->stackUnder(Bevel3);   // its designed place in the z-order, under the bevel
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setGeometry(40, 106, 16, 81);
    ScrollBar->setSingleStep(1);

    connect(Edit, &QLineEdit::textChanged, this, &TSelctIntDlg::EditChange);
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TSelctIntDlg::ScrollBarChange);
}

void TSelctIntDlg::Prepare(const QString& caption, const QString& prompt, const QString& note,
                           std::int32_t value, std::int32_t min, std::int32_t max,
                           std::int16_t largeStep)
{
    Initialising = true;

    ShowTexts(caption, prompt, note);
    ShowSizedToText(Label2, QStringLiteral("[%1 - %2]").arg(min).arg(max));
    Edit->resize(7 * DigitCount(max) + 8, Edit->height());
    FitWidth({Label2, ScrollBar});

    Edit->setText(QString::number(value));

    // The bar runs upside down: its top is Max. Work in 64 bits, since
    // Min + Max - n can leave the 32-bit range before it is clamped.
    ScrollBar->setRange(min, max);
    const std::int64_t position = std::int64_t{min} + max - value;
    // With bounds 0 to 100, value 30 puts the bar at 70. Value 150 gives -50, clamped to 0, while
    // the text keeps 150 and gets the warning. The clamp needs min <= max.
    ScrollBar->setValue(static_cast<int>(std::clamp<std::int64_t>(position, min, max)));
    ScrollBar->setPageStep(largeStep);

    Edit->setFocus();
    Initialising = false;
    EntryIsValid();
}

bool TSelctIntDlg::SelectInteger(const QString& caption, const QString& prompt,
                                 const QString& note, std::int32_t& value, std::int32_t min,
                                 std::int32_t max, std::int16_t largeStep)
{
    Prepare(caption, prompt, note, value, min, max, largeStep);
    if (RunModal(*this) != kResultOk)
        return false;
    value = TextToInteger(Edit->text()).value_or(value);
    return true;
}

bool TSelctIntDlg::EntryIsValid()
{
    const std::optional<std::int32_t> number = TextToInteger(Edit->text());
    const bool valid =
        number && *number >= ScrollBar->minimum() && *number <= ScrollBar->maximum();
    LblWarning->setVisible(!valid);
    return valid;
}

void TSelctIntDlg::EditChange()
{
    if (Initialising || !EntryIsValid())
        return;
    // EntryIsValid has just parsed this same text, so the optional holds a number, and one within
    // the bounds.
    const std::int64_t number = *TextToInteger(Edit->text());
    // The bar follows the text silently, so the text the user is typing
    // ("007", "+5") is not rewritten under the cursor.
    const QSignalBlocker quiet(ScrollBar);
    ScrollBar->setValue(
        static_cast<int>(std::int64_t{ScrollBar->minimum()} + ScrollBar->maximum() - number));
}

void TSelctIntDlg::ScrollBarChange()
{
    if (Initialising)
        return;
    const std::int64_t number =
        std::int64_t{ScrollBar->minimum()} + ScrollBar->maximum() - ScrollBar->value();
    // This triggers EditChange, which refreshes the warning and sets the bar with its signals
    // blocked, so the exchange ends there.
    Edit->setText(QString::number(number));
}

} // namespace tv
