#include "support/selct_int.h"

#include <algorithm>
#include <cstdlib>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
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

int DigitCount(std::int32_t number)
{
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(number));
    int count = 0;
    for (std::int64_t power = 1; count < 10 && power <= magnitude; power *= 10)
        ++count;
    return std::max(count, 1);
}

TSelctIntDlg::TSelctIntDlg(QWidget* owner)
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
    Label2 = MakeLabel(this, 5, 43);
    Bevel3 = new QFrame(this);
    Bevel3->setFrameShape(QFrame::HLine);
    Bevel3->setFrameShadow(QFrame::Sunken);
    Bevel3->setGeometry(0, 58, 276, 2);
    Label3 = MakeLabel(this, 5, 63);

    Edit = new QLineEdit(this);
    Edit->setGeometry(26, 78, 40, 24);
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setGeometry(40, 106, 16, 81);
    ScrollBar->setSingleStep(1);

    connect(OKBtn, &QToolButton::clicked, this, &TSelctIntDlg::OKBtnClick);
    connect(CancelBtn, &QToolButton::clicked, this, [this] { done(kResultCancel); });
    connect(Edit, &QLineEdit::textChanged, this, &TSelctIntDlg::EditChange);
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TSelctIntDlg::ScrollBarChange);
}

void TSelctIntDlg::Prepare(const QString& caption, const QString& prompt, const QString& note,
                           std::int32_t value, std::int32_t min, std::int32_t max,
                           std::int16_t largeStep)
{
    setWindowTitle(caption.left(kMaxText));
    Initialising = true;

    ShowSizedToText(Label1, prompt);
    ShowSizedToText(Label2, QStringLiteral("[%1 - %2]").arg(min).arg(max));
    ShowSizedToText(Label3, note);
    Edit->resize(7 * DigitCount(max) + 8, Edit->height());

    const int widest = std::max({Label1->width(), Label2->width(), Label3->width(), Edit->width(),
                                 LblWarning->x() + LblWarning->width()});
    const int clientWidth = widest + 10;
    setFixedSize(clientWidth, kDesignedHeight);
    for (QWidget* widget : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(Label1),
                            static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                            static_cast<QWidget*>(ScrollBar)})
        CentreHorizontally(widget, clientWidth);
    Bevel3->setGeometry(0, Bevel3->y(), clientWidth, Bevel3->height());

    Edit->setText(QString::number(value));

    // The bar runs upside down: its top is Max. Work in 64 bits, since
    // Min + Max - n can leave the 32-bit range before it is clamped.
    ScrollBar->setRange(min, max);
    const std::int64_t position = std::int64_t{min} + max - value;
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
    Edit->setText(QString::number(number));
}

void TSelctIntDlg::OKBtnClick()
{
    if (EntryIsValid()) {
        done(kResultOk);
        return;
    }
    Edit->setFocus();
    setResult(0);
}

void TSelctIntDlg::reject()
{
    done(kResultCancel);
}

void TSelctIntDlg::keyPressEvent(QKeyEvent* event)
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
