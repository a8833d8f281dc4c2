#pragma once
// TSelctIntDlg: asks for one whole number between two bounds, in an edit box
// and an upside-down scroll bar that stay in step.

#include <cstdint>

#include "support/entry_dialog.h"

class QLabel;
class QScrollBar;

namespace tv {

// Decimal digits of an integer: 1 for 0.
int DigitCount(std::int32_t number);

class TSelctIntDlg : public TEntryDialog {
    Q_OBJECT
public:
    explicit TSelctIntDlg(QWidget* owner = nullptr);

    // Fills the dialog as SelectInteger does, without showing it.
    void Prepare(const QString& caption, const QString& prompt, const QString& note,
                 std::int32_t value, std::int32_t min, std::int32_t max, std::int16_t largeStep);

    // Prepare, show modally (through RunModal); on OK store the entry in `value`.
    bool SelectInteger(const QString& caption, const QString& prompt, const QString& note,
                       std::int32_t& value, std::int32_t min, std::int32_t max,
                       std::int16_t largeStep);

    bool EntryIsValid() override;
    void EditChange();
    void ScrollBarChange();

    QLabel* Label2 = nullptr;   // the bounds, "[min - max]"
    QScrollBar* ScrollBar = nullptr;
};

} // namespace tv
