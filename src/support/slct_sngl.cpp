#include "support/slct_sngl.h"

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/modal.h"
#include "platform/number_text.h"
#include "support/emblem.h"

namespace tv {

namespace {

constexpr int kDesignedHeight = 190;
constexpr int kMaxText = 255;
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;

// The smallest magnitude that rounds to infinity as a 32-bit float: the
// largest float plus half a unit in its last place.
const long double kFloatOverflow = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);

QToolButton* MakeButton(QWidget* parent, int left, ButtonGlyph glyph, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setGeometry(left, 0, 24, 24);
    button->setIcon(ButtonIcon(glyph));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(hint);
    return button;
}

QLabel* MakeLabel(QWidget* parent, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->move(left, top);
    return label;
}

void ShowSizedToText(QLabel* label, const QString& text)
{
    label->setText(text.left(kMaxText));
    label->resize(label->sizeHint());
}

void CentreHorizontally(QWidget* widget, int clientWidth)
{
    widget->move((clientWidth - widget->width()) / 2, widget->y());
}

} // namespace

TSlctSnglDlg::TSlctSnglDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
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
    LblWarning->setAutoFillBackground(true);
    LblWarning->hide();

    Label1 = MakeLabel(this, 5, 27);
    Bevel3 = new QFrame(this);
    Bevel3->setFrameShape(QFrame::HLine);
    Bevel3->setFrameShadow(QFrame::Sunken);
    Bevel3->setGeometry(0, 58, 276, 2);
    Label3 = MakeLabel(this, 5, 63);

    Edit = new QLineEdit(this);
    Edit->setGeometry(26, 78, 151, 24);

    connect(OKBtn, &QToolButton::clicked, this, &TSlctSnglDlg::OKBtnClick);
    connect(CancelBtn, &QToolButton::clicked, this, [this] { done(kResultCancel); });
    connect(Edit, &QLineEdit::textChanged, this, &TSlctSnglDlg::EditChange);
}

void TSlctSnglDlg::Prepare(const QString& caption, const QString& prompt, const QString& note,
                           float value)
{
    Initialising = true;
    setWindowTitle(caption.left(kMaxText));
    ShowSizedToText(Label1, prompt);
    ShowSizedToText(Label3, note);

    const int widest = std::max(
        {Label1->width(), Label3->width(), Edit->width(), LblWarning->x() + LblWarning->width()});
    const int clientWidth = widest + 10;
    setFixedSize(clientWidth, kDesignedHeight);
    for (QWidget* widget : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(Label1),
                            static_cast<QWidget*>(Label3)})
        CentreHorizontally(widget, clientWidth);
    Bevel3->setGeometry(0, Bevel3->y(), clientWidth, Bevel3->height());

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
    const bool valid = number && std::isfinite(*number) && std::fabs(*number) < kFloatOverflow;
    if (valid) {
        EnteredExtended = *number;
        EnteredValue = static_cast<float>(*number);
    }
    LblWarning->setVisible(!valid);
    return valid;
}

void TSlctSnglDlg::EditChange()
{
    if (!Initialising)
        EntryIsValid();
}

void TSlctSnglDlg::OKBtnClick()
{
    if (EntryIsValid()) {
        done(kResultOk);
        return;
    }
    Edit->setFocus();
    setResult(0);
}

void TSlctSnglDlg::reject()
{
    done(kResultCancel);
}

void TSlctSnglDlg::keyPressEvent(QKeyEvent* event)
{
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
