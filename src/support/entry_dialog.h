#pragma once
// TEntryDialog: the frame shared by the one-value entry dialogs: OK and Cancel
// picture buttons, the "Invalid Entry!" warning, a prompt above a bevel, a
// note below it and the edit box, with Enter and Escape pressing the buttons.

#include <initializer_list>

#include <QDialog>

class QLabel;
class QLineEdit;
class QFrame;
class QToolButton;

namespace tv {

class TEntryDialog : public QDialog {
    Q_OBJECT
public:
    // Refuses to close while the entry is invalid; the focus goes back to Edit.
    void OKBtnClick();

    // Shows or hides LblWarning and reports whether the entry can be accepted.
    virtual bool EntryIsValid() = 0;

    // Escape and closing the window count as Cancel.
    void reject() override;

    QToolButton* OKBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QLabel* LblWarning = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit = nullptr;

protected:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    TEntryDialog(QWidget* owner, int editWidth);

    // A plain-text, centred label at its designed place.
    QLabel* MakeLabel(int left, int top);

    // Sets the caption and the prompt and note labels, each cut to 255 characters.
    void ShowTexts(const QString& caption, const QString& prompt, const QString& note);
    static void ShowSizedToText(QLabel* label, const QString& text);

    // Makes the form as wide as its widest control (the warning, the labels,
    // Edit and `others`) plus margins, and centres them all across it.
    void FitWidth(std::initializer_list<QWidget*> others);

    void keyPressEvent(QKeyEvent* event) override;

    bool Initialising = false;
};

} // namespace tv
