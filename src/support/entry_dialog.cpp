/*
 * Builds and runs the common frame of dialogs that ask for one value, while a derived class
 * decides through EntryIsValid what may be accepted. The texts have to be set before FitWidth is
 * called, since it measures the labels as they then are. Enter and a click on OK both end in
 * OKBtnClick, which closes with 1 or keeps the dialog open. Escape, Cancel and closing the window
 * all end with result 2.
 */
#include "support/entry_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/modal.h"
#include "support/emblem.h"

namespace tv {

namespace {

constexpr int kDesignedHeight = 190;
constexpr int kMaxText = 255;

QToolButton* MakeButton(QWidget* parent, int left, ButtonGlyph glyph, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setGeometry(left, 0, 24, 24);
    button->setIcon(ButtonIcon(glyph));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(hint);
    return button;
}

} // namespace

TEntryDialog::TEntryDialog(QWidget* owner, int editWidth)
    : QDialog(owner, kDialogFlags)
{
    setFixedSize(274, kDesignedHeight);

    OKBtn = MakeButton(this, 0, ButtonGlyph::OK, QStringLiteral("OK"));
    CancelBtn = MakeButton(this, 24, ButtonGlyph::Cancel, QStringLiteral("cancel"));

    LblWarning = new QLabel(QStringLiteral("Invalid Entry!"), this);
    LblWarning->setGeometry(54, 4, 81, 17);
    LblWarning->setAlignment(Qt::AlignCenter);
    QPalette highlight = LblWarning->palette();
    highlight.setColor(QPalette::Window, highlight.color(QPalette::Highlight));
    highlight.setColor(QPalette::WindowText, highlight.color(QPalette::HighlightedText));
    LblWarning->setPalette(highlight);
    // A label does not paint its own background by default; without this the highlight colour set
    // above would not appear behind the text.
    LblWarning->setAutoFillBackground(true);
    LblWarning->hide();

    Label1 = MakeLabel(5, 27);
    Bevel3 = new QFrame(this);
    Bevel3->setFrameShape(QFrame::HLine);
    Bevel3->setFrameShadow(QFrame::Sunken);
    Bevel3->setGeometry(0, 58, 276, 2);
    Label3 = MakeLabel(5, 63);

    Edit = new QLineEdit(this);
    Edit->setGeometry(26, 78, editWidth, 24);

    connect(OKBtn, &QToolButton::clicked, this, &TEntryDialog::OKBtnClick);
    connect(CancelBtn, &QToolButton::clicked, this, [this] { done(kResultCancel); });
}

QLabel* TEntryDialog::MakeLabel(int left, int top)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->move(left, top);
    return label;
}

void TEntryDialog::ShowTexts(const QString& caption, const QString& prompt, const QString& note)
{
    setWindowTitle(caption.left(kMaxText));
    ShowSizedToText(Label1, prompt);
    ShowSizedToText(Label3, note);
}

void TEntryDialog::ShowSizedToText(QLabel* label, const QString& text)
{
    label->setText(text.left(kMaxText));
    // No layout manages these labels, so each must be resized by hand after its text changes;
    // FitWidth relies on these widths.
    label->resize(label->sizeHint());
}

void TEntryDialog::FitWidth(std::initializer_list<QWidget*> others)
{
    // The warning counts by its right edge, 54 + 81 = 135, because it keeps its place and is not
    // centred. The form is thus never narrower than 145, even while the warning is hidden.
    int widest = std::max({Label1->width(), Label3->width(), Edit->width(),
                           LblWarning->x() + LblWarning->width()});
    for (const QWidget* widget : others)
        widest = std::max(widest, widget->width());
    const int clientWidth = widest + 10;
    setFixedSize(clientWidth, kDesignedHeight);

    // Moves across only, keeping the designed height on the form. With a widest control of 200 the
    // client is 210 wide and that control starts at 5.
    auto centre = [clientWidth](QWidget* widget) {
        widget->move((clientWidth - widget->width()) / 2, widget->y());
    };
    for (QWidget* widget : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(Label1),
                            static_cast<QWidget*>(Label3)})
        centre(widget);
    for (QWidget* widget : others)
        centre(widget);
    Bevel3->setGeometry(0, Bevel3->y(), clientWidth, Bevel3->height());
}

void TEntryDialog::OKBtnClick()
{
    if (EntryIsValid()) {
        done(kResultOk);
        return;
    }
    Edit->setFocus();
    // The dialog stays open here, so the result is put back to 0, which is neither OK nor Cancel.
    setResult(0);
}

void TEntryDialog::reject()
{
    // QDialog's own reject would end with 0; this gives callers the same 2 as the Cancel button.
    done(kResultCancel);
}

void TEntryDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape are handled before QDialog sees them and go through click(), so a disabled
    // button ignores its key as it ignores the mouse.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OKBtn->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        CancelBtn->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace tv
