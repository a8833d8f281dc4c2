#pragma once
// TSlctSnglDlg: asks for one real number, held by the caller as a 32-bit float.

#include <QDialog>

class QLabel;
class QLineEdit;
class QFrame;
class QToolButton;

namespace tv {

class TSlctSnglDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSlctSnglDlg(QWidget* owner = nullptr);

    void Prepare(const QString& caption, const QString& prompt, const QString& note, float value);

    bool SelectReal(const QString& caption, const QString& prompt, const QString& note,
                    float& value);

    bool EntryIsValid();
    void EditChange();
    void OKBtnClick();

    // Escape and closing the window count as Cancel.
    void reject() override;

    float EnteredValue = 0.0f;

    QToolButton* OKBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QLabel* LblWarning = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Initialising = false;
    long double EnteredExtended = 0.0L;
};

} // namespace tv
