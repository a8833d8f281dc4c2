#pragma once
// TSelctIntDlg: asks for one whole number between two bounds, in an edit box
// and an upside-down scroll bar that stay in step.

#include <cstdint>

#include <QDialog>

class QLabel;
class QLineEdit;
class QScrollBar;
class QFrame;
class QToolButton;

namespace tv {

// Decimal digits of an integer: 1 for 0.
int DigitCount(std::int32_t number);

class TSelctIntDlg : public QDialog {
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

    bool EntryIsValid();
    void EditChange();
    void ScrollBarChange();
    void OKBtnClick();

    // Escape and closing the window count as Cancel.
    void reject() override;

    QToolButton* OKBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QLabel* LblWarning = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit = nullptr;
    QScrollBar* ScrollBar = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Initialising = false;
};

} // namespace tv
