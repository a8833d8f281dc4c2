#include "support/slct_sngl.h"

#include <cmath>

#include <QLabel>
#include <QLineEdit>

#include "platform/modal.h"
#include "platform/number_text.h"

namespace tv {

TSlctSnglDlg::TSlctSnglDlg(QWidget* owner)
    : TEntryDialog(owner, 151)
{
    connect(Edit, &QLineEdit::textChanged, this, &TSlctSnglDlg::EditChange);
}

void TSlctSnglDlg::Prepare(const QString& caption, const QString& prompt, const QString& note,
                           float value)
{
    Initialising = true;
    ShowTexts(caption, prompt, note);
    FitWidth({});

    // The digits of the exact 32-bit value, so 0.1f shows as 0.100000001490116.
    Edit->setText(FormatGeneral15(static_cast<long double>(value)));
    Edit->setFocus();
    EntryIsValid();
    Initialising = false;
}

bool TSlctSnglDlg::SelectReal(const QString& caption, const QString& prompt, const QString& note,
                              float& value)
{
    Prepare(caption, prompt, note, value);
    if (RunModal(*this) != kResultOk)
        return false;
    value = EnteredValue;
    return true;
}

bool TSlctSnglDlg::EntryIsValid()
{
    const std::optional<long double> number = TextToReal(Edit->text());
    // A number too large for a 32-bit float would reach the caller as
    // infinity; it is refused like any other invalid entry.
    const std::optional<float> rounded = number ? ToFloat(*number) : std::nullopt;
    const bool valid = rounded.has_value();
    if (valid) {
        EnteredExtended = *number;
        EnteredValue = *rounded;
    }
    LblWarning->setVisible(!valid);
    return valid;
}

void TSlctSnglDlg::EditChange()
{
    if (!Initialising)
        EntryIsValid();
}

} // namespace tv
